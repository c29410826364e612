// The emulator's injected faults and line timing, seen from the program's end of the line.
#include "BcdClock.h"
#include "MemoryMap.h"
#include "RegistratorSim.h"
#include "SlaveLine.h"
#include "TestSupport.h"
#include <QElapsedTimer>
#include <QLockFile>
#include <QSerialPort>
#include <QtTest>

using namespace RegSim;

namespace {
const QByteArray F0("\xF0", 1);

bool WaitFor(const std::function<bool()>& done, int timeoutMs = TestSupport::BailOutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QTest::qSleep(5);
    return done();
}
}

Q_DECLARE_METATYPE(RegSim::Cut)

class TestRegistratorFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void noAnswerFromCommand()
    {
        Options options;
        options.noAnswerFromCommand = 3;
        RegistratorSim sim(options);
        SlaveLine line(sim.Start());
        QCOMPARE(line.Transact(SetAddressFrame(Map::CUR_USER + 1), 1), F0);
        QCOMPARE(line.Transact(WriteByteFrame(0x02), 1), F0);
        QVERIFY(line.Transact(WriteByteFrame(0x03), 1, 300).isEmpty());
        QVERIFY(line.Transact(SetAddressFrame(Map::MAX_TIME), 1, 300).isEmpty());
        QVERIFY(WaitFor([&] { return sim.CommandCount() == 4; }));
        QCOMPARE(sim.Device().ReadU8(Map::CUR_USER + 1), quint8(0x02));
        QCOMPARE(sim.Device().ReadU8(Map::CUR_USER + 2), quint8(0x00));  // the dead command did nothing
        const QList<Exchange> exchanges = sim.Exchanges();
        QCOMPARE(exchanges.size(), 4);
        QCOMPARE(exchanges[2].command, WriteByteFrame(0x03));
        QVERIFY(exchanges[2].answer.isEmpty());
    }

    void statusAtCommand_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("status");
        QTest::newRow("set address refused") << 1 << 0xFD;
        QTest::newRow("read failed, no data") << 2 << 0xFA;
        QTest::newRow("byte outside the table") << 2 << 0xF5;
    }
    void statusAtCommand()
    {
        QFETCH(int, command);
        QFETCH(int, status);
        Options options;
        options.statusAtCommand = command;
        options.statusByte = quint8(status);
        RegistratorSim sim(options);
        SlaveLine line(sim.Start());
        const QByteArray faulty(1, char(status));
        QCOMPARE(line.Transact(SetAddressFrame(Map::MAX_TIME), 1), command == 1 ? faulty : F0);
        // A refused address leaves the one selected before: the start of RAM.
        const QByteArray data = command == 1 ? sim.Device().Read(Map::RAM, 4) : QByteArray("\x90\x01\x00\x00", 4);
        QCOMPARE(line.Transact(ReadFrame(4), command == 2 ? 1 : 5, 300), command == 2 ? faulty : data + F0);
        QVERIFY(line.Read(1, 100).isEmpty());
        // Only that one command is spoiled.
        QCOMPARE(line.Transact(SetAddressFrame(Map::MAX_TIME), 1), F0);
        QCOMPARE(line.Transact(ReadFrame(4), 5), QByteArray("\x90\x01\x00\x00\xF0", 5));
        QCOMPARE(sim.Exchanges()[command - 1].answer, faulty);
    }

    void hangUpAfterBytes()
    {
        Options options;
        options.hangUpAfterBytes = 3;
        RegistratorSim sim(options);
        SlaveLine line(sim.Start());
        QCOMPARE(line.Transact(SetAddressFrame(Map::MAX_TIME), 1), F0);
        QCOMPARE(line.Transact(ReadFrame(4), 5, 1000), QByteArray("\x90\x01", 2));
        QVERIFY(line.HungUp() || (line.Read(1, 1000).isEmpty() && line.HungUp()));
        QVERIFY(WaitFor([&] { return !sim.IsServing(); }));
        QCOMPARE(sim.BytesSent(), 3);
        QCOMPARE(sim.Exchanges().last().answer, QByteArray("\x90\x01", 2));
    }

    // The second commit is not carried out: the line is hung up in its place, the first write
    // stays, and the bytes loaded for the second never reach the memory.
    void hangUpAtCommit()
    {
        Options options;
        options.hangUpAtCommit = 2;
        RegistratorSim sim(options);
        SlaveLine line(sim.Start());
        for (const char byte : {'\x11', '\x22'}) {
            QCOMPARE(line.Transact(SetAddressFrame(Map::RAM), 1), F0);
            QCOMPARE(line.Transact(WriteByteFrame(quint8(byte)), 1), F0);
            QCOMPARE(line.Transact(SetAddressFrame(Map::CUR_USER + (byte == '\x11' ? 0 : 1)), 1), F0);
            line.Write(QByteArray("\x84", 1));
            if (byte == '\x11')
                QCOMPARE(line.Read(1), F0);
        }
        QVERIFY(line.Read(1, 1000).isEmpty());
        QVERIFY(line.HungUp());
        QVERIFY(WaitFor([&] { return !sim.IsServing(); }));
        QCOMPARE(sim.Device().ReadU8(Map::CUR_USER), quint8(0x11));
        QCOMPARE(sim.Device().ReadU8(Map::CUR_USER + 1), quint8(0x00));
    }

    // A cut placed by what goes over the wire: the n-th command of a code at an address. The
    // line carries a read and two byte writes, each committed to its own address.
    void cutAtAnExchange_data()
    {
        QTest::addColumn<Cut>("cut");
        QTest::addColumn<QByteArray>("received");   // everything the program gets before the line goes
        QTest::addColumn<int>("first");             // the two committed bytes afterwards
        QTest::addColumn<int>("second");
        // CUR_USER holds 1 as seeded, the byte after it 0.
        const QByteArray read = QByteArray("\x90\x01\x00\x00", 4) + F0;
        const QByteArray firstWrite = F0 + F0 + F0 + F0;
        QTest::newRow("the read, cut in the middle of its answer")
            << Cut{1, 0x81, Map::MAX_TIME, Map::MAX_TIME, true} << F0 + read.left(2) << 1 << 0;
        QTest::newRow("the selection of the first write's address")
            << Cut{1, 0x80, Map::CUR_USER, Map::CUR_USER} << F0 + read + F0 + F0 << 1 << 0;
        QTest::newRow("the second commit at its address")
            << Cut{1, 0x84, Map::CUR_USER + 1, Map::CUR_USER + 1} << F0 + read + firstWrite + F0 + F0 + F0 << 0x11 << 0;
        QTest::newRow("the second commit of any address")
            << Cut{2, 0x84} << F0 + read + firstWrite + F0 + F0 + F0 << 0x11 << 0;
        QTest::newRow("the second commit carried out, its status lost")
            << Cut{2, 0x84, 0, 0xFFFFFFFF, true} << F0 + read + firstWrite + F0 + F0 + F0 << 0x11 << 0x22;
        QTest::newRow("a command at an address never used")
            << Cut{1, 0x84, Map::USER0, Map::USER0} << F0 + read + firstWrite + firstWrite << 0x11 << 0x22;
    }
    void cutAtAnExchange()
    {
        QFETCH(Cut, cut);
        QFETCH(QByteArray, received);
        QFETCH(int, first);
        QFETCH(int, second);
        // Every answer of the line, when nothing is cut.
        const int kLine = 14;
        struct Step { QByteArray frame; int answer; };
        QList<Step> steps{{SetAddressFrame(Map::MAX_TIME), 1}, {ReadFrame(4), 5}};
        for (const quint8 byte : {0x11, 0x22}) {
            steps << Step{SetAddressFrame(Map::RAM), 1} << Step{WriteByteFrame(byte), 1}
                  << Step{SetAddressFrame(Map::CUR_USER + (byte == 0x11 ? 0 : 1)), 1} << Step{QByteArray("\x84", 1), 1};
        }
        Options options;
        options.cut = cut;
        RegistratorSim sim(options);
        const auto runLine = [&] {
            SlaveLine line(sim.Start());
            QByteArray got;
            for (const Step& step : steps) {
                if (line.HungUp())
                    break;
                line.Write(step.frame);
                got += line.Read(step.answer, 500);
            }
            return got;
        };
        QCOMPARE(runLine(), received);
        QVERIFY(WaitFor([&] { return !sim.IsServing() || received.size() == kLine; }));
        QCOMPARE(sim.Device().ReadU8(Map::CUR_USER), quint8(first));
        QCOMPARE(sim.Device().ReadU8(Map::CUR_USER + 1), quint8(second));
        // Plugged in again, the same exchanges are served in full: the cut happens once.
        sim.Stop();
        QCOMPARE(runLine().size(), kLine);
        QCOMPARE(sim.Device().ReadU8(Map::CUR_USER + 1), quint8(0x22));
    }

    void hangUpNow()
    {
        RegistratorSim sim;
        SlaveLine line(sim.Start());
        QCOMPARE(line.Transact(SetAddressFrame(Map::MAX_TIME), 1), F0);
        sim.HangUp();
        QVERIFY(!sim.IsServing());
        line.Write(ReadFrame(4));
        QVERIFY(line.Read(5, 1000).isEmpty());
        QVERIFY(line.HungUp());
        // A new line can be served afterwards, as when the cable is plugged in again.
        SlaveLine again(sim.Start());
        QCOMPARE(again.Transact(SetAddressFrame(Map::MAX_TIME), 1), F0);
        QCOMPARE(sim.CommandCount(), 1);
        QCOMPARE(sim.Exchanges().size(), 1);
    }

    // The program closes its port after it saw the hang-up, and its lock file goes only after
    // that. A line opened meanwhile must not get the hung-up line's number, or its opener finds
    // the lock of a process that is still running and cannot use the port.
    void hungUpNumberStaysTaken()
    {
        RegistratorSim first;
        const QString firstPath = first.Start();
        QSerialPort program(firstPath);
        QVERIFY2(program.open(QIODevice::ReadWrite), qPrintable(program.errorString()));
        const QString lockName = "LCK.." + firstPath.mid(int(qstrlen("/dev/"))).replace('/', '_');
        QString lockPath;
        for (const char* folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                                   "/var/tmp", "/var/lock/lockdev", "/run/lock"})
            if (lockPath.isEmpty() && QFile::exists(QString("%1/%2").arg(folder, lockName)))
                lockPath = QString("%1/%2").arg(folder, lockName);
        QVERIFY2(!lockPath.isEmpty(), qPrintable("no lock file " + lockName));
        first.HangUp();
        program.close();
        // The lock as another test process, still closing its port, holds it.
        QLockFile closing(lockPath);
        QVERIFY(closing.tryLock(0));

        RegistratorSim second;
        const QString secondPath = second.Start();
        QVERIFY(secondPath != firstPath);
        QSerialPort next(secondPath);
        QVERIFY2(next.open(QIODevice::ReadWrite), qPrintable(next.errorString()));
    }

    void badClockHeader()
    {
        Options options;
        options.badClockHeader = true;
        RegistratorSim sim(options);
        SlaveLine line(sim.Start());
        const QList<MeasurementInfo> list = sim.Device().Measurements();
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(line.Transact(SetAddressFrame(list[i].address), 1), F0);
            const QByteArray header = line.Transact(ReadFrame(1), 513);
            QCOMPARE(BcdClock::Decode(header.mid(16, 7)).isValid(), i != Registrator::SpoiledClockHeader);
        }
    }

    void throttleReadPace()
    {
        Options options;
        options.throttle = true;
        RegistratorSim sim(options);
        SlaveLine line(sim.Start());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(line.Transact(SetAddressFrame(Map::DATA0), 1), F0);
        const QByteArray data = line.Transact(ReadFrame(23), 23 * 512 + 1);   // 11777 bytes
        QCOMPARE(data.size(), 23 * 512 + 1);
        QVERIFY2(timer.elapsed() >= 900, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(data.left(512), sim.Device().Read(Map::DATA0, 512));
    }

    // 11520 bytes of commands take a second to arrive; their answers alone take only half.
    void throttleWritePace()
    {
        Options options;
        options.throttle = true;
        RegistratorSim sim(options);
        SlaveLine line(sim.Start());
        QByteArray frames;
        for (int i = 0; i < 576; ++i)
            frames += QByteArray("\x85\x00", 2);
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < 10; ++round)
            QCOMPARE(line.Transact(frames, 576), QByteArray(576, char(0xF0)));
        QVERIFY2(timer.elapsed() >= 900, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(sim.CommandCount(), 5760);
    }

    void turnaroundLatency()
    {
        Options options;
        options.turnaroundUs = 20000;
        RegistratorSim sim(options);
        SlaveLine line(sim.Start());
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 20; ++i)
            QCOMPARE(line.Transact(SetAddressFrame(Map::MAX_TIME), 1), F0);
        QVERIFY2(timer.elapsed() >= 380, qPrintable(QString::number(timer.elapsed())));
    }

    void stopEndsAPacedAnswer()
    {
        Options options;
        options.throttle = true;
        RegistratorSim sim(options);
        SlaveLine line(sim.Start());
        QCOMPARE(line.Transact(SetAddressFrame(Map::DATA0), 1), F0);
        line.Write(ReadFrame(2000));    // a megabyte: a minute and a half at line speed
        QTest::qSleep(50);
        QElapsedTimer timer;
        timer.start();
        sim.Stop();
        // The answer would take a minute and a half to go out; a stop that waited for it would
        // take that long whatever the machine's load.
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!sim.IsServing());
    }
};

QTEST_MAIN(TestRegistratorFaults)
#include "tst_RegistratorFaults.moc"
