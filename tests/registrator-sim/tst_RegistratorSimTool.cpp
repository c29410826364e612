// The registrator-sim executable: its port line, options, and the image it leaves behind.
#include "BslProtocol.h"
#include "MemoryMap.h"
#include "Registrator.h"
#include "SlaveLine.h"
#include "TestSupport.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace RegSim;

namespace {
// The length is given so that the array holds just this one byte; it closes each successful answer
// in these tests.
const QByteArray F0("\xF0", 1);

// Starts the tool and returns the port it printed first.
QString StartTool(QProcess& tool, const QStringList& arguments)
{
    tool.start(QStringLiteral(REGISTRATOR_SIM_EXE), arguments);
    if (!tool.waitForStarted(TestSupport::BailOutMs))
        return {};
    // canReadLine waits for the whole line, as output may come in parts. The loop also ends when a
    // wait times out or the tool exits, and readLine then returns whatever has arrived. The limit
    // holds for each wait, not for their sum.
    while (!tool.canReadLine() && tool.waitForReadyRead(TestSupport::BailOutMs)) {
    }
    return QString::fromLocal8Bit(tool.readLine()).trimmed();
}
}

// Each test runs its own process, so memory and command counts start afresh. When a check fails
// the function returns early, and the QProcess destructor kills the tool that is still running.
class TestRegistratorSimTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void servesAndSavesOnTerminate()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("run.img"));
        QProcess tool;
        const QString port = StartTool(tool, {QStringLiteral("--save"), image});
        QVERIFY2(port.startsWith(QStringLiteral("/dev/pts/")), qPrintable(port));
        {
            SlaveLine line(port);
            QVERIFY(line.IsOpen());
            QCOMPARE(line.Transact(SetAddressFrame(Map::SN), 1), F0);
            // 16 data bytes and the status byte make 17; only the first 8 are compared.
            QCOMPARE(line.Transact(ReadFrame(16), 17).left(8), QByteArray("Z3120417"));
            QCOMPARE(line.Transact(QByteArray("\x86", 1), 1), F0);
        }
        tool.terminate();
        QVERIFY(tool.waitForFinished(10000));
        // On Unix terminate sends SIGTERM, which by default would kill the process and be reported
        // as a crash. A normal exit with code 0 shows that the tool catches it and ends by itself,
        // which gives it the chance to save.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);

        Registrator saved;
        QString error;
        QVERIFY2(saved.Load(image, &error), qPrintable(error));
        QCOMPARE(saved.Read(Map::SN, 8), QByteArray("Z3120417"));
        QCOMPARE(saved.ReadU32(Map::STORED), 0u);   // the clear reached the image
        QCOMPARE(saved.CardCount(), 4);
    }

    void loadsAnImageWithFaults()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("exact.img"));
        // The image is made in this process, without the tool. 555 differs from the 400 a fresh
        // device holds, so reading it back proves that the image was loaded.
        Registrator exact;
        exact.WriteU32(Map::MAX_TIME, 555);
        QVERIFY(exact.Save(image));

        QProcess tool;
        // Commands are counted from 1: the third is answered with 0xFA, and from the fifth on
        // there is no answer. The five Transact calls below depend on this count, so one more
        // command among them would shift both faults.
        const QString port = StartTool(tool, {QStringLiteral("--load"), image, QStringLiteral("--status-at"),
                                              QStringLiteral("3:0xFA"), QStringLiteral("--latency-us"),
                                              QStringLiteral("1000"), QStringLiteral("--no-answer-from"),
                                              QStringLiteral("5")});
        QVERIFY(!port.isEmpty());
        SlaveLine line(port);
        QCOMPARE(line.Transact(SetAddressFrame(Map::MAX_TIME), 1), F0);
        // 555 is 0x22B, sent low byte first as 2B 02 00 00 before the status.
        QCOMPARE(line.Transact(ReadFrame(4), 5), QByteArray("\x2B\x02\x00\x00\xF0", 5));
        QCOMPARE(line.Transact(SetAddressFrame(Map::MAX_TIME), 1), QByteArray("\xFA", 1));
        // The fourth command is answered normally: the set status applies to one command, not to
        // those after it.
        QCOMPARE(line.Transact(SetAddressFrame(Map::MAX_TIME), 1), F0);
        QVERIFY(line.Transact(SetAddressFrame(Map::MAX_TIME), 1, 300).isEmpty());
        // Here the client still has the port open, and the tool must end all the same.
        tool.terminate();
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
    }

    // The device without firmware answers nothing on its command line, and its image keeps it so.
    void erasedFirmwareIsSilentAndSaved()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("erased.img"));
        QProcess tool;
        const QString port = StartTool(tool, {QStringLiteral("--erased-firmware"), QStringLiteral("--save"), image});
        QVERIFY(!port.isEmpty());
        {
            SlaveLine line(port);
            QVERIFY(line.Transact(SetAddressFrame(Map::SN), 1, 300).isEmpty());
        }
        tool.terminate();
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);

        Registrator saved;
        QString error;
        QVERIFY2(saved.Load(image, &error), qPrintable(error));
        QVERIFY(saved.FirmwareErased());
        QCOMPARE(saved.Read(Map::SN, 8), QByteArray("Z3120417"));   // the memory is all still there
        // Execute is called directly, without a port, so the silence comes from the loaded device
        // state and not from the tool's line handling.
        QVERIFY(saved.Execute(SetAddressFrame(Map::SN)).isEmpty());
    }

    // A programming run cut at its second frame, the erase: by the cable or by the programmer.
    void cutsAProgrammingRun_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("hungUp");
        // QTest stores the string literal as a QString, which is why the column has that type.
        QTest::newRow("cable") << "--boot-hangup-at" << true;
        QTest::newRow("programmer") << "--boot-silent-at" << false;
    }
    void cutsAProgrammingRun()
    {
        QFETCH(QString, option);
        QFETCH(bool, hungUp);
        QProcess tool;
        // The sync byte counts as frame 1 and the erase as frame 2, so the sync must still be
        // acknowledged.
        const QString port = StartTool(tool, {QStringLiteral("--menu-held"), option, QStringLiteral("2")});
        QVERIFY(!port.isEmpty());
        {
            SlaveLine line(port);
            QCOMPARE(line.Transact(QByteArray(1, char(Bsl::Sync)), 1), QByteArray(1, char(Bsl::Reply::Ack)));
            QVERIFY(line.Transact(Bsl::Frame(Bsl::Command::Erase, 0, {}, 0), 1, 500).isEmpty());
            // No answer comes in either case; only the state of the line tells a pulled cable from
            // a programmer that fell silent.
            QCOMPARE(line.HungUp(), hungUp);
        }
        tool.terminate();
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // Code 2 stands for arguments that cannot be used: here the part before the colon is
        // missing, and in the next row 0x1F0 is 496, more than a byte holds.
        QTest::newRow("status without command") << QStringList{"--status-at", "0xFD"} << 2;
        QTest::newRow("status byte too large") << QStringList{"--status-at", "2:0x1F0"} << 2;
        QTest::newRow("negative latency") << QStringList{"--latency-us", "-5"} << 2;
        // The arguments are well formed and only the loading fails, hence 1 and not 2.
        QTest::newRow("missing image") << QStringList{"--load", "/nonexistent/x.img"} << 1;
        QTest::newRow("boot hang-up frame no number") << QStringList{"--boot-hangup-at", "erase"} << 2;
        QTest::newRow("boot silence frame negative") << QStringList{"--boot-silent-at", "-1"} << 2;
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess tool;
        tool.start(QStringLiteral(REGISTRATOR_SIM_EXE), arguments);
        // A tool that accepted the arguments would go on serving, and this wait would run out.
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), exitCode);
        // Callers take the first output line for the port, so a refusal must not print anything
        // there.
        QVERIFY(tool.readAllStandardOutput().isEmpty());
    }
};

QTEST_MAIN(TestRegistratorSimTool)
#include "tst_RegistratorSimTool.moc"
