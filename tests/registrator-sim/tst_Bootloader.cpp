// The emulator's bootloader: its answers to the programmer's frames, when a written firmware
// becomes the device's VERSION, and the MENU button deciding at each opening of the port which
// of the two answers on the line.
#include "BslProtocol.h"
#include "MemoryMap.h"
#include "RegistratorSim.h"
#include "SlaveLine.h"

#include <QtTest>

using namespace RegSim;

namespace {
const QByteArray Ack(1, char(Bsl::Reply::Ack));

QByteArray Erase() { return Bsl::Frame(Bsl::Command::Erase, 0, {}, 0); }
QByteArray Write(quint32 address, const QByteArray& data) { return Bsl::Frame(Bsl::Command::Write, address, data, quint16(data.size())); }
QByteArray Read(quint32 address, quint16 size) { return Bsl::Frame(Bsl::Command::Read, address, {}, size); }
QByteArray Run() { return Bsl::Frame(Bsl::Command::Run, 0, {}, 0); }
// The acknowledged answer's length: a read brings its data and their checksum.
int AnswerSize(const QByteArray& frame)
{
    // A sync is a single byte, so the length is tested before the command at offset 1 is looked
    // at. The requested size sits little-endian at offset 6: a read of 256 bytes gives 258, for
    // the acknowledgement, the data and one checksum byte.
    const bool read = frame.size() > Bsl::HeaderSize && quint8(frame[1]) == Bsl::Command::Read;
    return read ? 2 + qFromLittleEndian<quint16>(frame.constData() + 6) : 1;
}
}

