// Wizard step 1 in the real main window, against the registrator emulator: found, not found
// four times, open failure, a second search, a port arrival pressing the button, and a port
// removal delivered while a step's work reads from the device.
#include "SimPort.h"
#include "TestSupport.h"
#include "WorkWait.h"

#include "Dispatch.h"
#include "Exception.h"
#include "PortWatcher.h"
#include "RunLock.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uDeviceFrame.h"
#include "uMain.h"
#include "uPortDiscovery.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A step that reads the device's memory in its work.
class TReadingFrame : public TOrdFrame {
public:
    using TOrdFrame::TOrdFrame;
    void RunStep() override
    {
        TDevice* device = Main()->TheDevice;
        Main()->RunWork(
            [device] {
                char buffer[512];
                device->ReadBlock(Dev::DATA0, buffer, sizeof buffer);
            },
            [] {});
    }
};

// A port notice as the watcher delivers it to the window while the work thread has the device,
// from inside the work's exchange: the work goes on once the window has handled it.
void NoticeFromWork(TfrmMain& main, void (TfrmMain::*handler)(const QString&), const QString& port)
{
    QMetaObject::invokeMethod(&main, [&main, handler, port] { (main.*handler)(port); }, Qt::BlockingQueuedConnection);
}

// The device search step, plain frames for where it leads, and a step that works with the device.
const TStepTable& Steps()
{
    static const TStepTable steps = {
        {TStep::DeviceSearch, [](TfrmMain* m) -> TOrdFrame* { return new TDeviceFrame(m); }},
        {TStep::ServiceCheck, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},
        {TStep::MeasurementList, [](TfrmMain* m) -> TOrdFrame* { return new TReadingFrame(m); }},
        {TStep::Goodbye, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},
    };
    return steps;
}

QStringList LogTexts(const TfrmMain& main)
{
    QStringList texts;
    for (int i = 0; i < main.Events.Rows().size(); ++i)
        texts << main.Events.Rows()[i].Text;
    return texts;
}

// The main window with a data folder of its own: a run's lock never meets another test's.
struct TWindow {
    TWindow() : Main(Steps(), &Watcher) { Main.DataFolder = Data.path() + "/"; }
    TPortWatcher Watcher;
    QTemporaryDir Data;
    TfrmMain Main;
};

// A checked-by-the-bridge port that vanishes as soon as discovery has looked at it.
class TVanishingCheck : public TBridgeCheck {
public:
    explicit TVanishingCheck(RegSim::RegistratorSim* sim) : m_sim(sim) {}
    bool IsBridge(const TSerialPort&) const override
    {
        m_sim->Stop();
        return true;
    }

private:
    RegSim::RegistratorSim* m_sim;
};

// A port that passes the bridge check during discovery and fails it when the device opens it.
class TOnceCheck : public TBridgeCheck {
public:
    bool IsBridge(const TSerialPort&) const override { return m_calls++ == 0; }

private:
    mutable int m_calls = 0;
};
}

class TestDeviceFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        SetErrorBoxHandler([this](const QString& text) { m_errorBoxes << text; });
    }
    void init() { m_errorBoxes.clear(); }

    void found()
    {
        TSimPort port;
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        auto* frame = qobject_cast<TDeviceFrame*>(main.CurrentFrame);
        QVERIFY(frame);
        QVERIFY(frame->btnNext->isEnabled());
        QVERIFY(!main.TheDevice); // nothing searched before the press
        frame->PressNext();
        QVERIFY(WaitForWork(main));
        QVERIFY(main.TheDevice);
        QVERIFY(main.TheDevice->IsOpen());
        QVERIFY(main.TheDevice->RaiseErrors);
        QCOMPARE(LogTexts(main), QStringList({"Поиск регистратора....",
                                              "Найдено устройство Zorvel III Registrator, порт [" + port.Path + "]",
                                              "Связь с прибором успешно установлена."}));
        QCOMPARE(frame->lbMainMessage->text(), QString("Регистратор успешно найден."));
        QCOMPARE(frame->lbExtMessage->text(), QString("Нажмите кнопку \"Далее\""));
        QCOMPARE(main.NextStep, TStep::ServiceCheck);
        QVERIFY(frame->btnNext->isEnabled());
        TestSupport::SaveScreenshot(&main, "step01-device-found");
        frame->PressNext();
        QVERIFY(WaitForWork(main));
        QCOMPARE(main.NextStep, TStep::ServiceCheck);
        QVERIFY(main.CurrentFrame != frame);
        QVERIFY(m_errorBoxes.isEmpty());
    }

    // Another run works with the registrator: the search lets it go having only read its serial
    // number, says which run holds it, and finds it once that run has ended; the window then
    // holds it against other runs.
    void anotherRunHoldsTheDevice()
    {
        TSimPort port;
        TWindow window;
        TfrmMain& main = window.Main;
        TRunLock other(TRunLock::TRun::Tool);
        QCOMPARE(other.Take(main.DataFolder, "Z3120417"), TRunLock::TResult::Taken);
        main.GoToStep(TStep::DeviceSearch);
        auto* frame = qobject_cast<TDeviceFrame*>(main.CurrentFrame);
        QVERIFY(frame);
        port.Sim->ClearExchanges();
        frame->PressNext();
        QVERIFY(WaitForWork(main));
        const QString busy = QString("Регистратор Z3120417 занят: с ним работает другой запуск программы (zorvel3-tool, "
                                     "процесс %1).")
                                 .arg(QCoreApplication::applicationPid());
        QCOMPARE(frame->lbMainMessage->text(), busy);
        QCOMPARE(LogTexts(main).filter(busy).size(), 1);
        QCOMPARE(main.Events.Rows()[LogTexts(main).indexOf(busy)].Kind, int(mkError));
        QVERIFY(!main.TheDevice);
        QCOMPARE(main.CurrentFrame, frame);
        QVERIFY(frame->btnNext->isEnabled());
        QVERIFY(!port.Sim->Exchanges().isEmpty());
        for (const RegSim::Exchange& e : port.Sim->Exchanges())
            QVERIFY(quint8(e.command[0]) == 0x80 || quint8(e.command[0]) == 0x81);
        TestSupport::SaveScreenshot(&main, "step01-device-held");

        other.Release();
        frame->PressNext();
        QVERIFY(WaitForWork(main));
        QCOMPARE(frame->lbMainMessage->text(), QString("Регистратор успешно найден."));
        QVERIFY(main.TheDevice && main.TheDevice->IsOpen());
        QCOMPARE(other.Take(main.DataFolder, "Z3120417"), TRunLock::TResult::Busy);
        QVERIFY(other.Text().contains("(окно программы, процесс "));
        QVERIFY(m_errorBoxes.isEmpty());
    }

    // The step is reached with the mouse, and Enter starts the search, as "Далее" would.
    void enterStartsTheSearch()
    {
        TSimPort port;
        TWindow window;
        TfrmMain& main = window.Main;
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.GoToStep(TStep::ServiceCheck);
        main.NextStep = TStep::DeviceSearch;
        QTest::mouseClick(main.CurrentFrame->btnNext, Qt::LeftButton);
        auto* frame = qobject_cast<TDeviceFrame*>(main.CurrentFrame);
        QVERIFY(frame);
        QVERIFY(!main.TheDevice);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget*>(&main), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(main.TheDevice, TestSupport::BailOutMs);
        QVERIFY(WaitForWork(main));
        QVERIFY(main.TheDevice->IsOpen());
        QCOMPARE(frame->lbMainMessage->text(), QString("Регистратор успешно найден."));
    }

    // What the search advises when it found nothing: with a bridge's port that this user may
    // not open, how to get the permission, never to reinstall the program.
    void searchAdvice_data()
    {
        QTest::addColumn<QStringList>("denied");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<bool>("reinstall");
        QTest::newRow("nothing denied") << QStringList() << QStringList({"отключите его от порта USB"}) << true;
        QTest::newRow("one port") << QStringList({"/dev/ttyUSB0"})
                                  << QStringList({"Нет доступа к порту [/dev/ttyUSB0]", "dialout", "udev"}) << false;
        QTest::newRow("two ports") << QStringList({"/dev/ttyUSB0", "/dev/ttyUSB1"})
                                   << QStringList({"[/dev/ttyUSB0], [/dev/ttyUSB1]", "dialout", "udev"}) << false;
    }
    void searchAdvice()
    {
        QFETCH(QStringList, denied);
        QFETCH(QStringList, said);
        QFETCH(bool, reinstall);
        const QString advice = SearchAdvice(denied);
        for (const QString& part : said)
            QVERIFY2(advice.contains(part), qPrintable(advice));
        QCOMPARE(advice.contains("переустановите программу"), reinstall);
    }

    void notFoundFourTimes()
    {
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList()), nullptr);
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        auto* frame = qobject_cast<TDeviceFrame*>(main.CurrentFrame);
        for (int press = 1; press <= 4; ++press) {
            frame->PressNext();
            QVERIFY(WaitForWork(main));
            QCOMPARE(frame->SearchFailures, press);
            QCOMPARE(main.CurrentFrame, frame);
            QVERIFY(frame->btnNext->isEnabled());
            QCOMPARE(main.NextStep, press < 4 ? TStep::ServiceCheck : TStep::Goodbye);
            QCOMPARE(LogTexts(main).last(), QString("Поиск завершен, устройств не найдено."));
        }
        QCOMPARE(frame->lbMainMessage->text(),
                 QString("Регистратор не найден. Проверьте качество соединения прибора с компьютером. Если регистратор "
                         "еще не подключен, подключите его к USB-порту. "));
        QCOMPARE(frame->lbExtMessage->text(),
                 QString("Если прибор не был найден, отключите его от порта USB и подключите снова. Если подключенный "
                         "прибор не определяется, переустановите программу."));
        QVERIFY(frame->imgError->isVisibleTo(frame));
        TestSupport::SaveScreenshot(&main, "step01-device-not-found");
        frame->PressNext(); // now leads to the closing step
        QVERIFY(WaitForWork(main));
        QVERIFY(main.CurrentFrame != frame);
        QVERIFY(m_errorBoxes.isEmpty());
        BridgePorts::Install(nullptr, nullptr);
    }

    // Failures add up over the run, across a success and a removal.
    void failuresCountOverTheRun()
    {
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        auto* frame = qobject_cast<TDeviceFrame*>(main.CurrentFrame);
        const auto search = [&](bool attached) {
            std::unique_ptr<TSimPort> port;
            if (attached)
                port = std::make_unique<TSimPort>();
            else
                BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList()), nullptr);
            frame->PressNext();
            QVERIFY(WaitForWork(main));
            BridgePorts::Install(nullptr, nullptr);
        };
        search(false);
        search(false);
        search(true);
        QCOMPARE(frame->SearchFailures, 2);
        QCOMPARE(main.NextStep, TStep::ServiceCheck);
        main.PortRemoved(main.TheDevice->PortName());
        QVERIFY(!main.TheDevice);
        QCOMPARE(main.CurrentFrame, frame);
        search(false);
        QCOMPARE(main.NextStep, TStep::ServiceCheck);
        search(false);
        QCOMPARE(frame->SearchFailures, 4);
        QCOMPARE(main.NextStep, TStep::Goodbye);
        frame->PressNext();
        QVERIFY(WaitForWork(main));
        QCOMPARE(main.CurrentFrame, main.Frame(TStep::Goodbye));
    }

    void openFailure()
    {
        TSimPort port;
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList{port.Path}),
                             std::make_unique<TVanishingCheck>(port.Sim.get()));
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        auto* frame = qobject_cast<TDeviceFrame*>(main.CurrentFrame);
        frame->btnNext->click(); // the user's press: the error box shows the exception
        QVERIFY(WaitForWork(main));
        const QString error = "[Device Error] Устройство не найдено.";
        QCOMPARE(m_errorBoxes, QStringList({error}));
        QCOMPARE(LogTexts(main).last(), error);
        QVERIFY(frame->lbMainMessage->text().startsWith(error + "Регистратор не найден."));
        QCOMPARE(frame->SearchFailures, 1);
        QVERIFY(frame->btnNext->isEnabled());
        QVERIFY(main.TheDevice); // stays, closed, until the next search or a removal
        QVERIFY(!main.TheDevice->IsOpen());
    }

    void bridgeCheckFailingAtOpenIsNoFind()
    {
        TSimPort port;
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList{port.Path}), std::make_unique<TOnceCheck>());
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        auto* frame = qobject_cast<TDeviceFrame*>(main.CurrentFrame);
        frame->PressNext();
        QVERIFY(WaitForWork(main));
        QVERIFY(!main.TheDevice->IsOpen());
        QVERIFY(frame->lbMainMessage->text().startsWith("Регистратор не найден."));
        QCOMPARE(LogTexts(main).last(), QString("Поиск завершен, устройств не найдено."));
        QCOMPARE(frame->SearchFailures, 1);
        QCOMPARE(main.NextStep, TStep::ServiceCheck);
        QVERIFY(m_errorBoxes.isEmpty());
        BridgePorts::Install(nullptr, nullptr);
    }

    void secondSearchAndArrival()
    {
        TSimPort port;
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        main.CurrentFrame->PressNext();
        QVERIFY(WaitForWork(main));
        QPointer<TDevice> first(main.TheDevice);
        QVERIFY(first);
        main.ClearLog();

        // The registrator's port told as plugged in elsewhere in the wizard: back to step 1 and
        // the search runs at once.
        main.GoToStep(TStep::ServiceCheck);
        emit window.Watcher.Arrived(port.Path);
        QTRY_VERIFY_WITH_TIMEOUT(main.TheDevice && main.TheDevice != first.data(), TestSupport::BailOutMs);
        QVERIFY(WaitForWork(main));
        QVERIFY(!first);
        const QStringList log = LogTexts(main);
        const int disconnected = log.indexOf("Связь с прибором разорвана.");
        QVERIFY(log.first() == "Порт [" + port.Path + "] подключен");
        QVERIFY(disconnected > 0);
        QVERIFY(disconnected < log.indexOf("Найдено устройство Zorvel III Registrator, порт [" + port.Path + "]"));
        QCOMPARE(log.last(), QString("Связь с прибором успешно установлена."));
        QVERIFY(qobject_cast<TDeviceFrame*>(main.CurrentFrame));
    }

    // A lost link is a warning; the program's own closing of the port (for the flash programmer,
    // at the end of the run) is none.
    void onlyALostLinkWarns_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("warnings");
        QTest::newRow("the port handed to the programmer and taken back") << "programmer" << 0;
        QTest::newRow("the run ended") << "run ended" << 0;
        QTest::newRow("the window gone") << "window gone" << 0;
        QTest::newRow("the port removed") << "removed" << 1;
    }
    void onlyALostLinkWarns()
    {
        QFETCH(QString, end);
        QFETCH(int, warnings);
        TSimPort port;
        auto window = std::make_unique<TWindow>();
        TfrmMain& main = window->Main;
        // The window's rows, also those written while it goes.
        QStringList log;
        connect(&main.Events, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first) { log << main.Events.Rows()[first].Text; });
        main.GoToStep(TStep::DeviceSearch);
        main.CurrentFrame->PressNext();
        QVERIFY(WaitForWork(main));
        QVERIFY(main.TheDevice && main.TheDevice->IsOpen());
        main.GoToStep(TStep::ServiceCheck);
        if (end == "programmer") {
            main.TheDevice->Close();
            main.TheDevice->Open();
            QVERIFY(main.TheDevice->IsOpen());
        } else if (end == "run ended") {
            main.GoToStep(TStep::End);
        } else if (end == "window gone") {
            window.reset();
        } else {
            main.PortRemoved(port.Path);
        }
        QCOMPARE(log.count("Связь с прибором разорвана."), warnings);
    }

    void removalDuringRead()
    {
        TSimPort port;
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        main.CurrentFrame->PressNext();
        QVERIFY(WaitForWork(main));
        QPointer<TDevice> device(main.TheDevice);
        // The removal, noticed while the step's work reads a block.
        device->TraceEnabled = true;
        device->OnTrace = [&](QObject*, bool, const QString& text) {
            if (text.startsWith("set READ"))
                NoticeFromWork(main, &TfrmMain::PortRemoved, port.Path);
        };
        QVERIFY(GoAndWait(main, TStep::MeasurementList));
        QVERIFY(LogTexts(main).contains("[Device Error] Устройство не найдено."));
        QVERIFY(!main.TheDevice);
        QVERIFY(!device);
        QVERIFY(LogTexts(main).contains("Порт [" + port.Path + "] отключен"));
        QVERIFY(qobject_cast<TDeviceFrame*>(main.CurrentFrame));

        // Removal with no device: the warning and step 1, without a search.
        main.ClearLog();
        main.PortRemoved("/dev/ttyUSB3");
        QVERIFY(!main.TheDevice);
        QCOMPARE(LogTexts(main).first(), QString("Порт [/dev/ttyUSB3] отключен"));
        QVERIFY(!LogTexts(main).contains("Найдено устройство Zorvel III Registrator, порт [" + port.Path + "]"));
    }

    // The registrator's port told as plugged in while a step's work reads: the work keeps its
    // device, and no search starts under it.
    void arrivalDuringRead()
    {
        TSimPort port;
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        main.CurrentFrame->PressNext();
        QVERIFY(WaitForWork(main));
        QPointer<TDevice> device(main.TheDevice);
        main.ClearLog();
        device->TraceEnabled = true;
        device->OnTrace = [&](QObject*, bool, const QString& text) {
            if (text.startsWith("set READ"))
                NoticeFromWork(main, &TfrmMain::PortArrived, port.Path);
        };
        QVERIFY(GoAndWait(main, TStep::MeasurementList));
        QCOMPARE(main.TheDevice, device.data());
        QVERIFY(device->IsOpen());
        QCOMPARE(main.CurrentFrame, main.Frame(TStep::MeasurementList));
        QCOMPARE(LogTexts(main), QStringList{"Порт [" + port.Path + "] подключен"});
    }

    // The cable pulled while a step reads: the read fails and the wizard goes to the search,
    // where the user searches in vain; the removal notice that comes afterwards leaves the
    // search step as it is, so that the one pull counts as one failed search.
    void oneCablePullIsOneFailure()
    {
        TSimPort port;
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        auto* frame = qobject_cast<TDeviceFrame*>(main.CurrentFrame);
        frame->PressNext();
        QVERIFY(WaitForWork(main));
        QVERIFY(main.TheDevice && main.TheDevice->IsOpen());
        main.ClearLog();

        port.Sim->HangUp();
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList()), nullptr);
        QVERIFY(GoAndWait(main, TStep::MeasurementList));
        QCOMPARE(main.CurrentFrame, frame);
        frame->PressNext();
        QVERIFY(WaitForWork(main));
        QCOMPARE(frame->SearchFailures, 1);
        emit window.Watcher.Removed(port.Path);
        QTRY_VERIFY_WITH_TIMEOUT(LogTexts(main).contains("Порт [" + port.Path + "] отключен"), TestSupport::BailOutMs);

        const QStringList log = LogTexts(main);
        QCOMPARE(log.count("Поиск регистратора...."), 1);
        QCOMPARE(log.count("Поиск завершен, устройств не найдено."), 1);
        QCOMPARE(main.CurrentFrame, frame);
        QVERIFY(frame->lbMainMessage->text().startsWith("Регистратор не найден."));
        QCOMPARE(frame->SearchFailures, 1);
        BridgePorts::Install(nullptr, nullptr);
    }

    // The registrator's port gone while a step works with it: the search step says in plain
    // words what happened and what comes next, whether the notice comes inside the step's work
    // (also after its last exchange, when the work itself went well) or after the failed work
    // has brought the search up; the system's words of a failure stay in the log.
    // Another port going while no registrator is connected leaves the usual prompt.
    void unplugExplained_data()
    {
        QTest::addColumn<QString>("removal");
        QTest::addColumn<QString>("shown");
        const QString unplugged = "Регистратор отключён. Подключите его снова — программа продолжит с поиска прибора.";
        QTest::newRow("noticed inside the step's read") << "in the read" << unplugged;
        QTest::newRow("noticed after the step's last exchange") << "after the last exchange" << unplugged;
        QTest::newRow("noticed after the read failed") << "after the failure" << unplugged;
        QTest::newRow("another port, no registrator") << "other port" << "Производится поиск подключенного регистратора.";
    }
    void unplugExplained()
    {
        QFETCH(QString, removal);
        TSimPort port;
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        auto* frame = qobject_cast<TDeviceFrame*>(main.CurrentFrame);
        if (removal == "other port") {
            main.PortRemoved("/dev/ttyUSB3");
        } else {
            frame->PressNext();
            QVERIFY(WaitForWork(main));
            QVERIFY(main.TheDevice && main.TheDevice->IsOpen());
            main.ClearLog();
            if (removal == "after the failure") {
                port.Sim->HangUp();
            } else {
                // The block's data, or the status that ends the read.
                const QString at = removal == "in the read" ? "set READ" : "$F0";
                const int count = removal == "in the read" ? 1 : 2;
                main.TheDevice->TraceEnabled = true;
                main.TheDevice->OnTrace = [&main, &port, at, count, seen = 0](QObject*, bool, const QString& text) mutable {
                    if (text.startsWith(at) && ++seen == count)
                        NoticeFromWork(main, &TfrmMain::PortRemoved, port.Path);
                };
            }
            QVERIFY(GoAndWait(main, TStep::MeasurementList));
            if (removal == "after the failure") {
                QCOMPARE(main.CurrentFrame, frame);
                main.PortRemoved(port.Path);
            }
            QVERIFY(!main.TheDevice);
            bool systemText = false;
            for (const TEventRow& row : main.Events.Rows())
                systemText = systemText || row.Kind == mkError;
            QVERIFY2(systemText == (removal != "after the last exchange"), qPrintable(LogTexts(main).join(" | ")));
        }
        QCOMPARE(main.CurrentFrame, frame);
        QFETCH(QString, shown);
        QVERIFY2(frame->lbMainMessage->text().startsWith(shown), qPrintable(frame->lbMainMessage->text()));
        if (removal == "after the failure")
            TestSupport::SaveScreenshot(&main, "step01-device-unplugged");
        if (removal == "other port")
            return;
        // The search that follows speaks of its own result; the unplug is told once.
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList()), nullptr);
        frame->PressNext();
        QVERIFY(WaitForWork(main));
        BridgePorts::Install(nullptr, nullptr);
        QVERIFY(frame->lbMainMessage->text().startsWith("Регистратор не найден."));
        main.GoToStep(TStep::DeviceSearch);
        QVERIFY(frame->lbMainMessage->text().startsWith("Производится поиск подключенного регистратора."));
    }

    // While the registrator is connected, other ports coming and going (an adapter, a phone) are
    // logged and change nothing, also in the middle of an exchange and while the port is closed
    // for the programmer; the registrator's own port still ends the link.
    void otherPortsWhileConnected()
    {
        TSimPort port;
        TWindow window;
        TfrmMain& main = window.Main;
        main.GoToStep(TStep::DeviceSearch);
        main.CurrentFrame->PressNext();
        QVERIFY(WaitForWork(main));
        QPointer<TDevice> device(main.TheDevice);
        QVERIFY(device && device->IsOpen());
        main.GoToStep(TStep::ServiceCheck);
        main.ClearLog();
        device->TraceEnabled = true;
        device->OnTrace = [&](QObject*, bool, const QString& text) {
            if (text.startsWith("set READ")) {
                main.PortArrived("/dev/ttyUSB7");
                main.PortRemoved("/dev/ttyACM0");
            }
        };
        char buffer[512];
        device->ReadBlock(Dev::DATA0, buffer, 512);
        QCOMPARE(main.TheDevice, device.data());
        QVERIFY(device->IsOpen());
        QCOMPARE(main.CurrentFrame, main.Frame(TStep::ServiceCheck));
        QCOMPARE(LogTexts(main), QStringList({"Порт [/dev/ttyUSB7] подключен", "Порт [/dev/ttyACM0] отключен"}));

        device->OnTrace = nullptr;
        device->Close();
        main.PortRemoved("/dev/ttyUSB7");
        QCOMPARE(main.TheDevice, device.data());
        QCOMPARE(main.CurrentFrame, main.Frame(TStep::ServiceCheck));
        device->Open();
        QVERIFY(device->IsOpen());

        main.PortRemoved(port.Path);
        QVERIFY(!device);
        QVERIFY(!main.TheDevice);
        QVERIFY(qobject_cast<TDeviceFrame*>(main.CurrentFrame));
        // No registrator connected: any port plugged in starts a search.
        main.PortArrived("/dev/ttyUSB7");
        QVERIFY(WaitForWork(main));
        QVERIFY(main.TheDevice && main.TheDevice->IsOpen());
        QCOMPARE(LogTexts(main).last(), QString("Связь с прибором успешно установлена."));
    }

private:
    QStringList m_errorBoxes;
};

QTEST_MAIN(TestDeviceFrame)
#include "tst_DeviceFrame.moc"
