// The firmware run: the programmer as a real process, its output read line by line with its
// markers, the port closed before and opened after, the private update file; then the real bsl
// against the emulator's bootloader over a pseudo-terminal.
#include "../device/SimPort.h"
#include "Clock.h"
#include "KeptRelease.h"
#include "MemoryImageDevice.h"
#include "TestSupport.h"

#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"
#include "uMapVariable.h"

#include <QtTest>

namespace {
const QString Firmware = "[FIRMWARE]\r\nVERSION=3.2\r\n@1000\r\n02 03\r\n@F000\r\n31 32 33 34\r\nq\r\n";

// A programmer that records its arguments, its input and its folder's mode beside itself,
// then prints what it is given and ends with the given code.
QString WriteProgrammer(const QTemporaryDir& dir, const QByteArray& output, const QString& ending)
{
    QFile out(dir.filePath("out"));
    if (!out.open(QIODevice::WriteOnly) || out.write(output) != output.size())
        return {};
    out.close();
    const QString path = dir.filePath("programmer");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n"
                 "here=$(dirname \"$0\")\n"
                 "printf '%s\\n' \"$#\" \"$1\" > \"$here/args\"\n"
                 "cp \"$2\" \"$here/input\"\n"
                 "stat -c %a \"$(dirname \"$2\")\" > \"$here/mode\"\n"
                 "echo \"$2\" > \"$here/file\"\n"
                 "cat \"$here/out\"\n");
    script.write(ending.toUtf8() + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString Read(const QTemporaryDir& dir, const QString& name)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The processes whose parent this test is, by name.
QStringList ChildProcesses()
{
    QStringList children;
    const QString parent = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks and brackets, the rest follows the last ')'.
        const QString text = QString::fromLocal8Bit(stat.readAll());
        const int end = int(text.lastIndexOf(')'));
        if (text.mid(end + 2).section(' ', 1, 1) == parent)
            children << text.mid(text.indexOf('(') + 1, end - text.indexOf('(') - 1);
    }
    return children;
}

struct TRun {
    QStringList events;
    QString error;
    int result = -1;
};

TRun Program(TIniImager& imager)
{
    TRun run;
    imager.OnFirmwareStart = [&](TIniImager*) { run.events << "start"; };
    imager.OnProgramming = [&](TIniImager*) { run.events << "programming"; };
    imager.OnProgrammerLine = [&](TIniImager*, const QString& text, int kind) { run.events << QString("%1:%2").arg(kind).arg(text); };
    imager.OnFirmwareDone = [&](TIniImager*, int result) { run.events << QString("done %1").arg(result); };
    try {
        run.result = imager.ProgramFirmware();
    } catch (const EException& e) {
        run.error = e.Message();
    }
    return run;
}
}

