// Step 17 in the real main window: the release from the local service over HTTP, the registrator
// emulator over a pseudo-terminal, the firmware through the real bsl and the emulator's
// bootloader, the MENU boxes answered by holding and releasing the emulator's button.
#include "UpdateWorld.h"
#include "Dispatch.h"
#include "KeptRelease.h"
#include "LogView.h"
#include "PortWatcher.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "StepBox.h"
#include "TestSupport.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"
#include "uMain.h"
#include "uUpdateFirmware.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {
const TStepTable& Steps()
{
    static const TStepTable steps = {
        {TStep::DeviceSearch, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},    // stands in for the device search
        {TStep::ServiceCheck, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},    // stands in for the service check
        {TStep::Update, [](TfrmMain* m) -> TOrdFrame* { return new TUpdateFirmFrame(m); }},
        {TStep::Feedback, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},   // stands in for the feedback
    };
    return steps;
}

const QString kHoldBox = "Нажмите кнопку \"МЕНЮ\" на приборе и удерживайте ее нажатой до следующего сообщения. "
                           "Не отключайте прибор, пока программа не сообщит об окончании процедуры.";
const QString kReleaseBox = "Кнопку \"МЕНЮ\" на приборе можете отпустить. Ожидайте окончания процедуры.";
const QString kFailed = "Во время обновления встроенного программного обеспечения произошла ошибка. ";
const QString kMenuFailed = "Во время обновления встроенного программного обеспечения произошла ошибка. Вы плохо "
                            "удерживали кнопку \"МЕНЮ\" на приборе.";
const QString kPressNext = "Нажмите кнопку \"Далее\"";
const QString kRepeat = "Для повторения процедуры нажмите кнопку \"Далее\"";
}

