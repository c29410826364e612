// The wizard meets a registrator whose firmware update was cut short: the real device search and
// recovery step in the main window, the emulator over a pseudo-terminal left without firmware by
// a programming run cut at each stage, the real bsl, the MENU boxes answered by holding and
// releasing the emulator's button.
#include "../device/SimPort.h"
#include "KeptRelease.h"
#include "PortWatcher.h"
#include "StepBox.h"
#include "StepTable.h"
#include "TestSupport.h"
#include "WorkWait.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uDeviceFrame.h"
#include "uINIImage.h"
#include "uMain.h"
#include "uRecoveryFrame.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
const TStepTable& Steps()
{
    static const TStepTable steps = {
        {TStep::DeviceSearch, [](TfrmMain* m) -> TOrdFrame* { return new TDeviceFrame(m); }},
        {TStep::ServiceCheck, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},    // stands in for the service check
        {TStep::Recovery, [](TfrmMain* m) -> TOrdFrame* { return new TRecoveryFrame(m); }},
    };
    return steps;
}

// Two blocks for the programmer: its frames are the sync (1), the erase (2), the writes (3, 4),
// the reads back (5, 6) and the run (7).
const QString Release = "[FIRMWARE]\r\nVERSION=3.2\r\n@1000\r\n02 03\r\n@F000\r\n31 32 33 34\r\nq\r\n";
const QString kHoldBox = "Нажмите кнопку \"МЕНЮ\" на приборе и удерживайте ее нажатой до следующего сообщения. "
                           "Не отключайте прибор, пока программа не сообщит об окончании процедуры.";
const QString kCanRecover = "Обновление встроенного программного обеспечения регистратора \"Zorvel III\" было прервано, и "
                            "прибор не отвечает. Прибор можно восстановить.";
}

class TestRecoveryFrame : public QObject {
    Q_OBJECT
private:
    TPortWatcher watcher;
    std::unique_ptr<TSimPort> port;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir data;
    QStringList boxes;
    bool keepHolding = false;   // the owner does not let MENU go when told

    TStep Current() const
    {
        for (TStep step : {TStep::DeviceSearch, TStep::ServiceCheck, TStep::Recovery})
            if (main->Frame(step) && main->Frame(step) == main->CurrentFrame)
                return step;
        return TStep(-1);
    }
    QStringList Log() const
    {
        QStringList texts;
        for (int i = 0; i < main->Events.Rows().size(); ++i)
            texts << main->Events.Rows()[i].Text;
        return texts;
    }
    QString MainText() const { return main->CurrentFrame->lbMainMessage->text(); }
    // The update as the update step runs it, with the release kept in the wizard's data folder,
    // cut as the emulator's options say.
    void CutUpdate()
    {
        TDevice device(port->Path);
        device.RaiseErrors = true;
        device.Open();
        TKeptRelease kept(main->DataFolder, "Z3120417");
        TIniImager imager(&device);
        imager.KeepRelease(&kept, device.SerialNumber().remove(QChar('\0')));
        imager.OnFirmwareStart = [this](TIniImager*) { port->Sim->SetMenuHeld(true); };
        imager.OnProgramming = [this](TIniImager*) { port->Sim->SetMenuHeld(false); };
        QVERIFY_THROWS_EXCEPTION(EException, imager.Apply(Release));
        port->Sim->SetMenuHeld(false);
    }
    // "Далее" pressed, and the work it starts waited for: the recovery runs on the work thread.
    void Press()
    {
        main->CurrentFrame->btnNext->click();
        QVERIFY(WaitForWork(*main));
    }
    void Search()
    {
        main->GoToStep(TStep::DeviceSearch);
        Press();
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        TIniImager::SetProgrammerPath(BSL_PATH);
        SetStepBoxHandler([this](TStepBoxStyle, const QString& text) {
            boxes << text;
            port->Sim->SetMenuHeld(text == kHoldBox || (keepHolding && port->Sim->MenuHeld()));
        });
    }

    void init()
    {
        boxes.clear();
        keepHolding = false;
        main = std::make_unique<TfrmMain>(Steps(), &watcher);
        main->DataFolder = data.path() + "/";
        main->show();
    }

    void cleanup()
    {
        QVERIFY(!QApplication::overrideCursor());
        TKeptRelease(main->DataFolder, "Z3120417").Drop();
        main.reset();
        port.reset();
    }

