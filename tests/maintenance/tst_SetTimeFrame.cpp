// Wizard step 14 in the real main window: the registrator emulator over a pseudo-terminal, time
// servers on loopback (chronyd and scripted ones). What the step shows when the first server
// answers and when none does; a device lost while the clock is set; the versions of the local
// service deciding between the update step and the feedback step. The clock work itself is
// tested without the window.
#include "SimPort.h"
#include "TestFrames.h"
#include "TestSupport.h"
#include "TimeServers.h"
#include "WorkWait.h"

#include "Dispatch.h"
#include "PortWatcher.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "Settings.h"
#include "uDevice.h"
#include "uMain.h"
#include "uSetTimeFrame.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>


namespace {
// A prefix only: the step appends the date and time it set, so tests compare with startsWith and
// then look at the remainder. The other two texts are compared whole.
const QString kSynced = QStringLiteral("Синхронизация встроенных часов регистратора проведена. Установленные время и дата: ");
const QString kSkipped = QStringLiteral("Синхронизация времени пропущена");
// Shown in the window's main message; kSkipped above is a log row instead, written once for each
// server that gave no time.
const QString kFailed =
    QStringLiteral("Во время синхронизации встроенных часов произошла ошибка. Синхронизация отменена.");

// What each step shows when its frame is made: the screen at the moment the wizard moved on.
QString g_screenshotAtStep18;

// Only the clock step gets its real frame. The others get plain test frames, so a test can see
// which step the wizard reached without running that step's own work.
const TStepTable& Steps()
{
    static const TStepTable steps = {
        {TStep::DeviceSearch, [](TfrmMain* m) -> TOrdFrame* { return new TTestFrame(m); }},   // the device search
        {TStep::Clock, [](TfrmMain* m) -> TOrdFrame* { return new TSetTimeFrame(m); }},
        {TStep::Update, [](TfrmMain* m) -> TOrdFrame* { return new TTestFrame(m); }},   // the update step
        {TStep::Feedback,
         [](TfrmMain* m) -> TOrdFrame* {
             // When the clock is set the wizard leaves step 14 by itself, so a screenshot taken
             // after Run would come too late. This factory runs during the move. An empty name,
             // which init restores before each test, means no screenshot.
             auto* frame = new TTestFrame(m);
             if (!g_screenshotAtStep18.isEmpty())
                 TestSupport::SaveScreenshot(m, g_screenshotAtStep18);
             return frame;
         }},
        {TStep::Goodbye, [](TfrmMain* m) -> TOrdFrame* { return new TTestFrame(m); }},
    };
    return steps;
}

// The trailing Z in the text makes it UTC; without it the text would be read as local time and
// then converted.
QDateTime Utc(const QString& text) { return QDateTime::fromString(text, Qt::ISODate).toUTC(); }

// Every request gets the same time. The value is captured by copy because the script outlives this
// call, and the reply is built from the request because the client drops replies that do not give
// its transmit value back.
TFakeTimeServer::TScript Answering(const QDateTime& utc)
{
    return [utc](const QByteArray& request) {
        TSntpReply reply;
        reply.transmit = utc;
        return QList<QByteArray>{reply.Bytes(request)};
    };
}
}