class TestUpdateFirmFrame : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim service;
    TPortWatcher watcher;
    std::unique_ptr<TSimPort> port;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<QTemporaryDir> data;
    QStringList boxes;
    QStringList errorBoxes;
    bool holdMenu = true;
    QString screenshotOnHold;
    // The step's message when the box that asks to hold MENU came.
    QString messageOnHold;
    // Where the registrator's port goes away while the update waits; none when empty.
    QString removeAt;
    // The box that lets MENU go, as shown, and the progress the programmer made while it was.
    QPointer<QMessageBox> releaseBox;
    int movedWhileReleaseBox = 0;

    void WatchReleaseBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->text() == kReleaseBox)
                releaseBox = box;
        }
        if (releaseBox)
            connect(Frame()->pBar, &QProgressBar::valueChanged, releaseBox, [this] {
                if (releaseBox->isVisible())
                    ++movedWhileReleaseBox;
            });
    }

    // The port's removal notice, as the port watcher gives it; inside a message box, whose own
    // loop runs the events, it is handled at once.
    void Remove(bool insideBox)
    {
        removeAt.clear();
        emit watcher.Removed(port->Path);
        if (insideBox)
            QCoreApplication::processEvents();
    }

    TStep Current() const
    {
        for (TStep step : {TStep::DeviceSearch, TStep::ServiceCheck, TStep::Update, TStep::Feedback})
            if (main->Frame(step) && main->Frame(step) == main->CurrentFrame)
                return step;
        return TStep(-1);
    }
    TUpdateFirmFrame* Frame() const { return static_cast<TUpdateFirmFrame*>(main->Frame(TStep::Update)); }
    QStringList Log(int kind = -1) const
    {
        QStringList texts;
        for (const TEventRow& row : main->Events.Rows())
            if (kind < 0 || row.Kind == kind)
                texts << row.Text;
        return texts;
    }
    // The texts of the rows the window's log shows.
    QStringList Shown() const
    {
        QStringList texts;
        const QAbstractItemModel* shown = main->log->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            texts << shown->index(row, TEventLog::colText).data().toString();
        return texts;
    }
    QString LogFileText() const
    {
        QFile file(main->LogFile.FileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void SetDeviceVersions(quint16 firmware, quint16 image) { ::SetDeviceVersions(*port, firmware, image); }
    quint16 DeviceWord(quint32 address) { return ::DeviceWord(*port, address); }
    void Start()
    {
        main->TheDevice = new TDevice(port->Path);
        main->TheDevice->RaiseErrors = true;
        main->TheDevice->Open();
        main->TheService = std::make_unique<TServiceWrapper>(service.WsdlAddress().toString());
        main->GoToStep(TStep::Update);
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!service.Start().isEmpty());
        TIniImager::SetProgrammerPath(BSL_PATH);
        SetErrorBoxHandler([this](const QString& message) { errorBoxes << message; });
        SetStepBoxHandler([this](TStepBoxStyle style, const QString& text) {
            boxes << QString(style == TStepBoxStyle::Warning ? "warning: " : "information: ") + text;
            if (text == kHoldBox) {
                port->Sim->SetMenuHeld(holdMenu);
                messageOnHold = Frame()->lbMainMessage->text();
                QVERIFY(Frame()->pBar->isVisible());
                QCOMPARE(Frame()->pBar->maximum(), 90);
                if (!screenshotOnHold.isEmpty())
                    TestSupport::SaveScreenshot(main.get(), screenshotOnHold);
            } else {
                port->Sim->SetMenuHeld(false);
            }
            if (text == kReleaseBox)
                WatchReleaseBox();
            if ((removeAt == "hold box" && text == kHoldBox) || (removeAt == "release box" && text == kReleaseBox))
                Remove(true);
        });
    }

    void init()
    {
        port = SeedUpdateWorld(service);
        boxes.clear();
        errorBoxes.clear();
        holdMenu = true;
        screenshotOnHold.clear();
        removeAt.clear();
        movedWhileReleaseBox = 0;
        messageOnHold.clear();
        main = std::make_unique<TfrmMain>(Steps(), &watcher);
        data = std::make_unique<QTemporaryDir>();
        main->DataFolder = data->path() + "/";
        main->show();
        // Rows of the log tell where the update is; a removal asked for there is noticed at the
        // update's next wait.
        connect(&main->Events, &QAbstractItemModel::rowsInserted, main.get(), [this](const QModelIndex&, int first) {
            const QString text = main->Events.Rows()[first].Text;
            if ((removeAt == "image block" && text.startsWith("Запись FLASH образа ["))
                || (removeAt == "programmer output" && text == "Стирание памяти программы прибора..."))
                Remove(false);
        });
    }

    void cleanup()
    {
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(errorBoxes, QStringList());
        main.reset();
        port.reset();
    }

    void nothingToUpdate()
    {
        SetDeviceVersions(0x0302, 0x0205);
        Start();
        QCOMPARE(Current(), TStep::Feedback);   // on at once, without a press
        QVERIFY(boxes.isEmpty());
    }

    void imageOnly()
    {
        SetDeviceVersions(0x0302, 0x0104);
        Start();
        QCOMPARE(Current(), TStep::Update);
        QVERIFY(boxes.isEmpty());
        // The window's log shows the rows the work wrote.
        QVERIFY(Log(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."));
        QVERIFY(Shown().contains("Будет установлен образ 2.5 (в приборе сейчас образ 1.4)."));
        QCOMPARE(Frame()->lbMainMessage->text(), QString("Обновление FLASH-памяти регистратора \"Zorvel III\" успешно завершено."));
        QCOMPARE(Frame()->lbExtMessage->text(), kPressNext);
        QVERIFY(!Frame()->pBar->isVisible());
        QVERIFY(Frame()->btnNext->isEnabled());
        Frame()->btnNext->click();
        QCOMPARE(Current(), TStep::Feedback);
    }

    void firmwareAndImage()
    {
        screenshotOnHold = "step17-update-hold-menu";
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(boxes, QStringList({"warning: " + kHoldBox, "information: " + kReleaseBox}));
        // The programmer wrote on while the box that lets MENU go was up, and its end took the
        // box away unanswered.
        QVERIFY(movedWhileReleaseBox > 0);
        QVERIFY(!releaseBox || !releaseBox->isVisible());
        // Before the MENU box the step said what it would install over what.
        const QString plan = "Будет установлена прошивка 3.2 и образ 2.5 (в приборе сейчас прошивка 2.3 и образ 1.5).";
        QCOMPARE(messageOnHold, plan);
        // The window's log speaks to the owner; the programmer's blocks and the image's
        // addresses are kept in the log file for support.
        const QStringList shown = Shown();
        QVERIFY(shown.contains(plan));
        QVERIFY(shown.contains("Запись программы в прибор..."));
        const QString logFile = LogFileText();
        for (const QString& detail : {QString("Блок 1 из "), QString("Готово: блоков записано и проверено: "),
                                      QString("Запись FLASH образа [")}) {
            QVERIFY2(logFile.contains(detail), qPrintable(detail));
            QVERIFY2(Shown().filter(detail).isEmpty(), qPrintable(detail));
        }
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QVERIFY(main->TheDevice->IsOpen());
        QVERIFY(Log(mkError).isEmpty());
        QCOMPARE(Frame()->lbMainMessage->text(), QString("Обновление FLASH-памяти регистратора \"Zorvel III\" успешно завершено."));
        QCOMPARE(main->NextStep, TStep::Feedback);
        TestSupport::SaveScreenshot(main.get(), "step17-update-done");
        Frame()->btnNext->click();
        QCOMPARE(Current(), TStep::Feedback);
    }

    void menuNotHeldTwice()
    {
        holdMenu = false;
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(Frame()->lbMainMessage->text(), kMenuFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Log(mkError).last(), QString("Ошибка программатора: Нет связи с загрузчиком прибора"));
        QCOMPARE(Frame()->Attempts, 1);
        QVERIFY(main->TheDevice->IsOpen());
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        TestSupport::SaveScreenshot(main.get(), "step17-update-menu-not-held");

        Frame()->btnNext->click();   // the one repeat
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(boxes.count("warning: " + kHoldBox), 2);
        QCOMPARE(Frame()->lbMainMessage->text(), kMenuFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kPressNext);
        QCOMPARE(Frame()->Attempts, 0);
        Frame()->btnNext->click();
        QCOMPARE(Current(), TStep::Feedback);
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        // The step keeps the release in the window's data folder for a recovery.
        QVERIFY(TKeptRelease(main->DataFolder, "Z3120417").Marker());
    }

    void enteredAgainHasTwoAttempts()
    {
        holdMenu = false;
        Start();
        QCOMPARE(Frame()->Attempts, 1);
        main->GoToStep(TStep::Feedback);
        main->GoToStep(TStep::Update);
        QCOMPARE(Frame()->Attempts, 1);   // a fresh entry: two, one spent again
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
    }

    void brokenImageLine()
    {
        QString release = ServSim::DefaultReleaseText("2.5", "3.2");
        release.replace("13312,2=0502", "13312,2=05");
        QVERIFY(release.contains("13312,2=05\r\n"));
        service.model().SetReleaseText(release);
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(Frame()->lbMainMessage->text(), kFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Log(mkError), QStringList({"Device image convert error"}));
        QVERIFY(boxes.isEmpty());   // refused before the firmware run
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
        QCOMPARE(main->NextStep, TStep::Update);
    }

    // A firmware run that did not give the device the release's firmware ends the attempt:
    // neither the image nor the commands reach the device, and the step offers the repeat.
    void failedFirmwareRun_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("programmerStarts");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("version");
        const QString release = ServSim::DefaultReleaseText("2.5", "3.2");
        const QString versionWord = "@1000\r\n02 03\r\n";
        QTest::newRow("programmer cannot start")
            << release << false << QStringList{"warning: " + kHoldBox}
            << QStringList{"Ошибка при программировании прибора.", "Программа прошивки завершилась с ошибкой (код 1)."} << 0x0203;
        QString other = release;
        other.replace(versionWord, "@1000\r\n01 01\r\n");
        QTest::newRow("firmware of another version than declared")
            << other << true << QStringList()
            << QStringList{"Прошивка в файле обновления имеет версию 1.1, а не объявленную версию 3.2."} << 0x0203;
        QString unversioned = release;
        unversioned.remove(versionWord);
        QTest::newRow("device reports another version afterwards")
            << unversioned << true << QStringList{"warning: " + kHoldBox, "information: " + kReleaseBox}
            << QStringList{"Ошибка при программировании прибора.", "После прошивки прибор сообщает версию ПО без номера вместо 3.2."}
            << 0xABCD;
    }
    void failedFirmwareRun()
    {
        QFETCH(QString, release);
        QFETCH(bool, programmerStarts);
        QVERIFY(release != ServSim::DefaultReleaseText("2.5", "3.2") || !programmerStarts);
        service.model().SetReleaseText(release);
        QTemporaryDir dir;
        if (!programmerStarts) {
            // A programmer file that is there but cannot run.
            QFile broken(dir.filePath("bsl"));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("#!/nonexistent/interpreter\n");
            broken.close();
            broken.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            TIniImager::SetProgrammerPath(broken.fileName());
        }
        port->Sim->WithDevice([](RegSim::Registrator& d) { d.SetAlarmFlags(3); });
        Start();
        QCOMPARE(Current(), TStep::Update);
        QTEST(boxes, "boxes");
        QTEST(Log(mkError), "errors");
        QVERIFY(!Log(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."));
        QCOMPARE(Frame()->lbMainMessage->text(), kFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Frame()->Attempts, 1);
        QCOMPARE(main->NextStep, TStep::Update);
        QTEST(int(DeviceWord(Dev::VERSION)), "version");
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(3));
    }

    // A release too large for any device is refused before anything is written: one the
    // service's answer can carry by the release's bound, a larger one already by the answer's.
    void oversizedRelease_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<TStep>("nextStep");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("above the release's bound") << 5 * 1024 * 1024 << TStep::Update
                                                   << QStringList{"Файл обновления слишком велик: 5242880 байт, допустимо не более 4194304."};
        QTest::newRow("above the answer's bound") << 9 * 1024 * 1024 << TStep::ServiceCheck << QStringList();
    }
    void oversizedRelease()
    {
        QFETCH(int, length);
        service.model().SetReleaseText(ServSim::PaddedReleaseText("2.5", "3.2", length));
        Start();
        QCOMPARE(Current(), TStep::Update);
        QTEST(main->NextStep, "nextStep");
        QTEST(Log(mkError), "errors");
        QVERIFY(boxes.isEmpty());
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
    }

    // The port removed while the update waits: the device is marked gone and freed once the
    // update has unwound, the failure is shown and the wizard is back at the device search.
    void removalWhileWaiting_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("firmware");
        QTest::addColumn<int>("version");   // the emulator's, which stays connected
        QTest::newRow("between image blocks") << "image block" << false << 0x0302;
        // The programmer is not started on a port whose device has gone.
        QTest::newRow("in the box that asks to hold MENU") << "hold box" << true << 0x0203;
        // A programmer that runs is left to end.
        QTest::newRow("in the box that lets MENU go") << "release box" << true << 0x0302;
        QTest::newRow("while the programmer's output is read") << "programmer output" << true << 0x0302;
    }
    void removalWhileWaiting()
    {
        QFETCH(QString, at);
        QFETCH(bool, firmware);
        if (!firmware)
            SetDeviceVersions(0x0302, 0x0104);
        removeAt = at;
        Start();
        QVERIFY(removeAt.isEmpty());   // the removal was given
        QCOMPARE(Current(), TStep::DeviceSearch);
        QVERIFY(!main->TheDevice);
        const QStringList errors = Log(mkError);
        QVERIFY2(!errors.isEmpty() && errors.last().contains("Устройство не найдено."), qPrintable(errors.join(" | ")));
        QVERIFY(!Log(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."));
        QTEST(int(DeviceWord(Dev::VERSION)), "version");
    }

    // The cable pulled after the firmware went in: the step names what the device has and what
    // it lacks, and the next connection writes the rest; the device ends with the release's
    // firmware and image, its commands carried out.
    void cutAfterTheFirmware_data()
    {
        QTest::addColumn<TCutAt>("at");
        QTest::newRow("before the image") << TCutAt::Image;
        QTest::newRow("before the commands") << TCutAt::Commands;
    }
    void cutAfterTheFirmware()
    {
        QFETCH(TCutAt, at);
        port.reset();   // its bridge goes with it, before the new one comes
        port = SeedUpdateWorld(service, CutUpdate(at));
        port->Sim->WithDevice([](RegSim::Registrator& d) { d.SetAlarmFlags(3); });
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(Frame()->lbMainMessage->text(), CutUpdateText(at));
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Log(mkWarning).filter("Обновление прибора прервано"), QStringList{CutUpdateText(at)});
        QVERIFY(Shown().contains(CutUpdateText(at)));
        QVERIFY(LogFileText().contains(CutUpdateText(at)));
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(3));

        // The port's removal notice, then the cable plugged in again.
        Remove(true);
        QCOMPARE(Current(), TStep::DeviceSearch);
        QVERIFY(!main->TheDevice);
        port->Reconnect();
        const int rows = int(main->Events.Rows().size());
        boxes.clear();
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(boxes, QStringList());   // the firmware is not written twice
        const QStringList after = Log().mid(rows);
        QVERIFY2(after.contains("ПРОШИВКА ЗАВЕРШЕНА."), qPrintable(after.join(" | ")));
        QVERIFY(after.contains("Выполнена команда: ALARM, параметры: CLEAR"));
        QCOMPARE(main->NextStep, TStep::Feedback);
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0205));
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(0));
        QVERIFY(!TKeptRelease(main->DataFolder, "Z3120417").Marker());
    }

    void serviceFails_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("versions") << "GetLastFirmwareVersion";
        QTest::newRow("release") << "GetLastFirmware";
    }
    void serviceFails()
    {
        QFETCH(QString, operation);
        service.ScriptFault(operation);
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(main->NextStep, TStep::ServiceCheck);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
        Frame()->btnNext->click();
        QCOMPARE(Current(), TStep::ServiceCheck);
    }
};

QTEST_MAIN(TestUpdateFirmFrame)
#include "tst_UpdateFirmFrame.moc"