    // Each cut leaves the device without firmware; the search leads to the recovery, and the
    // recovery brings the release's version with every card and measurement still there.
    void cutUpdateIsRecovered_data()
    {
        QTest::addColumn<int>("hangUpAt");
        QTest::addColumn<int>("silentAt");
        QTest::newRow("cable pulled after the erase") << 3 << 0;
        QTest::newRow("programmer killed after the erase") << 0 << 3;
        QTest::newRow("cable pulled in the write") << 4 << 0;
        QTest::newRow("programmer killed in the write") << 0 << 4;
        QTest::newRow("cable pulled before the run") << 7 << 0;
        QTest::newRow("programmer killed before the run") << 0 << 7;
    }
    void cutUpdateIsRecovered()
    {
        QFETCH(int, hangUpAt);
        QFETCH(int, silentAt);
        RegSim::Options options;
        options.bootHangUpAtFrame = hangUpAt;
        options.bootSilentAtFrame = silentAt;
        port = std::make_unique<TSimPort>(options);
        port->Sim->Device().WriteU16(Dev::VERSION, 0x0203);
        const int cards = port->Sim->Device().CardCount();
        const int measurements = int(port->Sim->Device().Measurements().size());
        CutUpdate();
        if (hangUpAt)
            port->Reconnect();

        Search();
        QCOMPARE(Current(), TStep::Recovery);
        QCOMPARE(MainText(), kCanRecover);
        QVERIFY(main->CurrentFrame->lbExtMessage->text().startsWith("Нажмите кнопку \"МЕНЮ\" на приборе и, удерживая ее, "
                                                                    "отключите прибор от USB-порта"));
        TestSupport::SaveScreenshot(main.get(), "recovery-hold-menu");
        QVERIFY(boxes.isEmpty());

        Press();
        QCOMPARE(boxes.first(), kHoldBox);
        QVERIFY2(Log().contains("Прибор восстановлен, версия встроенного ПО 3.2."), qPrintable(Log().join('\n')));
        QCOMPARE(MainText(), QString("Встроенное программное обеспечение регистратора \"Zorvel III\" восстановлено."));
        TestSupport::SaveScreenshot(main.get(), "recovery-done");
        QCOMPARE(port->Sim->Device().ReadU16(Dev::VERSION), quint16(0x0302));
        QVERIFY(!TKeptRelease(main->DataFolder, "Z3120417").Marker());
        QCOMPARE(port->Sim->Device().CardCount(), cards);
        QCOMPARE(int(port->Sim->Device().Measurements().size()), measurements);

        Press();   // back to the search, as after a start
        QCOMPARE(Current(), TStep::DeviceSearch);
        Press();
        QCOMPARE(MainText(), QString("Регистратор успешно найден."));
    }

    // A marker without its release: the owner is told how to get one and where to turn.
    void withoutTheRelease()
    {
        port = std::make_unique<TSimPort>();
        port->Sim->Device().SetFirmwareErased(true);
        TKeptRelease kept(main->DataFolder, "Z3120417");
        kept.Keep({"Z3120417", 0x0203, 0x0302, QDateTime::currentDateTimeUtc()}, Release);
        QVERIFY(QFile::remove(main->DataFolder + "Z3120417/" + TKeptRelease::ReleaseName()));
        Search();
        QCOMPARE(Current(), TStep::Recovery);
        QVERIFY(MainText().endsWith("Файл обновления на этом компьютере не сохранен."));
        QVERIFY(main->CurrentFrame->lbExtMessage->text().contains("zorvel3-tool service firmware --out"));
        QVERIFY(main->CurrentFrame->lbExtMessage->text().contains("zorvel3-tool device recover"));
        TestSupport::SaveScreenshot(main.get(), "recovery-no-release");
        Press();
        QCOMPARE(Current(), TStep::DeviceSearch);
    }

    // MENU still held as the port is opened again after the write keeps the device in its
    // bootloader: the log says what went wrong, the release stays kept, and the next try, with
    // the button let go, brings the device back.
    void menuHeldPastTheWrite()
    {
        port = std::make_unique<TSimPort>();
        port->Sim->Device().SetFirmwareErased(true);
        TKeptRelease(main->DataFolder, "Z3120417").Keep({"Z3120417", 0x0203, 0x0302, QDateTime::currentDateTimeUtc()}, Release);
        Search();
        QCOMPARE(Current(), TStep::Recovery);

        keepHolding = true;
        Press();
        QVERIFY2(Log().contains("Прошивка записана, но прибор после нее не отвечает."), qPrintable(Log().join('\n')));
        QCOMPARE(main->CurrentFrame->lbExtMessage->text(), QString("Для повторения процедуры нажмите кнопку \"Далее\""));
        QVERIFY(TKeptRelease(main->DataFolder, "Z3120417").Marker());

        keepHolding = false;
        Press();
        QCOMPARE(MainText(), QString("Встроенное программное обеспечение регистратора \"Zorvel III\" восстановлено."));
        QVERIFY(!TKeptRelease(main->DataFolder, "Z3120417").Marker());
    }

    // The search leads to the recovery only for a silent device with a marker.
    void searchAsBefore_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("erased");
        QTest::newRow("no marker, silent device") << false << true;
        QTest::newRow("marker, answering device") << true << false;
    }
    void searchAsBefore()
    {
        QFETCH(bool, marker);
        QFETCH(bool, erased);
        port = std::make_unique<TSimPort>();
        port->Sim->Device().SetFirmwareErased(erased);
        if (marker)
            TKeptRelease(main->DataFolder, "Z3120417").Keep({"Z3120417", 0x0203, 0x0302, QDateTime::currentDateTimeUtc()}, Release);
        Search();
        QCOMPARE(Current(), TStep::DeviceSearch);
        QCOMPARE(MainText(), QString("Регистратор успешно найден."));
        QCOMPARE(main->NextStep, TStep::ServiceCheck);
    }
};

QTEST_MAIN(TestRecoveryFrame)
#include "tst_RecoveryFrame.moc"
