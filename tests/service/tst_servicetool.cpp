// zorvel3-tool's service half, run as the program it is, against the local service.
#include "ServiceSim.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Seeded into the model before each test, so the login owner/secret with this serial is accepted
// as card 1001.
const QString kSerial = QString::fromLatin1(ServSim::Model::DefaultSerial);

// What one run of the tool left behind. An exitCode of -1 stands for a run that did not end by
// itself, so it matches none of the codes 0, 1 and 2 the tests expect.
struct Run {
    int exitCode;
    QString out;
    QString err;
};
}

class TestServiceTool : public QObject {
    Q_OBJECT
    ServSim::ServiceSim sim;
    QTemporaryDir dir;

    // Puts "service --wsdl ADDRESS" before the arguments, so a test names only the command. The
    // write channel is closed even without input: a tool that reads standard input then meets its
    // end instead of waiting.
    Run Tool(const QStringList& args, const QByteArray& input = QByteArray())
    {
        QProcess tool;
        tool.start(QStringLiteral(ZORVEL3_TOOL), QStringList{"service", "--wsdl", sim.WsdlAddress().toString()} + args);
        tool.write(input);
        tool.closeWriteChannel();
        // False covers both a run past 30 s and a program that never started. Returning destroys
        // the QProcess, which kills a child still running.
        if (!tool.waitForFinished(30000))
            return {-1, {}, "timed out"};
        // exitCode() means something only after a normal exit, so a crash becomes -1. The output
        // is decoded as UTF-8 for the Cyrillic texts it is compared with.
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
    }

private slots:
    // The service must run before the first Tool(), which passes its address on. A failed check
    // here makes QtTest leave out the tests.
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!sim.Start().isEmpty());
        QVERIFY(dir.isValid());
    }
    // Runs before each test and each data row. The checks for one received file, or for none,
    // count on this fresh model.
    void init()
    {
        sim.ClearScript();
        sim.model().Seed(kSerial);
    }

    void commands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");   // a line that must stand in standard output
        const QStringList owner = {"--serial", kSerial, "--login", "owner", "--password", "secret"};
        QTest::newRow("welcome") << QStringList{"welcome"} << 0 << "WSVersion=1.6";
        QTest::newRow("news") << QStringList{"news"} << 0 << "сайте проекта";
        QTest::newRow("owner") << QStringList{"auth", kSerial, "owner", "secret"} << 0 << "1001\tВладелец прибора авторизован, карта 1001";
        // A refused login is still an answer: the tool exits with 0 and prints the result code
        // before the tab.
        QTest::newRow("wrong password") << QStringList{"auth", kSerial, "owner", "x"} << 0 << "0\tНеверный логин или пароль владельца прибора";
        QTest::newRow("not the owner") << QStringList{"auth", kSerial, "ПЕТРОВА", "petrova7"} << 0
                                       << "-2\tСерийный номер прибора не соответствует логину";
        QTest::newRow("cards") << (QStringList{"cards", kSerial} + owner) << 0 << "Карт: 5";
        QTest::newRow("firmware") << (QStringList{"firmware"} + owner) << 0 << "FirmwareVersion=3.2";
        // The one row with exit code 1. The command line is accepted and the UserList call fails,
        // which is why commands() compares the error text with that call's message.
        QTest::newRow("cards without login") << QStringList{"cards", kSerial} << 1 << "";
        QTest::newRow("unknown command") << QStringList{"reboot"} << 2 << "";
        // A login without its password is refused as a command line mistake, code 2, and not sent
        // as a call without a login.
        QTest::newRow("half a login") << QStringList{"cards", kSerial, "--login", "owner"} << 2 << "";
    }
    void commands()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        const Run run = Tool(args);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(expected), qPrintable(run.out));
        if (exitCode == 1)
            QCOMPARE(run.err.trimmed(), QString("Нарушена связь с веб-службой (процедура UserList)."));
    }

    // A password read from standard input never shows on the command line.
    void passwordFromStandardInput()
    {
        // "-" in the password's place makes the tool read it from standard input. The line end
        // must not become part of the password, or the login would not give 1001.
        Run run = Tool({"auth", kSerial, "owner", "-"}, "secret\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.out.contains("1001\tВладелец прибора авторизован, карта 1001"));
        run = Tool({"cards", kSerial, "--serial", kSerial, "--login", "owner", "--password", "-"}, "secret\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.out.contains("Карт: 5"));
        // The counter-check: a wrong line gives result 0, so the password really comes from the
        // input.
        run = Tool({"auth", kSerial, "owner", "-"}, "wrong\n");
        QVERIFY(run.out.contains("0\tНеверный логин или пароль владельца прибора"));
    }

    // The release goes to the file as the service gave it, and nowhere else.
    void firmwareToAFile()
    {
        const QString path = dir.filePath("release.ini");
        const Run run = Tool({"firmware", "--out", path, "--serial", kSerial, "--login", "owner", "--password", "secret"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The whole output is compared, so release text printed beside these three lines would
        // fail the test.
        QCOMPARE(run.out, "FirmwareVersion=3.2\nImageVersion=2.5\nФайл обновления: " + path + "\n");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is opened without QIODevice::Text, so the line ends are compared as they were
        // written.
        QCOMPARE(QString::fromUtf8(file.readAll()), sim.model().ReleaseText());
        // The tool must fail on a missing folder and must not create it.
        const Run refused = Tool({"firmware", "--out", dir.filePath("no-such-folder/release.ini")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(!QFile::exists(dir.filePath("no-such-folder")));
    }

    void uploadSendsTheFileIntact()
    {
        QByteArray data(25000, '\0');
        // The factor 31 alone repeats every 256 bytes; i >> 7 adds 2 per 256, so byte 0 is 0 and
        // byte 256 is 2. The pattern repeats only after 32768 bytes, beyond the 25000 here, so a
        // lost, doubled or swapped part shows.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 31 + (i >> 7));
        const QString path = dir.filePath("measurement.flac");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();

        const Run run = Tool({"upload", path, "--comment", "после нагрузки", "--serial", kSerial, "--login", "owner",
                              "--password", "secret"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out.count("Часть "), 3);
        QVERIFY(run.out.contains("Обработан: OK"));
        const QList<ServSim::ReceivedFile> received = sim.model().ReceivedFiles();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].data, data);
        QCOMPARE(received[0].comment, QString("после нагрузки"));
    }

    // A file that cannot be read is named, with the reason, before the service is called.
    void unreadableFilesAreNamed_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("path");
        QTest::newRow("upload") << QStringList{"upload", "/nonexistent/measurement.flac"} << "/nonexistent/measurement.flac";
        QTest::newRow("feedback log") << QStringList{"feedback", "текст", "--log", "/nonexistent/zorvel3.log"}
                                      << "/nonexistent/zorvel3.log";
        // A folder exists but cannot be read as a file, so a check for existence alone would not
        // pass this row.
        QTest::newRow("upload a folder") << QStringList{"upload", "/"} << "/";
    }
    void unreadableFilesAreNamed()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        const Run run = Tool(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(path + ": "), qPrintable(run.err));
        // Path, colon and blank take size + 2 characters; anything longer holds a reason. For "/"
        // the text needs at least 4.
        QVERIFY2(run.err.trimmed().size() > path.size() + 2, qPrintable(run.err));
        QVERIFY(sim.model().ReceivedFiles().isEmpty());
    }

    void serviceFailureExitsWithTheWrappersMessage()
    {
        // Scripted in this process, but met by the tool in its own process over HTTP.
        sim.ScriptHttp500("GetNews");
        const Run run = Tool({"news"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.trimmed(), QString("Нарушена связь с веб-службой (процедура GetNews)."));
    }
};

QTEST_GUILESS_MAIN(TestServiceTool)
#include "tst_servicetool.moc"