// The service simulator lives for the whole run, while the emulated device and the main window are
// made anew for each test. A test normally calls Run, which stores the server list and drives the
// wizard into step 14, and then reads the current step, the log and the device's registers.
class TestSetTimeFrame : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TSimPort> port;
    ServSim::ServiceSim service;
    TPortWatcher watcher;
    std::unique_ptr<TfrmMain> main;
    QStringList errorBoxes;

    // Finds the step by comparing frame pointers. The first half of the condition skips steps
    // without a frame, so a null CurrentFrame cannot match one of them. If none of the five fits,
    // the cast value is returned and the caller's comparison fails.
    TStep Current() const
    {
        for (TStep step : {TStep::DeviceSearch, TStep::Clock, TStep::Update, TStep::Feedback, TStep::Goodbye})
            if (main->Frame(step) && main->Frame(step) == main->CurrentFrame)
                return step;
        return TStep(-1);
    }
    // The cast is unchecked and holds because Steps() makes a TSetTimeFrame for this step. The
    // frame can still be read after the wizard has moved on, as firstServerAnswers does.
    TSetTimeFrame* Frame() const { return static_cast<TSetTimeFrame*>(main->Frame(TStep::Clock)); }
    QStringList LogTexts() const
    {
        QStringList texts;
        for (int i = 0; i < main->Events.Rows().size(); ++i)
            texts << main->Events.Rows()[i].Text;
        return texts;
    }
    QStringList LogKinds() const
    {
        QStringList kinds;
        for (int i = 0; i < main->Events.Rows().size(); ++i)
            kinds << TEventLog::KindText(main->Events.Rows()[i].Kind);
        return kinds;
    }
    // The list is stored before the step is entered, since the step works through it at once. A
    // failed QVERIFY here leaves only this helper: the failure is recorded, but the calling test
    // runs on.
    void Run(const QStringList& servers)
    {
        QSettings(Settings::Organization(), Settings::Application()).setValue("TimeServers", servers);
        QVERIFY(GoAndWait(*main, TStep::Clock));
    }
    void SetServiceVersions(const QString& firmware, const QString& image)
    {
        // Mind the order: the model takes the image before the firmware, the reverse of this
        // method's parameters. The wrapper is then replaced, so nothing from an earlier one
        // remains when updateDue changes the versions that init had set.
        service.model().SetVersions({ServSim::Model::DefaultWSVersion, image, firmware, "1.0.4"});
        main->TheService = std::make_unique<TServiceWrapper>(service.WsdlAddress().toString());
        main->TheService->Welcome();
    }
    // The registrator's clock as its registers hold it now.
    QDateTime DeviceClock() { return port->Sim->WithDevice([](RegSim::Registrator& d) { return d.Clock(); }); }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!service.Start().isEmpty());
        // Error messages are collected here, and cleanup fails the test that caused one.
        SetErrorBoxHandler([this](const QString& message) { errorBoxes << message; });
    }

    void init()
    {
        errorBoxes.clear();
        g_screenshotAtStep18.clear();
        port = std::make_unique<TSimPort>();
        // Known values far from the present: a clock that was set shows today's time and flags 0,
        // one left alone still shows 2001 and flags 3.
        port->Sim->WithDevice([](RegSim::Registrator& d) {
            d.SetClock(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
            d.SetAlarmFlags(3);
        });
        main = std::make_unique<TfrmMain>(Steps(), &watcher);
        main->show();
        main->TheDevice = new TDevice(port->Path);
        main->TheDevice->RaiseErrors = true;
        main->TheDevice->Open();
        QVERIFY(main->TheDevice->IsOpen());
        // The service offers what the emulated device has: firmware 2.3, image 1.5.
        SetServiceVersions("2.3", "1.5");
        // Drops what the setup logged, so tests can compare the log from its first row.
        main->ClearLog();
    }

    void cleanup()
    {
        // A cursor override still active here means the step did not restore the cursor.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(errorBoxes, QStringList());
        // The window goes first, while the port its device was opened on still exists.
        main.reset();
        port.reset();
    }

    // Fourteen servers by default, the service operator's last; a setting replaces them.
    void defaultServers()
    {
        QSettings(Settings::Organization(), Settings::Application()).remove("TimeServers");
        QStringList servers = Settings::TimeServers();
        QCOMPARE(servers.size(), 14);
        // removeDuplicates returns how many entries it removed, so 0 means all fourteen differ.
        QCOMPARE(servers.removeDuplicates(), 0);
        QVERIFY(servers.last().endsWith(".zorvel3.ru"));
        QVERIFY(!servers.mid(0, 13).join(' ').contains("zorvel3"));
        QSettings(Settings::Organization(), Settings::Application()).setValue("TimeServers", QStringList{"a", "b:124"});
        QCOMPARE(Settings::TimeServers(), QStringList({"a", "b:124"}));
    }

    void firstServerAnswers()
    {
        TChronyd chronyd;
        QVERIFY2(chronyd.Error().isEmpty(), qPrintable(chronyd.Error()));
        g_screenshotAtStep18 = "step14-clock-set";
        const QString dead = "127.0.0.1:" + QString::number(SpareUdpPort());
        // Thirteen closed ports follow the good server. Had one of them been asked, the log would
        // hold more than the three rows checked below.
        Run(QStringList{chronyd.Server()} + QStringList(13, dead));

        QCOMPARE(Current(), TStep::Feedback);   // on at once, without a press
        QVERIFY(Frame()->TimeSet);
        const QStringList log = LogTexts();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0], QString("Синхронизация встроенных часов ..."));
        QCOMPARE(log[1], "Сервер времени " + chronyd.Server());
        QVERIFY2(log[2].startsWith("Часы синхронизированы: "), qPrintable(log[2]));
        QCOMPARE(LogKinds(), QStringList({"Инфо", "Инфо", "Инфо"}));
        QVERIFY(Frame()->lbMainMessage->text().startsWith(kSynced));
        // With both prefixes cut off, the window and the log must show the same date and time.
        QCOMPARE(Frame()->lbMainMessage->text().mid(kSynced.size()), log[2].mid(QString("Часы синхронизированы: ").size()));
        QCOMPARE(Frame()->lbExtMessage->text(), QString("Нажмите кнопку \"Далее\""));
        // chronyd serves this computer's clock: the device now shows the local wall clock.
        const QDateTime clock = DeviceClock();
        const QDateTime now = QDateTime::currentDateTime();
        // Both values are rebuilt from date and time alone, so wall clock readings are compared
        // whatever time zone the device's value carries. Three seconds allow for the time between
        // setting and reading: 12:00:01 against 12:00:03 gives 2 and passes.
        QVERIFY2(std::abs(QDateTime(clock.date(), clock.time()).secsTo(QDateTime(now.date(), now.time()))) <= 3,
                 qPrintable(clock.toString(Qt::ISODate)));
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(0));
    }

    void noServerAnswers()
    {
        // Two ways of failing are mixed: the first two entries never reply and use up the waits,
        // the other twelve are closed ports.
        TFakeTimeServer silent([](const QByteArray&) { return QList<QByteArray>(); });
        QStringList servers{silent.Server(), silent.Server()};
        for (int i = 2; i < 14; ++i)
            servers << "127.0.0.1:" + QString::number(SpareUdpPort());
        const TestSupport::TShortTimeouts nothingAnswers;
        Run(servers);

        QCOMPARE(Current(), TStep::Clock);
        QVERIFY(!Frame()->TimeSet);
        QCOMPARE(Frame()->lbMainMessage->text(), kFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), QString("Нажмите кнопку \"Далее\""));
        QVERIFY(Frame()->imgError->isVisibleTo(Frame()));
        QVERIFY(Frame()->btnNext->isVisibleTo(Frame()));
        QVERIFY(Frame()->btnNext->isEnabled());
        QCOMPARE(main->NextStep, TStep::Feedback);
        // One opening row, then two for each server: 1 + 14 * 2 = 29 rows, in the order of the
        // list.
        QStringList expected{"Синхронизация встроенных часов ..."};
        for (const QString& server : servers)
            expected << "Сервер времени " + server << kSkipped;
        QCOMPARE(LogTexts(), expected);
        QCOMPARE(DeviceClock().date(), QDate(2001, 2, 3));   // left alone
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(3));
        TestSupport::SaveScreenshot(main.get(), "step14-no-time-server");
        Frame()->btnNext->click();
        QCOMPARE(Current(), TStep::Feedback);
    }

    // A device older than the service's offer leads to the update step: at once when the clock
    // was set, through Next otherwise.
    void updateDue_data()
    {
        // The device has firmware 2.3 and image 1.5. One newer part is enough for an update, and
        // so is the word PATCH, which is no number; an offer of 2.2 and 1.4 differs but is older,
        // so it leads to the feedback step.
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<TStep>("next");
        QTest::newRow("newer firmware, clock set") << "2.4" << "1.5" << true << TStep::Update;
        QTest::newRow("newer image, clock set") << "2.3" << "1.6" << true << TStep::Update;
        QTest::newRow("patch, clock set") << "PATCH" << "1.5" << true << TStep::Update;
        QTest::newRow("older offer, clock set") << "2.2" << "1.4" << true << TStep::Feedback;
        QTest::newRow("newer firmware, clock not set") << "3.0" << "1.5" << false << TStep::Update;
        QTest::newRow("current, clock not set") << "2.3" << "1.5" << false << TStep::Feedback;
    }
    void updateDue()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, image);
        QFETCH(bool, answered);
        QFETCH(TStep, next);
        SetServiceVersions(firmware, image);
        TFakeTimeServer server([answered](const QByteArray& request) {
            TSntpReply reply;
            reply.transmit = QDateTime::currentDateTimeUtc();
            return answered ? QList<QByteArray>{reply.Bytes(request)} : QList<QByteArray>();
        });
        Run({server.Server()});
        // The next step is already decided while the wizard still waits on the clock step for the
        // button.
        QCOMPARE(main->NextStep, next);
        QCOMPARE(Current(), answered ? next : TStep::Clock);
        if (!answered) {
            Frame()->btnNext->click();
            QCOMPARE(Current(), next);
        }
    }

    // The device is lost while its clock is written: the step ends with the failure and the
    // wizard goes to the device search.
    void deviceLostWhileSettingTheClock()
    {
        // The server does answer, so the failure can only come from the device, whose line is hung
        // up before the step starts. The second entry is there to show that a lost device is not
        // treated like a silent server, which would be logged as skipped and followed by the next
        // one.
        TFakeTimeServer server(Answering(Utc("2026-03-10T09:08:07Z")));
        port->Sim->HangUp();
        Run({server.Server(), server.Server()});
        QCOMPARE(Current(), TStep::DeviceSearch);
        QCOMPARE(server.Requests().size(), 1);   // no further server is asked
        QVERIFY(!LogTexts().contains(kSkipped));
    }
};

// Creates the application object before the test object, which the widgets need, and runs the test
// slots in the order of their declaration.
QTEST_MAIN(TestSetTimeFrame)
#include "tst_SetTimeFrame.moc"
