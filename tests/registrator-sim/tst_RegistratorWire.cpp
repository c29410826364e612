// The registrator's answers on its pseudo-terminal, byte for byte.
#include "BcdClock.h"
#include "MemoryMap.h"
#include "RegistratorSim.h"
#include "SlaveLine.h"
#include "TestSupport.h"
#include <QStringDecoder>
#include <QtTest>
#include <memory>

using namespace RegSim;

namespace {
const QByteArray F0("\xF0", 1);
// Takes int because values such as 0x80 do not fit a signed char, and a braced list does not allow
// the narrowing.
QByteArray Bytes(std::initializer_list<int> list)
{
    QByteArray bytes;
    for (int b : list)
        bytes.append(char(b));
    return bytes;
}
}

class TestRegistratorWire : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }
    // Runs before each test and each data row, so written memory, the exchange log and the command
    // count never carry over. If a check fails here, QTest skips the test itself.
    void init()
    {
        sim_ = std::make_unique<RegistratorSim>();
        const QString path = sim_->Start();
        QVERIFY2(!path.isEmpty(), qPrintable(sim_->ErrorString()));
        line_ = std::make_unique<SlaveLine>(path);
        QVERIFY(line_->IsOpen());
    }
    void cleanup()
    {
        // The client's end goes first, while the simulator that owns the other end still exists.
        line_.reset();
        sim_.reset();
    }

    void readMaxTime()
    {
        // The frame is written out instead of using SetAddressFrame, so the bytes themselves are
        // fixed here. The address follows the command low byte first: 00 44 00 00 is 0x4400.
        QCOMPARE(line_->Transact(Bytes({0x80, 0x00, 0x44, 0x00, 0x00}), 1), F0);
        // The count 04 00 is 4, also low byte first. The answer 90 01 00 00 is 0x190, so 400,
        // followed by the status.
        QCOMPARE(line_->Transact(Bytes({0x81, 0x04, 0x00}), 5), Bytes({0x90, 0x01, 0x00, 0x00, 0xF0}));
        // The log keeps one entry per command, and the recorded answer includes data and status.
        const QList<Exchange> exchanges = sim_->Exchanges();
        QCOMPARE(exchanges.size(), 2);
        QCOMPARE(exchanges[0].command, Bytes({0x80, 0x00, 0x44, 0x00, 0x00}));
        QCOMPARE(exchanges[0].answer, F0);
        QCOMPARE(exchanges[1].command, Bytes({0x81, 0x04, 0x00}));
        QCOMPARE(exchanges[1].answer, Bytes({0x90, 0x01, 0x00, 0x00, 0xF0}));
        QCOMPARE(sim_->CommandCount(), 2);
    }

    // Above 0x10000 the read command counts 512-byte blocks.
    void readBlocks_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<quint16>("count");
        QTest::addColumn<int>("bytes");
        // The last column is the count times 512: 1 block gives 512 bytes, 4 give 2048 and 2 give
        // 1024.
        QTest::newRow("measurement header") << Map::DATA0 << quint16(1) << 512;
        QTest::newRow("card record") << Map::USER0 << quint16(4) << 2048;
        QTest::newRow("display picture") << quint32(0x11C00) << quint16(2) << 1024;
    }
    void readBlocks()
    {
        QFETCH(quint32, address);
        QFETCH(quint16, count);
        QFETCH(int, bytes);
        QCOMPARE(line_->Transact(SetAddressFrame(address), 1), F0);
        const QByteArray answer = line_->Transact(ReadFrame(count), bytes + 1);
        QCOMPARE(answer.size(), bytes + 1);
        QCOMPARE(answer.right(1), F0);
        // Compared with the device's own memory, so the test holds whatever the sample content is.
        QCOMPARE(answer.left(bytes), sim_->Device().Read(address, bytes));
        QVERIFY(line_->Read(1, 100).isEmpty());     // nothing more than data and status
    }

    void headerAndCardContent()
    {
        line_->Transact(SetAddressFrame(Map::DATA0), 1);
        const QByteArray header = line_->Transact(ReadFrame(1), 513);
        // The explicit length takes in the terminating zero, so a longer number starting with the
        // same digits would not pass.
        QCOMPARE(header.left(6), QByteArray("10452\0", 6));
        // A block lasts 128 ms: 2930 * 0.128 s is 375.04 s.
        QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 32), 2930u);  // 375 s
        // The next header follows the 2930 data blocks and this header's own block, hence 2931.
        QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 48), Map::DATA0 + 512 * 2931);
        QCOMPARE(BcdClock::Decode(header.mid(16, 7)), QDateTime(QDate(2024, 3, 11), QTime(7, 42, 10)));

        line_->Transact(SetAddressFrame(Map::USER0), 1);
        const QByteArray card = line_->Transact(ReadFrame(4), 2049);
        // The text field is 16 bytes, filled up with zeros. It holds the same number as the
        // measurement header above, which ties the measurement to this card.
        QCOMPARE(card.mid(1536, 16), QByteArray("10452").leftJustified(16, '\0'));
        QStringDecoder decode("windows-1251");
        // The zero padding is removed before decoding, or it would end up as characters in the
        // string and the comparison would fail.
        QCOMPARE(QString(decode(card.mid(1552, 16).replace('\0', ""))), QStringLiteral("Анна Петрова"));
    }

    void readSerialNumber()
    {
        QCOMPARE(line_->Transact(Bytes({0x80, 0x00, 0x02, 0x00, 0x00}), 1), F0);
        // 0x10 asks for 16 bytes; with the status the answer has 17.
        const QByteArray answer = line_->Transact(Bytes({0x81, 0x10, 0x00}), 17);
        QCOMPARE(answer.size(), 17);
        QCOMPARE(answer.left(8), QByteArray("Z3120417"));
        QCOMPARE(answer.right(1), F0);
    }

    void oneByteWriteToCurUser()
    {
        const Registrator& device = sim_->Device();
        // The 1023 bytes behind the target are kept to compare after the commit.
        const QByteArray around = device.Read(Map::CUR_USER + 1, 0x3FF);
        QCOMPARE(device.ReadU8(Map::CUR_USER), quint8(1));
        // A write takes four steps: set address 0, load the bytes with 0x83, set the target
        // address, and commit with 0x84. Until the commit the target is unchanged.
        QCOMPARE(line_->Transact(Bytes({0x80, 0x00, 0x00, 0x00, 0x00}), 1), F0);
        QCOMPARE(line_->Transact(Bytes({0x83, 0x00}), 1), F0);
        // 00 30 00 00 is 0x3000, the target of the commit.
        QCOMPARE(line_->Transact(Bytes({0x80, 0x00, 0x30, 0x00, 0x00}), 1), F0);
        QCOMPARE(line_->Transact(Bytes({0x84}), 1), F0);
        QCOMPARE(device.ReadU8(Map::CUR_USER), quint8(0));
        // The commit writes what was loaded, not the whole buffer.
        QCOMPARE(device.Read(Map::CUR_USER + 1, 0x3FF), around);
        QCOMPARE(device.CardCount(), 4);
    }

    // 700 bytes into a free card slot: a 512-byte piece, then 188 bytes at address + 512.
    void writeInPiecesThroughRam()
    {
        // Slots count from 0, so this is the fifth one, behind the four cards of the sample
        // device.
        const quint32 address = Map::USER0 + 4 * Map::CARD_SIZE;
        QByteArray data(700, '\0');
        // Neighbouring bytes differ (3, 10, 17 and so on), so a byte lost or shifted within a
        // piece shows up in the comparison.
        for (int i = 0; i < data.size(); ++i)
            data[i] = char((i * 7 + 3) & 0xFF);
        for (int at = 0; at < data.size(); at += 512) {
            // mid cuts the last piece short: at 512 only 188 of the 700 bytes are left.
            const QByteArray piece = data.mid(at, 512);
            // Loading starts again at address 0 for each piece, because the address was moved to
            // the flash for the previous commit.
            QCOMPARE(line_->Transact(SetAddressFrame(0), 1), F0);
            QByteArray frames;
            for (char b : piece)
                frames += WriteByteFrame(quint8(b));
            // All write frames go out in one go, and each still gets its own status byte: 512 for
            // the first piece, 188 for the second.
            QCOMPARE(line_->Transact(frames, piece.size()), QByteArray(piece.size(), char(0xF0)));
            QCOMPARE(line_->Transact(SetAddressFrame(address + quint32(at)), 1), F0);
            QCOMPARE(line_->Transact(Bytes({0x84}), 1), F0);
        }
        const Registrator& device = sim_->Device();
        QCOMPARE(device.Read(address, 700), data);
        // The rest of the slot must stay erased. If the second commit wrote 512 bytes again, what
        // the first piece left in the buffer would show up here.
        QCOMPARE(device.Read(address + 700, 2048 - 700), QByteArray(2048 - 700, char(0xFF)));
        QCOMPARE(device.CardCount(), 4);
        // Each byte written counts as a command of its own: 6 + 700 is 706.
        QCOMPARE(sim_->CommandCount(), 2 * 3 + 700);   // two addresses and a commit per piece
    }

    void setAndReadClock()
    {
        QCOMPARE(line_->Transact(SetAddressFrame(Map::RTC_REG00), 1), F0);
        // The address is set once and each write moves on to the next register, so the seven bytes
        // fill seven registers in order.
        for (int b : {0x00, 0x00, 0x00, 0x06, 0x01, 0x81, 0x00})
            QCOMPARE(line_->Transact(WriteByteFrame(quint8(b)), 1), F0);
        const QDateTime set(QDate(2000, 1, 1), QTime(0, 0));
        // The clock runs on after it is set, so up to two seconds are allowed.
        QVERIFY(sim_->Device().Clock() >= set && sim_->Device().Clock() <= set.addSecs(2));

        // The writes have moved the address on, so it is set back to the first register before
        // reading.
        QCOMPARE(line_->Transact(SetAddressFrame(Map::RTC_REG00), 1), F0);
        const QByteArray now = line_->Transact(ReadFrame(7), 8);
        // The first register holds the running seconds and is checked apart, with a margin; the
        // other six must match exactly.
        QCOMPARE(now.mid(1, 6), Bytes({0x00, 0x00, 0x06, 0x01, 0x81, 0x00}));
        QVERIFY(quint8(now[0]) <= 0x02);
    }

    void statusBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QByteArray>("answers");
        using L = QList<QByteArray>;
        // Each frame of a row is answered by exactly one status byte, so the answers column has
        // one byte per frame. Only the last frame of a row is refused; those before it prepare the
        // state.
        QTest::newRow("unknown command") << L{Bytes({0x82})} << Bytes({0xFE});
        QTest::newRow("stray byte") << L{Bytes({0x00})} << Bytes({0xFE});
        QTest::newRow("address outside the map") << L{SetAddressFrame(0x700000)} << Bytes({0xFD});
        QTest::newRow("address past the flash") << L{SetAddressFrame(0x5000000)} << Bytes({0xFD});
        // The first block ends at 0x880000 and the second would lie beyond it. The whole read is
        // refused, so not even the first block is sent.
        QTest::newRow("read past the card slots") << L{SetAddressFrame(0x87FE00), ReadFrame(2)} << Bytes({0xF0, 0xFD});
        // Below 0x10000 the count is in bytes: four from 0xFFFE would end at 0x10002.
        QTest::newRow("read past the registers") << L{SetAddressFrame(0xFFFE), ReadFrame(4)} << Bytes({0xF0, 0xFD});
        // 0xFC refuses a write to a protected place that does exist, while 0xFD refuses an address
        // or range.
        QTest::newRow("byte into the serial number") << L{SetAddressFrame(0x205), WriteByteFrame(0x41)} << Bytes({0xF0, 0xFC});
        QTest::newRow("byte into flash") << L{SetAddressFrame(Map::USER0), WriteByteFrame(0)} << Bytes({0xF0, 0xFD});
        QTest::newRow("commit with nothing loaded")
            << L{SetAddressFrame(0), SetAddressFrame(Map::CUR_USER), Bytes({0x84})} << Bytes({0xF0, 0xF0, 0xFF});
        QTest::newRow("commit over the firmware version")
            << L{SetAddressFrame(0), WriteByteFrame(1), SetAddressFrame(Map::VERSION), Bytes({0x84})}
            << Bytes({0xF0, 0xF0, 0xF0, 0xFC});
        // Two bytes are loaded, so the commit would cover 0x1FFFF and 0x20000; one byte past the
        // end is enough to refuse it.
        QTest::newRow("commit running past the pictures")
            << L{SetAddressFrame(0), WriteByteFrame(1), WriteByteFrame(2), SetAddressFrame(0x1FFFF), Bytes({0x84})}
            << Bytes({0xF0, 0xF0, 0xF0, 0xF0, 0xFD});
    }
    void statusBytes()
    {
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QByteArray, answers);
        for (int i = 0; i < frames.size(); ++i)
            QCOMPARE(line_->Transact(frames[i], 1), answers.mid(i, 1));
        // Refused reads must not send data after the status.
        QVERIFY(line_->Read(1, 100).isEmpty());
        const Registrator& device = sim_->Device();
        // The refused writes left no trace: serial number, version and current user still have
        // their first values.
        QCOMPARE(device.Read(Map::SN, 8), QByteArray("Z3120417"));
        QCOMPARE(device.ReadU16(Map::VERSION), quint16(0x0203));
        QCOMPARE(device.ReadU8(Map::CUR_USER), quint8(1));
        // The line is still in step: a good command is answered as usual.
        QCOMPARE(line_->Transact(SetAddressFrame(Map::MAX_TIME), 1), F0);
    }

    void incompleteFrameIsUnknown()
    {
        // Two of the five bytes of an address frame. The simulator has to stop waiting for the
        // rest by itself and answer 0xFE.
        QVERIFY(line_->Write(Bytes({0x80, 0x00})));
        QCOMPARE(line_->Read(1, 2000), Bytes({0xFE}));
        // A whole frame sent afterwards is read as a new command, not as the missing tail of the
        // broken one.
        QCOMPARE(line_->Transact(SetAddressFrame(Map::MAX_TIME), 1), F0);
        QCOMPARE(sim_->Exchanges().first().command, Bytes({0x80, 0x00}));
    }

    void clearAlarm()
    {
        QCOMPARE(sim_->Device().AlarmFlags(), quint8(1));
        QCOMPARE(line_->Transact(Bytes({0x85, 0x00}), 1), F0);
        QCOMPARE(sim_->Device().AlarmFlags(), quint8(0));
    }

    void headerChainAndStored()
    {
        line_->Transact(SetAddressFrame(Map::STORED), 1);
        const QByteArray stored = line_->Transact(ReadFrame(4), 5);
        const quint32 count = qFromLittleEndian<quint32>(stored.constData());
        const QList<MeasurementInfo> expected = sim_->Device().Measurements();
        QCOMPARE(count, quint32(expected.size()));
        line_->Transact(SetAddressFrame(Map::MIN_TIME), 1);
        const quint32 minTime = qFromLittleEndian<quint32>(line_->Transact(ReadFrame(4), 5).constData());

        // Walks the measurements as a client has to: each header gives its length in blocks at
        // offset 32 and the address of the next header at offset 48. The count read before ends
        // the loop, not a mark in the chain.
        quint32 address = Map::DATA0;
        int tooShort = 0, tooLong = 0, sent = 0;
        for (quint32 i = 0; i < count; ++i) {
            QCOMPARE(line_->Transact(SetAddressFrame(address), 1), F0);
            const QByteArray header = line_->Transact(ReadFrame(1), 513);
            QCOMPARE(header.size(), 513);
            const quint32 blocks = qFromLittleEndian<quint32>(header.constData() + 32);
            const quint32 next = qFromLittleEndian<quint32>(header.constData() + 48);
            QCOMPARE(address, expected[int(i)].address);
            QCOMPARE(next, address + 512 * (blocks + 1));
            // For example 2930 blocks give 375.04, rounded to 375 s.
            const int duration = qRound(blocks * 128 / 1000.0);
            // Each comparison adds 0 or 1. 400 is the maximum time that readMaxTime gets from a
            // fresh device.
            tooShort += duration < int(minTime);
            tooLong += duration > 400;
            sent += qFromLittleEndian<quint16>(header.constData() + 64) == 2;
            address = next;
        }
        // The sample data must keep a measurement below the minimum and one above the maximum.
        QVERIFY(tooShort >= 1 && tooLong >= 1);
        QCOMPARE(sent, 1);
    }

    void clearMeasurements()
    {
        // The block behind the first header, so measurement data is looked at and not just the
        // header.
        const quint32 firstData = Map::DATA0 + 512;
        QCOMPARE(line_->Transact(Bytes({0x86}), 1), F0);
        line_->Transact(SetAddressFrame(Map::STORED), 1);
        QCOMPARE(line_->Transact(ReadFrame(4), 5), Bytes({0, 0, 0, 0, 0xF0}));
        line_->Transact(SetAddressFrame(firstData), 1);
        // The clear erases the flash itself: the block reads as 0xFF, not only the stored count as
        // zero.
        QCOMPARE(line_->Transact(ReadFrame(1), 513), QByteArray(512, char(0xFF)) + F0);
        QVERIFY(sim_->Device().Measurements().isEmpty());
        QCOMPARE(sim_->Device().CardCount(), 4);    // cards stay
    }

private:
    std::unique_ptr<RegistratorSim> sim_;
    std::unique_ptr<SlaveLine> line_;
};

QTEST_MAIN(TestRegistratorWire)
#include "tst_RegistratorWire.moc"
