// Step 17 in the real main window: the release from the local service over HTTP, the registrator
// emulator over a pseudo-terminal, the firmware through the real bsl and the emulator's
// bootloader, the MENU boxes answered by holding and releasing the emulator's button.
#include "../device/SimPort.h"
#include "Dispatch.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
const TStepTable& Steps()
{
    static const TStepTable steps = {
        {1, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},    // stands in for the device search
        {3, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},    // stands in for the service check
        {17, [](TfrmMain* m) -> TOrdFrame* { return new TUpdateFirmFrame(m); }},
        {18, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},   // stands in for the feedback
    };
    return steps;
}

const QString kHoldBox = "Нажмите кнопку \"МЕНЮ\" на приборе и удерживайте ее нажатой до следующего сообщения.";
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
    QStringList boxes;
    QStringList errorBoxes;
    bool holdMenu = true;
    QString screenshotOnHold;

    int Current() const
    {
        for (int step : {1, 3, 17, 18})
            if (main->Frame(step) && main->Frame(step) == main->CurrentFrame)
                return step;
        return -1;
    }
    TUpdateFirmFrame* Frame() const { return static_cast<TUpdateFirmFrame*>(main->Frame(17)); }
    QStringList Log(int kind = -1) const
    {
        QStringList texts;
        for (int i = 0; i < main->log->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = main->log->topLevelItem(i);
            if (kind < 0 || row->text(0) == QStringList({"Инфо", "Предупреждение", "Ошибка"}).value(kind))
                texts << row->text(1);
        }
        return texts;
    }
    void SetDeviceVersions(quint16 firmware, quint16 image)
    {
        port->Sim->WithDevice([&](RegSim::Registrator& d) {
            d.WriteU16(Dev::VERSION, firmware);
            d.WriteU16(Dev::FL_VERSION, image);
        });
    }
    quint16 DeviceWord(quint32 address)
    {
        return port->Sim->WithDevice([&](RegSim::Registrator& d) { return d.ReadU16(address); });
    }
    void Start()
    {
        main->TheDevice = new TDevice(port->Path);
        main->TheDevice->RaiseErrors = true;
        main->TheDevice->Open();
        main->TheService = std::make_unique<TServiceWrapper>(service.WsdlAddress().toString());
        main->GoToStep(17);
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
                QVERIFY(Frame()->pBar->isVisible());
                QCOMPARE(Frame()->pBar->maximum(), 90);
                if (!screenshotOnHold.isEmpty())
                    TestSupport::SaveScreenshot(main.get(), screenshotOnHold);
            } else {
                port->Sim->SetMenuHeld(false);
            }
        });
    }

    void init()
    {
        service.ClearScript();
        service.model().Seed(ServSim::Model::DefaultSerial);   // offers image 2.5 and firmware 3.2
        port = std::make_unique<TSimPort>();
        SetDeviceVersions(0x0203, 0x0105);
        boxes.clear();
        errorBoxes.clear();
        holdMenu = true;
        screenshotOnHold.clear();
        main = std::make_unique<TfrmMain>(Steps(), &watcher);
        main->show();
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
        QCOMPARE(Current(), 18);
        QVERIFY(Log().contains("Обновление ПО не требуется."));
        QVERIFY(boxes.isEmpty());
    }

    void imageOnly()
    {
        SetDeviceVersions(0x0302, 0x0104);
        Start();
        QCOMPARE(Current(), 17);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0205));
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        const QStringList log = Log(mkInfo);
        for (const char* line : {"СТАРТ ПРОШИВКИ.", "Запись FLASH образа....", "Запись FLASH образа [3400], 2 байт...",
                                    "Запись FLASH образа [10000], 1024 байт...", "Запись FLASH образа закончена.",
                                    "Выполнена команда: ALARM, параметры: CLEAR", "Выполнена команда: SETTIME, параметры: NOW",
                                    "Команды выполнены.", "ПРОШИВКА ЗАВЕРШЕНА."})
            QVERIFY2(log.contains(line), qPrintable(line));
        QCOMPARE(Frame()->lbMainMessage->text(), QString("Обновление FLASH-памяти регистратора \"Zorvel III\" успешно завершено."));
        QCOMPARE(Frame()->lbExtMessage->text(), kPressNext);
        QVERIFY(!Frame()->pBar->isVisible());
        QVERIFY(Frame()->btnNext->isEnabled());
        Frame()->btnNext->click();
        QCOMPARE(Current(), 18);
    }

    void firmwareAndImage()
    {
        screenshotOnHold = "step17-update-hold-menu";
        Start();
        QCOMPARE(Current(), 17);
        QCOMPARE(boxes, QStringList({"warning: " + kHoldBox, "information: " + kReleaseBox}));
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0205));
        QVERIFY(main->TheDevice->IsOpen());
        const QStringList log = Log(mkInfo);
        for (const char* line : {"Связь с загрузчиком прибора...", "Стирание памяти программы прибора...",
                                 "Запись программы в прибор...", "Проверка записанного...", "Программирование прибора закончено успешно.",
                                    "Запись FLASH образа закончена.", "ПРОШИВКА ЗАВЕРШЕНА."})
            QVERIFY2(log.contains(line), qPrintable(line));
        QVERIFY(Log(mkError).isEmpty());
        QCOMPARE(Frame()->lbMainMessage->text(), QString("Обновление FLASH-памяти регистратора \"Zorvel III\" успешно завершено."));
        QCOMPARE(main->NextStep, 18);
        TestSupport::SaveScreenshot(main.get(), "step17-update-done");
        Frame()->btnNext->click();
        QCOMPARE(Current(), 18);
    }

    void menuNotHeldTwice()
    {
        holdMenu = false;
        Start();
        QCOMPARE(Current(), 17);
        QCOMPARE(Frame()->lbMainMessage->text(), kMenuFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Log(mkError).last(), QString("Ошибка программатора: Нет связи с загрузчиком прибора"));
        QCOMPARE(Frame()->Attempts, 1);
        QVERIFY(main->TheDevice->IsOpen());
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        TestSupport::SaveScreenshot(main.get(), "step17-update-menu-not-held");

        Frame()->btnNext->click();   // the one repeat
        QCOMPARE(Current(), 17);
        QCOMPARE(boxes.count("warning: " + kHoldBox), 2);
        QCOMPARE(Frame()->lbMainMessage->text(), kMenuFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kPressNext);
        QCOMPARE(Frame()->Attempts, 0);
        Frame()->btnNext->click();
        QCOMPARE(Current(), 18);
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
    }

    void enteredAgainHasTwoAttempts()
    {
        holdMenu = false;
        Start();
        QCOMPARE(Frame()->Attempts, 1);
        main->GoToStep(18);
        main->GoToStep(17);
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
        QCOMPARE(Current(), 17);
        QCOMPARE(Frame()->lbMainMessage->text(), kFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Log(mkError), QStringList({"Device image convert error"}));
        QVERIFY(boxes.isEmpty());   // refused before the firmware run
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
        QCOMPARE(main->NextStep, 17);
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
        QCOMPARE(Current(), 17);
        QCOMPARE(main->NextStep, 3);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
        Frame()->btnNext->click();
        QCOMPARE(Current(), 3);
    }
};

QTEST_MAIN(TestUpdateFirmFrame)
#include "tst_UpdateFirmFrame.moc"
