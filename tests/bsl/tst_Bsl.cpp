// The flash programmer as the program runs it: a separate process on the emulator's port, its
// output lines, markers and exit codes, for good and bad input and with and without the MENU
// button held.
#include "RegistratorSim.h"

#include <QProcess>
#include <QtTest>

namespace {
// The exit code starts at -1, which matches none of the codes 0 to 4 expected here, so a run that
// gave no code cannot pass as a result.
struct TResult {
    int exitCode = -1;
    QByteArray output;
};

// Blocks until the process has ended, so the emulator behind the port in args must already be
// serving and must outlive the call.
TResult RunBsl(const QStringList& args)
{
    QProcess bsl;
    // Standard output and standard error arrive as one stream, so a row compares the whole text
    // whichever channel a line was written to.
    bsl.setProcessChannelMode(QProcess::MergedChannels);
    bsl.start(BSL_PATH, args);
    TResult result;
    // waitForFinished gives false when the process never started or still runs after 30 seconds,
    // and a crash has no meaningful code. In these cases exitCode stays -1.
    if (bsl.waitForFinished(30000) && bsl.exitStatus() == QProcess::NormalExit)
        result.exitCode = bsl.exitCode();
    result.output = bsl.readAll();
    return result;
}

// Gives the path of the file, or an empty string if it cannot be written. The name is fixed, so a
// second call with the same directory replaces the first file. The QFile closes on return, which
// puts the text on disk before the programmer reads it.
QString WriteInput(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath("update.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

// The emulator serving on its pseudo-terminal, with the MENU button held or not.
std::unique_ptr<RegSim::RegistratorSim> StartSim(bool menuHeld)
{
    RegSim::Options options;
    options.menuHeld = menuHeld;
    auto sim = std::make_unique<RegSim::RegistratorSim>(options);
    // qFatal aborts the whole test program, as a QVERIFY in a function that returns a value would
    // not compile.
    if (sim->Start().isEmpty())
        qFatal("the emulator did not start: %s", qPrintable(sim->ErrorString()));
    return sim;
}

// Writes the bytes as the data lines of an update file, 16 to a line. 300 bytes make 18 full lines
// and a last one of 12, because mid() stops at the end of the array.
QByteArray HexLines(const QByteArray& bytes)
{
    QByteArray lines;
    for (int i = 0; i < bytes.size(); i += 16)
        lines += bytes.mid(i, 16).toHex(' ').toUpper() + "\r\n";
    return lines;
}
}

class TestBsl : public QObject {
    Q_OBJECT
private slots:
    void runs_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("menuHeld");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        // 300 bytes are more than one block of 256: the segment at F000 goes out as 256 bytes at
        // F000 and 44 at F100. With the two bytes at 1000 that makes three blocks.
        const QByteArray code(300, '\x5A');
        const QByteArray firmware = "@1000\r\n02 03\r\n@F000\r\n" + HexLines(code) + "q\r\n";
        QTest::newRow("written and verified")
            << firmware << true << 0
            << QByteArray("Synchronizing...\r\nErasing...\r\nProgramming...\r\nBlock 1 of 3: 1000, 2 bytes\r\n"
                          "Block 2 of 3: F000, 256 bytes\r\nBlock 3 of 3: F100, 44 bytes\r\nVerifying...\r\n"
                          "Done: 3 blocks written and verified\r\n");
        // Also the row with bare line feeds, where the others end lines with CR LF. The missing
        // word at 1000 brings only a warning, and the exit code stays 0.
        QTest::newRow("no version word")
            << QByteArray("@F000\n31 32\nq\n") << true << 0
            << QByteArray("Synchronizing...\r\nWARNING: The firmware carries no version word at 1000\r\nErasing...\r\n"
                          "Programming...\r\nBlock 1 of 1: F000, 2 bytes\r\nVerifying...\r\nDone: 1 blocks written and verified\r\n");
        // The input is the good firmware of the first row, so the button alone accounts for exit
        // code 4.
        QTest::newRow("MENU not held") << firmware << false << 4
                                       << QByteArray("Synchronizing...\r\nERROR: Synchronization failed\r\n");
        QTest::newRow("bad byte") << QByteArray("@F000\r\n31 Z2\r\nq\r\n") << true << 2
                                  << QByteArray("ERROR: Bad update file, line 2: bad byte \"Z2\"\r\n");
        // Number parsers such as QByteArray::toInt take a leading sign, so "+1" has to be refused
        // as a byte in its own right.
        QTest::newRow("signed byte") << QByteArray("@F000\r\n+1\r\nq\r\n") << true << 2
                                     << QByteArray("ERROR: Bad update file, line 2: bad byte \"+1\"\r\n");
        QTest::newRow("data before an address") << QByteArray("31 32\r\nq\r\n") << true << 2
                                                << QByteArray("ERROR: Bad update file, line 1: data before the first address\r\n");
        QTest::newRow("no end mark") << QByteArray("@F000\r\n31\r\n") << true << 2
                                     << QByteArray("ERROR: Bad update file, no end mark \"q\"\r\n");
        QTest::newRow("outside the flash") << QByteArray("@2000\r\n31\r\nq\r\n") << true << 2
                                           << QByteArray("ERROR: Bad update file, segment at 2000 of 1 bytes lies outside the flash\r\n");
        QTest::newRow("empty") << QByteArray("q\r\n") << true << 2 << QByteArray("ERROR: Bad update file, no firmware bytes\r\n");
        // Refused before the erase: the device keeps the firmware it has.
        QTest::newRow("overlapping segments")
            << QByteArray("@F000\r\n31 32 33 34\r\n@F002\r\n35\r\nq\r\n") << true << 2
            << QByteArray("ERROR: Bad update file, segments at F000 and F002 overlap\r\n");
        // The two segments at F100 are not neighbours in the file, so comparing each segment only
        // with the one before it would miss the clash.
        QTest::newRow("one address twice, out of order")
            << QByteArray("@F100\r\n31\r\n@1000\r\n02 03\r\n@F100\r\n32\r\nq\r\n") << true << 2
            << QByteArray("ERROR: Bad update file, segments at F100 and F100 overlap\r\n");
        // The two bytes at F000 end at F001, and F002 starts right after them, so touching
        // segments are no overlap. The blocks go out in file order, not by address.
        QTest::newRow("adjacent segments out of order")
            << QByteArray("@F002\r\n33\r\n@F000\r\n31 32\r\n@1000\r\n02 03\r\nq\r\n") << true << 0
            << QByteArray("Synchronizing...\r\nErasing...\r\nProgramming...\r\nBlock 1 of 3: F002, 1 bytes\r\n"
                          "Block 2 of 3: F000, 2 bytes\r\nBlock 3 of 3: 1000, 2 bytes\r\nVerifying...\r\n"
                          "Done: 3 blocks written and verified\r\n");
    }
    void runs()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, menuHeld);
        // A fresh emulator for each row, so no row sees the flash that an earlier one wrote.
        const auto sim = StartSim(menuHeld);
        QTemporaryDir dir;
        const TResult result = RunBsl({sim->SlavePath(), WriteInput(dir, input)});
        QTEST(result.exitCode, "exitCode");
        QTEST(result.output, "output");
    }

    // A device that runs a firmware still runs it after a file that cannot be written whole.
    void faultyFileLeavesTheFirmware()
    {
        const auto sim = StartSim(true);
        const QString port = sim->SlavePath();
        QTemporaryDir dir;
        // Puts a known firmware on the device first. The bytes 31 to 34 are the text "1234" that
        // is looked for at the end.
        QCOMPARE(RunBsl({port, WriteInput(dir, "@1000\r\n02 03\r\n@F000\r\n31 32 33 34\r\nq\r\n")}).exitCode, 0);
        // Four bytes from F000 reach F003, where the last segment begins, so they overlap by one
        // byte. The earlier segments are sound and differ from the flash, so writing them before
        // the whole file is checked would show below.
        const TResult result = RunBsl({port, WriteInput(dir, "@1000\r\n03 03\r\n@F000\r\n41 42 43 44\r\n@F003\r\n45\r\nq\r\n")});
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(sim->FirmwareFlash(0xF000, 4), QByteArray("1234"));
        QCOMPARE(sim->FirmwareFlash(0x1000, 2), QByteArray("\x02\x03"));
    }

    void commandLineAndPortErrors()
    {
        QTemporaryDir dir;
        const QString input = WriteInput(dir, "@F000\r\n31\r\nq\r\n");
        TResult result = RunBsl({});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.output, QByteArray("ERROR: Usage: bsl PORT UPDATEFILE\r\n"));
        // The input file is good here, so code 3 comes from the port alone. Only the start of the
        // message is compared, as the rest is left open.
        result = RunBsl({"/nonexistent/tty", input});
        QCOMPARE(result.exitCode, 3);
        QVERIFY(result.output.startsWith("ERROR: Cannot open /nonexistent/tty: "));
        // With both the port and the file missing, code 2 shows that the file is read before the
        // port is opened.
        result = RunBsl({"/nonexistent/tty", dir.filePath("missing.txt")});
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.output.startsWith("ERROR: Cannot read "));
    }
};

QTEST_MAIN(TestBsl)
#include "tst_Bsl.moc"