class TestIniImagerFirmware : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(0.01); }
    void cleanup() { TIniImager::SetProgrammerPath(QString()); }

    void programmerOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << QByteArray("Synchronizing...\r\nProgramming...\r\nBlock 1 of 2\r\n") << "exit 0"
                                 << "start|0:Synchronizing...|programming|0:Programming...|0:Block 1 of 2|done 0" << "";
        QTest::newRow("LF-only lines keep their last character") << QByteArray("Line one\nLine two\n") << "exit 0"
                                                                 << "start|0:Line one|0:Line two|done 0" << "";
        QTest::newRow("CR-only lines") << QByteArray("a\rb\r") << "exit 0" << "start|0:a|0:b|done 0" << "";
        QTest::newRow("last line without a break") << QByteArray("Done") << "exit 0" << "start|0:Done|done 0" << "";
        QTest::newRow("marker in any case, blanks") << QByteArray("  PROGRAMMING...  \r\n") << "exit 0"
                                                    << "start|programming|0:PROGRAMMING...|done 0" << "";
        QTest::newRow("warning") << QByteArray("WARNING:  low battery \r\n") << "exit 0" << "start|1:low battery|done 0" << "";
        QTest::newRow("warning after a prefix") << QByteArray("bsl: WARNING: retry\r\n") << "exit 0" << "start|1:retry|done 0" << "";
        QTest::newRow("synchronization error") << QByteArray("Synchronizing...\r\nERROR: Synchronization failed\r\nnever read\r\n")
                                               << "exit 4" << "start|0:Synchronizing...|done 1" << "BSL: Synchronization failed";
        QTest::newRow("error, LF only") << QByteArray("ERROR: Verify failed at F000\n") << "exit 5" << "start|done 1"
                                        << "BSL: Verify failed at F000";
        QTest::newRow("exit code without an error line") << QByteArray("Done\r\n") << "exit 5" << "start|0:Done|done 5" << "";
        QTest::newRow("killed") << QByteArray("Erasing...\r\n") << "kill -9 $$" << "start|0:Erasing...|done 1" << "";
        QTest::newRow("cannot start") << QByteArray() << "#" << "start|done 1" << "";
    }
    void programmerOutput()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, ending);
        QTemporaryDir dir;
        const QString programmer = WriteProgrammer(dir, output, ending);
        QVERIFY(!programmer.isEmpty());
        if (QByteArray(QTest::currentDataTag()) == "cannot start") {
            QFile script(programmer);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/nonexistent/interpreter\n");
        }
        TIniImager::SetProgrammerPath(programmer);

        TMemoryImageDevice device;
        device.SetWord(Dev::VERSION, 0x0302);   // as a run that ends well leaves it
        TIniImager imager(&device);
        imager.Parse(Firmware);
        const TRun run = Program(imager);
        QTEST(run.events.join('|'), "events");
        QTEST(run.error, "error");
        QCOMPARE(device.Operations, QStringList({"close", "close", "open"}));
        if (QByteArray(QTest::currentDataTag()) == "cannot start")
            return;
        // Port and file as two arguments; the input in a private folder, gone afterwards.
        QCOMPARE(Read(dir, "args"), "2\n" + device.Port + "\n");
        QCOMPARE(Read(dir, "input"), QString("@1000\r\n02 03\r\n@F000\r\n31 32 33 34\r\nq\r\n"));
        QCOMPARE(Read(dir, "mode"), QString("700\n"));
        const QString file = Read(dir, "file").trimmed();
        QVERIFY(!file.isEmpty());
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(QFileInfo(file).path()));
    }

    void missingProgrammerLeavesThePortAlone()
    {
        TIniImager::SetProgrammerPath("/nonexistent/bsl");
        TMemoryImageDevice device;
        TIniImager imager(&device);
        imager.Parse(Firmware);
        const TRun run = Program(imager);
        QVERIFY(run.error.contains("/nonexistent/bsl"));
        QVERIFY(run.events.isEmpty());
        QVERIFY(device.Operations.isEmpty());
    }

    // Between image blocks and programmer lines the imager runs the wait its caller gave, and
    // no events of its own: something posted before the run is still waiting after it, so that
    // nothing the caller holds back (a port removal) can run under the update.
    void runsOnlyTheCallersWait_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QStringList>("work");   // the run's blocks or lines, in order
        QTest::newRow("image blocks") << "[IMAGE]\r\nVERSION=1.1\r\n$3400,2=0101\r\n$10000,3=AABBCC\r\n[FIRMWARE]\r\n"
                                      << QStringList{"block 10000", "block 3400"};   // the version word last
        QTest::newRow("programmer lines") << Firmware << QStringList{"line Synchronizing...", "line Programming..."};
    }
    void runsOnlyTheCallersWait()
    {
        QFETCH(QString, release);
        QFETCH(QStringList, work);
        QTemporaryDir dir;
        TIniImager::SetProgrammerPath(WriteProgrammer(dir, "Synchronizing...\r\nProgramming...\r\n", "exit 0"));
        TMemoryImageDevice device;
        device.SetWord(Dev::VERSION, 0x0302);   // as a run that ends well leaves it
        TIniImager imager(&device, TIniImager::TDeviceState::FirmwareSilent);
        imager.Parse(release);
        QStringList events;
        imager.OnImageBlock = [&](TIniImager*, int, int, quint32 address) { events << "block " + QString::number(address, 16); };
        imager.OnProgrammerLine = [&](TIniImager*, const QString& text, int) { events << "line " + text; };
        imager.OnIdle = [&] { events << "idle"; };
        bool posted = false;
        QTimer::singleShot(0, this, [&] { posted = true; });
        if (imager.FirmwareLines.isEmpty())
            imager.WriteImage();
        else
            QCOMPARE(imager.ProgramFirmware(), 0);
        QVERIFY(!posted);
        QStringList done;
        for (int i = 0; i < events.size(); ++i) {
            if (events[i] == "idle")
                continue;
            done << events[i];
            QVERIFY2(events.value(i + 1) == "idle", qPrintable(events.join('|')));
        }
        QCOMPARE(done, work);
        QCoreApplication::processEvents();
        QVERIFY(posted);
    }

    // The program ends (its window closed) while the programmer runs: the caller's wait notes
    // it, and the run stops at its next look instead of waiting for the programmer.
    void programEndsDuringTheRun()
    {
        QTemporaryDir dir;
        TIniImager::SetProgrammerPath(WriteProgrammer(dir, "first\r\n", "exec sleep 30"));
        TMemoryImageDevice device;
        device.SetWord(Dev::VERSION, 0x0302);
        TIniImager imager(&device);
        imager.Parse(Firmware);
        bool lineSeen = false;
        imager.OnIdle = [&] {
            if (lineSeen)
                Clock::EndWaits();
        };
        imager.OnProgrammerLine = [&](TIniImager*, const QString&, int) { lineSeen = true; };
        QString error;
        try {
            imager.ProgramFirmware();
        } catch (const EException& e) {
            error = e.Message();
        }
        Clock::EndWaits(false);
        QVERIFY(lineSeen);
        QCOMPARE(error, QString("BSL: прервано, программа завершается."));
        QCOMPARE(device.Operations, QStringList({"close", "close", "open"}));
    }

    // A programmer that hangs is stopped at the run's limit (ten minutes, a second here) and not
    // waited for: the run fails, the device gets its port back, and the kept release stays for a
    // recovery.
    void programmerPastItsLimit()
    {
        QTemporaryDir dir, data;
        TIniImager::SetProgrammerPath(WriteProgrammer(dir, QByteArray(), "exec sleep 60"));
        TMemoryImageDevice device;
        device.SetWord(Dev::VERSION, 0x0302);
        TIniImager imager(&device);
        imager.Parse(Firmware);
        TKeptRelease kept(data.path() + "/", "Z3120417");
        kept.Keep({"Z3120417", 0x0203, 0x0302, QDateTime::currentDateTimeUtc()}, Firmware);
        imager.KeepRelease(&kept, "Z3120417");
        imager.ProgrammerLimitMs = 1000;
        const TRun run = Program(imager);
        QCOMPARE(run.error, QString("Программа прошивки не закончила работу за 1 с и остановлена."));
        QCOMPARE(run.events, QStringList({"start", "done 1"}));
        QCOMPARE(device.Operations, QStringList({"close", "close", "open"}));
        QVERIFY(kept.Marker());
        QCOMPARE(kept.ReleaseText(), Firmware);
        // The programmer is gone, not left running behind the program.
        QCOMPARE(ChildProcesses(), QStringList());
    }

    // The real programmer and the emulator's bootloader.
    void bslWritesTheFirmware_data()
    {
        QTest::addColumn<bool>("holdMenu");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("error");
        QTest::newRow("MENU held") << true << 0x0302 << "";
        QTest::newRow("MENU not held") << false << 0x0203 << "BSL: Synchronization failed";
    }
    void bslWritesTheFirmware()
    {
        QFETCH(bool, holdMenu);
        TIniImager::SetProgrammerPath(BSL_PATH);
        TSimPort port;
        port.Sim->WithDevice([](RegSim::Registrator& d) { d.WriteU16(Dev::VERSION, 0x0203); });
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        TIniImager imager(&device);
        imager.Parse(Firmware);
        imager.OnFirmwareStart = [&](TIniImager*) {
            QVERIFY(!device.IsOpen());
            port.Sim->SetMenuHeld(holdMenu);
        };
        QStringList lines;
        imager.OnProgramming = [&](TIniImager*) { port.Sim->SetMenuHeld(false); };
        imager.OnProgrammerLine = [&](TIniImager*, const QString& text, int) { lines << text; };
        int done = -1;
        imager.OnFirmwareDone = [&](TIniImager*, int result) {
            QVERIFY(device.IsOpen());
            done = result;
        };
        QString error;
        int result = -1;
        try {
            result = imager.ProgramFirmware();
        } catch (const EException& e) {
            error = e.Message();
        }
        QTEST(error, "error");
        QCOMPARE(done, holdMenu ? 0 : 1);
        if (holdMenu) {
            QCOMPARE(result, 0);
            QVERIFY2(lines.contains("Programming...") && lines.contains("Verifying..."), qPrintable(lines.join('|')));
            QCOMPARE(port.Sim->FirmwareFlash(0xF000, 4), QByteArray("1234"));
        }
        // The device answers as itself again, with the version of what was written.
        QVERIFY(!port.Sim->InBootloader());
        QTEST(int(TMapVariable::ReadValue(&device, Dev::VERSION, 2)), "version");
    }
};

QTEST_MAIN(TestIniImagerFirmware)
#include "tst_IniImagerFirmware.moc"
