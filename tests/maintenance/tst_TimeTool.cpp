// zorvel3-tool time and device set-clock, run as the program they are, against chronyd on
// loopback and the registrator emulator over a pseudo-terminal.
#include "SystemText.h"
#include "TestSupport.h"
#include "TimeServers.h"

#include "RegistratorSim.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {
// The outcome of one run of the tool. An exitCode of -1 means there was no normal end, which none
// of the expected codes 0, 1 and 2 can match.
struct TRun {
    int exitCode;
    QString out;
    QString err;
};
}

// One settings folder and one time server serve the whole run. The list that configuredList writes
// stays in the folder afterwards, so the other tests name their server with --server and do not
// depend on it.
class TestTimeTool : public QObject {
    Q_OBJECT
    QTemporaryDir home;   // the tool's settings live here
    std::unique_ptr<TChronyd> chronyd;

    // Starts the tool as a separate process and blocks until it ends, for at most 60 seconds. Both
    // output streams are read after the end and decoded as UTF-8, because the tests compare
    // Russian text.
    TRun Tool(const QStringList& args)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QSettings in the child process looks for its files under this folder, so the tool reads
        // what SetTimeServers wrote and not the settings of the user running the tests.
        env.insert("XDG_CONFIG_HOME", home.path());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(ZORVEL3_TOOL), args);
        if (!tool.waitForFinished(60000))
            return {-1, {}, "timed out"};
        // After a crash exitCode() means nothing, so -1 is given instead.
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
    }
    void SetTimeServers(const QStringList& servers)
    {
        // The path is relative to the folder given as XDG_CONFIG_HOME. The local QSettings object
        // writes its file when it is destroyed, so the list is on disk before the next Tool call.
        QSettings settings(home.filePath("Zorvel3/Registrator.conf"), QSettings::IniFormat);
        settings.setValue("TimeServers", servers);
    }
    // A server entry that refuses at once (the system reports the closed port).
    static QString Closed() { return "127.0.0.1:" + QString::number(SpareUdpPort()); }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(home.isValid());
        chronyd = std::make_unique<TChronyd>();
        QVERIFY2(chronyd->Error().isEmpty(), qPrintable(chronyd->Error()));
    }
    void cleanupTestCase() { chronyd.reset(); }

    void timeFromServer()
    {
        const TRun run = Tool({"time", "--server", chronyd->Server()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // value() gives an empty string for a missing line, so output that is too short fails a
        // comparison and does not index out of range.
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), "Сервер времени " + chronyd->Server());
        const QDateTime utc =
            QDateTime::fromString(lines.value(1).mid(QString("Время сервера (UTC): ").size()), "yyyy-MM-dd HH:mm:ss.zzz");
        // The parsed value counts as local time, so its date and time are rebuilt as UTC. Without
        // that, a machine at UTC+3 would see a difference of 10800 seconds.
        QVERIFY2(std::abs(QDateTime(utc.date(), utc.time(), Qt::UTC).secsTo(QDateTime::currentDateTimeUtc())) <= 5,
                 qPrintable(lines.value(1)));
        QVERIFY(lines.value(2).startsWith("Местное время: "));
        // \D accepts either a comma or a point before the three decimals, as in -0,012.
        QVERIFY(QRegularExpression("^Смещение, с: -?\\d+\\D\\d{3}$").match(lines.value(3)).hasMatch());
    }

    // Without --server the configured list is asked in order, with the wizard's log lines.
    void configuredList()
    {
        // Kept in a variable because each Closed() call asks for a port anew, and the expected
        // output must name the same one.
        const QString closed = Closed();
        SetTimeServers({closed, "no..such..host", chronyd->Server(), closed});
        const TRun run = Tool({"time"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.out.split('\n').mid(0, 5),
                 QStringList({"Сервер времени " + closed, "Синхронизация времени пропущена",
                              "Сервер времени no..such..host", "Синхронизация времени пропущена",
                              "Сервер времени " + chronyd->Server()}));
        // The whole error output is compared: the refused port gives its system code, the unusable
        // name gives -1. Asking the fourth entry after the good server would add another line
        // here.
        QCOMPARE(run.err.split('\n', Qt::SkipEmptyParts),
                 QStringList({"  код " + QString::number(ECONNREFUSED) + ": " + SystemText::OfCode(ECONNREFUSED),
                              "  код -1"}));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Exit code 1 stands for a well-formed request that got no time, 2 for arguments the tool
        // refuses.
        QTest::newRow("no answer") << QStringList{"time", "--server", Closed()} << 1;
        QTest::newRow("port no number") << QStringList{"time", "--server", "127.0.0.1:ntp"} << 2;
        QTest::newRow("port 0") << QStringList{"time", "--server", "127.0.0.1:0"} << 2;
        QTest::newRow("no host") << QStringList{"time", "--server", ":123"} << 2;
        QTest::newRow("--server without value") << QStringList{"time", "--server"} << 2;
        // 99999 is above 65535, the highest port number.
        QTest::newRow("set-clock, bad server") << QStringList{"device", "set-clock", "--server", "x:99999"} << 2;
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const TRun run = Tool(args);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        if (exitCode == 1)
            QVERIFY(run.err.endsWith(
                "Во время синхронизации встроенных часов произошла ошибка. Синхронизация отменена.\n"));
    }

    void setDeviceClock()
    {
        RegSim::RegistratorSim sim;
        // A date far in the past, so a clock within 5 seconds of now can only come from the tool's
        // write. The flags start at 3 for the same reason: their clearing must be visible.
        sim.Device().SetClock(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        sim.Device().SetAlarmFlags(3);
        const QString port = sim.Start();
        QVERIFY(!port.isEmpty());
        const TRun run = Tool({"device", "set-clock", "--port", port, "--server", chronyd->Server()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(run.out.split('\n').value(0), "Сервер времени " + chronyd->Server());
        QVERIFY(run.out.split('\n').value(1).startsWith("Часы синхронизированы: "));
        // Once the emulator is started, its device is read through WithDevice and no longer
        // through Device().
        const QDateTime clock = sim.WithDevice([](RegSim::Registrator& d) { return d.Clock(); });
        const QDateTime now = QDateTime::currentDateTime();
        // Both sides are rebuilt from bare date and time, so local wall-clock readings are
        // compared whatever time zone either value carries.
        QVERIFY2(std::abs(QDateTime(clock.date(), clock.time()).secsTo(QDateTime(now.date(), now.time()))) <= 5,
                 qPrintable(clock.toString(Qt::ISODate)));
        QCOMPARE(sim.WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(0));
    }

    // No time: the device clock and alarm stay as they were.
    void setDeviceClockWithoutTime()
    {
        RegSim::RegistratorSim sim;
        sim.Device().SetClock(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        sim.Device().SetAlarmFlags(3);
        const QString port = sim.Start();
        // The emulator is reachable and only the time source fails, so the unchanged date and
        // flags show that nothing was written before a time was obtained.
        const TRun run = Tool({"device", "set-clock", "--port", port, "--server", Closed()});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(sim.WithDevice([](RegSim::Registrator& d) { return d.Clock().date(); }), QDate(2001, 2, 3));
        QCOMPARE(sim.WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(3));
    }
};

QTEST_MAIN(TestTimeTool)
#include "tst_TimeTool.moc"