class TestBootloader : public QObject {
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("reply");
        QByteArray spoiled = Write(0x4000, "ab");
        // Flipping the lowest bit of the last byte is enough to make frame and checksum disagree,
        // while the length and the command stay as they were.
        spoiled[spoiled.size() - 1] = char(spoiled.back() ^ 1);
        QTest::newRow("sync") << QByteArray(1, char(Bsl::Sync)) << Ack;
        QTest::newRow("erase") << Erase() << Ack;
        QTest::newRow("write") << Write(0xF000, "ab") << Ack;
        QTest::newRow("bad checksum") << spoiled << QByteArray(1, char(Bsl::Reply::BadChecksum));
        // Five bytes are less than the frame announces, and the loader is expected to report that
        // as a checksum error, with no reply code of its own.
        QTest::newRow("short frame") << Write(0xF000, "ab").left(5) << QByteArray(1, char(Bsl::Reply::BadChecksum));
        // Both address rows straddle an edge by one byte: 0x3FFF and 0x4000 here, 0x10FF and
        // 0x1100 in the next. A write has to fit as a whole, so one byte outside refuses it.
        QTest::newRow("below the flash") << Write(0x3FFF, "ab") << QByteArray(1, char(Bsl::Reply::BadAddress));
        QTest::newRow("across the information memory's end") << Write(0x10FF, "ab") << QByteArray(1, char(Bsl::Reply::BadAddress));
        // The second byte would land at 0x10000, which no longer fits 16 bits; an end address
        // computed in 16 bits would wrap to 0 and miss this.
        QTest::newRow("past 64 KB") << Write(0xFFFF, "ab") << QByteArray(1, char(Bsl::Reply::BadAddress));
        // One byte more than the 256 that versionAfterAVerifiedRun reads back with success.
        QTest::newRow("read too long") << Read(0xF000, 257) << QByteArray(1, char(Bsl::Reply::Unknown));
        QTest::newRow("unknown command") << Bsl::Frame(0x7E, 0, {}, 0) << QByteArray(1, char(Bsl::Reply::Unknown));
        // Erased flash reads as 0xFF. The checksum covers the two data bytes and leaves out the
        // acknowledgement before them.
        QTest::newRow("read erased") << Read(0x1000, 2) << Ack + QByteArray("\xFF\xFF", 2) + char(Bsl::Checksum("\xFF\xFF", 2));
    }
    void answers()
    {
        QFETCH(QByteArray, frame);
        Registrator device;
        Bootloader loader;
        QTEST(loader.Execute(frame, device), "reply");
    }

    void writesOnlyErasedFlash()
    {
        Registrator device;
        Bootloader loader;
        QCOMPARE(loader.Execute(Write(0xF000, "ab"), device), Ack);
        // 0xF001 already holds the 'b' of the first write. The refused byte must leave it alone,
        // which the next comparison checks, and after an erase the same place reads 0xFF again.
        QCOMPARE(loader.Execute(Write(0xF001, "c"), device), QByteArray(1, char(Bsl::Reply::NotErased)));
        QCOMPARE(loader.FlashBytes(0xF000, 2), QByteArray("ab"));
        QCOMPARE(loader.Execute(Erase(), device), Ack);
        QCOMPARE(loader.FlashBytes(0xF000, 2), QByteArray("\xFF\xFF"));
    }

    // VERSION changes only for a firmware erased, written, read back in full and started.
    void versionAfterAVerifiedRun_data()
    {
        QTest::addColumn<bool>("erase");
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<QByteArray>("versionWord");
        QTest::addColumn<int>("version");
        // The word is stored low byte first, so 02 03 reads as 0x0302. The device starts at
        // 0x0203, the same bytes swapped, so a wrong byte order would look like an unchanged
        // version and fail.
        QTest::newRow("verified") << true << true << QByteArray("\x02\x03") << 0x0302;
        // A firmware that leaves the version word erased still counts as verified, and VERSION
        // then becomes 0xABCD.
        QTest::newRow("without version word") << true << true << QByteArray() << 0xABCD;
        QTest::newRow("not read back") << true << false << QByteArray("\x02\x03") << 0x0203;
        // The writes succeed here too, because a new Bootloader starts with erased flash; what is
        // absent is the erase command itself.
        QTest::newRow("not erased") << false << true << QByteArray("\x02\x03") << 0x0203;
    }
    void versionAfterAVerifiedRun()
    {
        QFETCH(bool, erase);
        QFETCH(bool, readBack);
        QFETCH(QByteArray, versionWord);
        Registrator device;
        device.WriteU16(Map::VERSION, 0x0203);
        Bootloader loader;
        if (erase)
            QCOMPARE(loader.Execute(Erase(), device), Ack);
        if (!versionWord.isEmpty())
            QCOMPARE(loader.Execute(Write(Bsl::VersionWord, versionWord), device), Ack);
        QCOMPARE(loader.Execute(Write(0xF000, QByteArray(256, 'x')), device), Ack);
        if (readBack) {
            // Both written pieces have to be read back, so the version word is included whenever
            // the row wrote one.
            if (!versionWord.isEmpty())
                QCOMPARE(loader.Execute(Read(Bsl::VersionWord, 2), device).left(1), Ack);
            QCOMPARE(loader.Execute(Read(0xF000, 256), device).left(1), Ack);
        }
        // Run is acknowledged in the unverified rows as well, so its reply says nothing about
        // success; VERSION does.
        QCOMPARE(loader.Execute(Run(), device), Ack);
        QTEST(int(device.ReadU16(Map::VERSION)), "version");
    }

    void menuDecidesAtEachOpening()
    {
        RegistratorSim sim;
        const QString path = sim.Start();
        QVERIFY(!path.isEmpty());
        const QByteArray sync(1, char(Bsl::Sync));
        {
            // The inner scopes matter: leaving one closes the port, and the choice between
            // registrator and bootloader is made at the next opening.
            SlaveLine line(path);
            QCOMPARE(line.Transact(sync, 1), QByteArray(1, char(0xFE)));   // the registrator: unknown
        }
        sim.SetMenuHeld(true);
        {
            SlaveLine line(path);
            QCOMPARE(line.Transact(sync, 1), Ack);
            QVERIFY(sim.InBootloader());
            sim.SetMenuHeld(false);   // letting go keeps the session that began with it held
            QCOMPARE(line.Transact(Read(0xF000, 2), 4).left(1), Ack);
        }
        {
            SlaveLine line(path);
            QCOMPARE(line.Transact(sync, 1), QByteArray(1, char(0xFE)));
            QVERIFY(!sim.InBootloader());
        }
    }

    // Whether the registrator answers on the next opening without MENU, after a programming
    // session that went as far as the row says. An erase without a firmware started after it
    // leaves the device silent whatever the flash held before.
    void firmwareAnswersOnlyAfterACompleteRun_data()
    {
        QTest::addColumn<bool>("erasedAtStart");
        QTest::addColumn<QList<QByteArray>>("session");
        QTest::addColumn<bool>("answers");
        const QByteArray firmware(256, 'x');
        // The order counts, since the rows cut this list by length: mid(0, 1) is the erase alone,
        // mid(0, 2) adds the version word, and mid(0, 5) has everything except Run.
        const QList<QByteArray> complete{Erase(), Write(Bsl::VersionWord, "\x05\x03"), Write(0xF000, firmware),
                                         Read(Bsl::VersionWord, 2), Read(0xF000, 256), Run()};
        QTest::newRow("working, no session") << false << QList<QByteArray>{} << true;
        QTest::newRow("working, synced only") << false << QList<QByteArray>{QByteArray(1, char(Bsl::Sync))} << true;
        QTest::newRow("cut after the erase") << false << complete.mid(0, 1) << false;
        QTest::newRow("cut in the write") << false << complete.mid(0, 2) << false;
        QTest::newRow("cut before the run") << false << complete.mid(0, 5) << false;
        QTest::newRow("complete") << false << complete << true;
        QTest::newRow("erased from the start") << true << QList<QByteArray>{} << false;
        // Run gets its acknowledgement even on an empty device, yet the device stays silent at the
        // next opening.
        QTest::newRow("erased, run without a firmware") << true << QList<QByteArray>{Run()} << false;
        QTest::newRow("erased, then complete") << true << complete << true;
    }
    void firmwareAnswersOnlyAfterACompleteRun()
    {
        QFETCH(bool, erasedAtStart);
        QFETCH(QList<QByteArray>, session);
        QFETCH(bool, answers);
        RegistratorSim sim;
        sim.Device().SetFirmwareErased(erasedAtStart);
        const QString path = sim.Start();
        QVERIFY(!path.isEmpty());
        // Set before the line is opened, because that is when the button is looked at. In rows
        // with an empty session the port is still opened and closed once.
        sim.SetMenuHeld(true);
        {
            SlaveLine line(path);
            // AnswerSize makes each Transact take the whole answer, so no leftover data bytes are
            // mistaken for the next frame's acknowledgement.
            for (const QByteArray& frame : session)
                QCOMPARE(line.Transact(frame, AnswerSize(frame)).left(1), Ack);
        }
        sim.SetMenuHeld(false);
        SlaveLine line(path);
        // Expected silence has to be waited out in full, so it gets 300 ms, while an expected
        // answer may take up to 3 seconds.
        const QByteArray answer = line.Transact(SetAddressFrame(Map::VERSION), 1, answers ? 3000 : 300);
        QCOMPARE(answer, answers ? QByteArray("\xF0", 1) : QByteArray());
        // Six frames mean the complete session, so the registrator must now report the version
        // word just programmed: 05 03, then the status byte 0xF0.
        if (answers && session.size() == 6)
            QCOMPARE(line.Transact(ReadFrame(2), 3), QByteArray("\x05\x03\xF0", 3));
    }
};

QTEST_MAIN(TestBootloader)
#include "tst_Bootloader.moc"
