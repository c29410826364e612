// zorvel3-tool --help and --version, run as the program it is: every command and subcommand
// answers on standard output with exit code 0, with its usage line, its options and an example.
#include <QProcess>
#include <QtTest>

namespace {
struct Run {
    int exitCode;
    QString out;
    QString err;
};

Run Tool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral(ZORVEL3_TOOL), args);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000))
        return {-1, {}, "timed out"};
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}
}

class TestToolHelp : public QObject {
    Q_OBJECT
private slots:
    void help_data()
    {
        QTest::addColumn<QStringList>("args");      // the command line, --help put in by the test
        QTest::addColumn<QString>("usage");         // how the first line begins
        QTest::addColumn<QStringList>("options");   // each must be named
        const QStringList device = {"--port PATH", "--trace"};
        const QStringList owner = {"--wsdl URL", "--serial S --login L --password P"};
        QTest::newRow("the tool") << QStringList{} << "usage: zorvel3-tool device info" << QStringList{"--version"};
        QTest::newRow("device") << QStringList{"device"} << "usage: zorvel3-tool device COMMAND" << device;
        QTest::newRow("device info") << QStringList{"device", "info"} << "usage: zorvel3-tool device info" << device;
        QTest::newRow("device cards") << QStringList{"device", "cards"} << "usage: zorvel3-tool device cards" << device;
        QTest::newRow("device read") << QStringList{"device", "read"} << "usage: zorvel3-tool device read" << device;
        QTest::newRow("device read with its arguments")
            << QStringList{"device", "read", "--port", "/dev/ttyUSB0", "0x1000", "16"}
            << "usage: zorvel3-tool device read" << device;
        QTest::newRow("device download") << QStringList{"device", "download"} << "usage: zorvel3-tool device download"
                                         << QStringList{"--port PATH", "--out DIR"};
        QTest::newRow("device set-clock") << QStringList{"device", "set-clock"}
                                          << "usage: zorvel3-tool device set-clock"
                                          << QStringList{"--port PATH", "--server HOST[:PORT]"};
        QTest::newRow("device update") << QStringList{"device", "update"} << "usage: zorvel3-tool device update" << device;
        QTest::newRow("device recover") << QStringList{"device", "recover"} << "usage: zorvel3-tool device recover" << device;
        QTest::newRow("sync") << QStringList{"sync"} << "usage: zorvel3-tool sync [--port PATH]"
                              << QStringList{"--port PATH", "--wsdl URL", "--time-server HOST[:PORT]",
                                             "--login LOGIN --password PASSWORD", "--comment TEXT", "--data DIR",
                                             "--no-update"};
        QTest::newRow("time") << QStringList{"time"} << "usage: zorvel3-tool time" << QStringList{"--server HOST[:PORT]"};
        QTest::newRow("help before the command") << QStringList{"-h", "release", "show"}
                                                 << "usage: zorvel3-tool release show FILE" << QStringList{};
        QTest::newRow("release") << QStringList{"release"} << "usage: zorvel3-tool release show" << QStringList{};
        QTest::newRow("release show") << QStringList{"release", "show"} << "usage: zorvel3-tool release show FILE"
                                      << QStringList{};
        QTest::newRow("release show with a file") << QStringList{"release", "show", "release.ini"}
                                                  << "usage: zorvel3-tool release show FILE" << QStringList{};
        QTest::newRow("service") << QStringList{"service"} << "usage: zorvel3-tool service [--wsdl URL] COMMAND"
                                 << QStringList{"--wsdl URL"};
        QTest::newRow("service welcome") << QStringList{"service", "welcome"} << "usage: zorvel3-tool service welcome"
                                         << QStringList{"--wsdl URL"};
        QTest::newRow("service news after --wsdl")
            << QStringList{"service", "--wsdl", "http://127.0.0.1:1/Service.asmx?WSDL", "news"}
            << "usage: zorvel3-tool service news" << QStringList{"--wsdl URL"};
        QTest::newRow("service auth") << QStringList{"service", "auth"} << "usage: zorvel3-tool service auth SERIAL LOGIN PASSWORD"
                                      << QStringList{"--wsdl URL"};
        QTest::newRow("service cards") << QStringList{"service", "cards"} << "usage: zorvel3-tool service cards" << owner;
        QTest::newRow("service firmware") << QStringList{"service", "firmware"} << "usage: zorvel3-tool service firmware"
                                          << owner + QStringList{"--out FILE"};
        QTest::newRow("service upload") << QStringList{"service", "upload"} << "usage: zorvel3-tool service upload"
                                        << owner + QStringList{"--comment TEXT"};
        QTest::newRow("service feedback") << QStringList{"service", "feedback"} << "usage: zorvel3-tool service feedback"
                                          << owner + QStringList{"--log FILE"};
    }
    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, usage);
        QFETCH(QStringList, options);
        for (const QString& flag : {QString("--help"), QString("-h")}) {
            const Run run = Tool(args + QStringList{flag});
            QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
            QVERIFY2(run.out.startsWith(usage), qPrintable(run.out));
            for (const QString& option : options)
                QVERIFY2(run.out.contains("\n  " + option + "\n"), qPrintable(option + " in:\n" + run.out));
            // One example, a command line of the tool itself.
            const int example = run.out.indexOf("\nexample:\n  zorvel3-tool ");
            QVERIFY2(example > 0, qPrintable(run.out));
            QCOMPARE(run.out.indexOf("\nexample:", example + 1), -1);
        }
    }

    void version()
    {
        const Run run = Tool({"--version"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString("zorvel3-tool " ZORVEL3_VERSION "\n"));
        QVERIFY(run.err.isEmpty());
    }

    // Mistakes still go to standard error with exit code 2, and say where help is.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << QStringList{} << "zorvel3-tool --help";
        QTest::newRow("unknown command") << QStringList{"reboot"} << "unknown command reboot";
        QTest::newRow("release without a file") << QStringList{"release", "show"} << "usage: zorvel3-tool release show FILE";
        QTest::newRow("time with a stray word") << QStringList{"time", "now"} << "usage: zorvel3-tool time";
        QTest::newRow("service without a command") << QStringList{"service"} << "zorvel3-tool service --help";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = Tool(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestToolHelp)
#include "tst_ToolHelp.moc"
