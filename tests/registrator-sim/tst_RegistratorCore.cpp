// The registrator's memory, clock, seeded content and image file, without the line.
#include "BcdClock.h"
#include "EcgWaveform.h"
#include "MemoryMap.h"
#include "Registrator.h"
#include "TestSupport.h"
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using namespace RegSim;

namespace {
// The extremes start swapped at the ends of the 12-bit range, so the first sample replaces both.
struct ChannelStats {
    int min = 4095, max = 0;
    double clippedHigh = 0, clippedLow = 0;     // fractions of the frames
};

// Samples alternate between the two channels, so channel is 0 or 1 and a frame is one pair. At
// least one frame is needed: with none the fractions would be 0/0.
ChannelStats Stats(const QVector<quint16>& samples, int channel)
{
    ChannelStats s;
    const int frames = int(samples.size() / 2);
    int high = 0, low = 0;
    for (int f = 0; f < frames; ++f) {
        const int v = samples[2 * f + channel];
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        // The comparison adds 1 or 0. Values from 4081 up count as clipped high, values from 15
        // down as clipped low.
        high += v > 4080;
        low += v < 16;
    }
    s.clippedHigh = double(high) / frames;
    s.clippedLow = double(low) / frames;
    return s;
}

// Beats a minute on channel 1: rising crossings of a level well above the baseline, at most
// one per 300 ms (1000 frames a second).
double HeartRate(const QVector<quint16>& samples)
{
    const int frames = int(samples.size() / 2);
    QVector<quint16> ch1(frames);
    for (int f = 0; f < frames; ++f)
        ch1[f] = samples[2 * f];
    // nth_element reorders what it works on, and the crossings below need the samples in time
    // order, so the median is taken from a copy.
    QVector<quint16> sorted = ch1;
    std::nth_element(sorted.begin(), sorted.begin() + frames / 2, sorted.end());
    // The median stands for the baseline because the beats' peaks are short and hardly move it, as
    // they would a mean. It needs at least one frame.
    const int level = sorted[frames / 2] + 300;
    // Far enough in the past for a crossing in the very first frames to count.
    int beats = 0, last = -1000;
    // At 70 beats a minute the peaks are about 857 frames apart, so the 300-frame gap drops a
    // second crossing within one beat without losing the next beat.
    for (int f = 1; f < frames; ++f)
        if (ch1[f - 1] < level && ch1[f] >= level && f - last > 300) {
            ++beats;
            last = f;
        }
    // For example, 400 beats in 350000 frames give 400 * 60000 / 350000, about 68.6 a minute.
    return beats * 60.0 * 1000.0 / frames;
}

// Joins the memory around the seven clock registers, so registrators seeded or loaded at different
// moments can be compared byte for byte. The first two reads cover the addresses below 0x10000,
// the third goes on to 0x16FFF, and the last takes five card records.
QByteArray Regions(const Registrator& r)
{
    // Everything but the running clock.
    return r.Read(0, Map::RTC_REG00) + r.Read(Map::RTC_REG00 + 7, 0x10000 - Map::RTC_REG00 - 7)
        + r.Read(0x10000, 0x7000) + r.Read(Map::USER0, 5 * Map::CARD_SIZE);
}
}

class TestRegistratorCore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        // Seeded once and shared by the tests, which only read it. A test that changes seeded
        // content seeds its own Registrator or loads the image saved here.
        seeded_.Seed();
        QVERIFY(dir_.isValid());
        QVERIFY(seeded_.Save(GoodImage()));
    }

    void clockBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDateTime>("dateTime");
        // The bytes are seconds, minutes, hours, weekday, day, month and year, in BCD. The weekday
        // counts from Monday as 1, so this Friday is 5.
        QTest::newRow("last second of 1999") << QByteArray("\x59\x59\x23\x05\x31\x12\x99", 7)
                                             << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59));
        // Bit 7 of the month byte marks the years from 2000: 0x81 is January with the flag, and
        // the year byte holds just 00.
        QTest::newRow("first second of 2000") << QByteArray("\x00\x00\x00\x06\x01\x81\x00", 7)
                                              << QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        QTest::newRow("June 2009") << QByteArray("\x00\x30\x14\x01\x15\x86\x09", 7)
                                   << QDateTime(QDate(2009, 6, 15), QTime(14, 30));
    }
    void clockBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, dateTime);
        QCOMPARE(BcdClock::Encode(dateTime), bytes);
        QCOMPARE(BcdClock::Decode(bytes), dateTime);
    }

    void clockDecodeRules_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDateTime>("expected");    // invalid: no date
        // 15 June 2009 was a Monday, so 7 contradicts the date, and decoding must still give that
        // date.
        QTest::newRow("weekday ignored") << QByteArray("\x00\x30\x14\x07\x15\x86\x09", 7)
                                         << QDateTime(QDate(2009, 6, 15), QTime(14, 30));
        // The same year byte 09 means 1909 once bit 7 of the month is clear.
        QTest::newRow("no century flag") << QByteArray("\x00\x00\x00\x01\x15\x06\x09", 7)
                                         << QDateTime(QDate(1909, 6, 15), QTime(0, 0));
        // 0x80 is the century flag alone, with no month under it.
        QTest::newRow("month 0") << QByteArray("\x00\x00\x00\x01\x15\x80\x09", 7) << QDateTime();
        QTest::newRow("31 April") << QByteArray("\x00\x00\x00\x01\x31\x84\x24", 7) << QDateTime();
        QTest::newRow("hour 24") << QByteArray("\x00\x00\x24\x01\x15\x84\x24", 7) << QDateTime();
        // The low digit of the seconds, 0x0A, is above 9.
        QTest::newRow("not BCD") << QByteArray("\x0A\x00\x10\x01\x15\x84\x24", 7) << QDateTime();
    }
    void clockDecodeRules()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, expected);
        QCOMPARE(BcdClock::Decode(bytes), expected);
    }

    void clockRunsAndIsSetByItsRegisters()
    {
        Registrator r;
        r.Write(Map::RTC_REG00, QByteArray("\x59\x59\x23\x05\x31\x12\x99", 7));
        // The clock was set one second before the year 2000, so 1.1 seconds carry it through every
        // field, century included.
        QTest::qWait(1100);
        const QDateTime now = r.Clock();
        QVERIFY(now >= QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        QVERIFY(r.ReadU8(Map::RTC_REG00 + 5) & 0x80);   // the century flag followed the year

        // A register set to a value that is no date stops the clock where it stands.
        r.WriteU8(Map::RTC_REG00 + 5, 0x13);
        // 0x13 is month 13 in BCD. The clock has no valid time now, but the register must still
        // read back the byte written to it.
        QVERIFY(!r.Clock().isValid());
        QCOMPARE(r.ReadU8(Map::RTC_REG00 + 5), quint8(0x13));
    }

    void samplesPackAsTheProgramUnpacksThem()
    {
        const QVector<quint16> samples{0, 1, 0x0F, 0x10, 0xABC, 0xFFF, 2048, 4095};
        const QByteArray packed = Registrator::PackSamples(samples);
        QCOMPARE(packed.size(), samples.size() * 2);
        // Written out here so that packing is checked apart from UnpackSamples; a mistake shared
        // by both would survive a mere round trip. The second byte supplies bits 4 and up: 0x0C
        // and 0xAB join to 0x0C | 0xAB0 = 0xABC.
        for (int i = 0; i < samples.size(); ++i)
            QCOMPARE(quint16(quint8(packed[2 * i]) | (quint8(packed[2 * i + 1]) << 4)), samples[i]);
        QCOMPARE(Registrator::UnpackSamples(packed), samples);
    }

    void seededVariables()
    {
        const Registrator& r = seeded_;
        QCOMPARE(r.Read(Map::SN, 8), QByteArray("Z3120417"));
        QCOMPARE(r.ReadU32(Map::MIN_TIME), 350u);
        QCOMPARE(r.ReadU32(Map::MAX_TIME), 400u);
        QVERIFY(r.ReadU16(Map::VERSION) > 0 && r.ReadU16(Map::VERSION) != 0xABCD);
        QVERIFY(r.ReadU16(Map::FL_VERSION) > 0);
        // The seeded clock runs 97 seconds behind the computer's; 2 seconds are allowed for
        // rounding and the time since seeding.
        QVERIFY(qAbs(r.Clock().secsTo(QDateTime::currentDateTime()) - 97) <= 2);
        QCOMPARE(r.ReadU32(Map::STORED), quint32(r.Measurements().size()));
        // The address after the last measurement is where the next one would begin.
        QCOMPARE(r.ReadU32(Map::LAST_ADDR), r.Measurements().last().nextAddress);
    }

    void seededCards()
    {
        const Registrator& r = seeded_;
        QVERIFY(r.CardCount() >= 3 && r.CardCount() <= 5);
        QStringEncoder encode("windows-1251");
        for (int i = 0; i < r.CardCount(); ++i) {
            const CardInfo card = r.Card(i);
            QCOMPARE(card.address, Map::USER0 + quint32(i) * 2048);
            bool numeric = false;
            QVERIFY(card.number.toInt(&numeric) > 0 && numeric);
            // A capitalised word, a space and another capital. Ё and ё are named separately
            // because Unicode places them outside the ranges А-Я and а-я.
            QVERIFY2(card.name.contains(QRegularExpression(QStringLiteral("^[А-ЯЁ][а-яё]+ [А-ЯЁ]"))), qPrintable(card.name));
            // Windows-1251 takes one byte for a Cyrillic letter, so the 16-byte field is measured
            // in encoded bytes; the rest of it must be zeros.
            const QByteArray nameBytes = encode(card.name);
            QVERIFY(nameBytes.size() <= 16);
            QCOMPARE(card.record.mid(Map::Card::NAME, nameBytes.size()), nameBytes);
            QCOMPARE(card.record.mid(Map::Card::NAME + nameBytes.size(), 16 - nameBytes.size()),
                     QByteArray(16 - nameBytes.size(), '\0'));
            // A picture starts with four header bytes: the first has its data at 4 to 1023, the
            // second its header at 1024 and data at 1028 to 1535. The record's last 480 bytes,
            // from 1568 to 2047, stay zero.
            QCOMPARE(card.record.left(4), QByteArray("\x00\x02\x80\x04", 4));
            QCOMPARE(card.record.mid(1024, 4), QByteArray("\x00\x06\x80\x02", 4));
            QCOMPARE(card.record.mid(1568), QByteArray(480, '\0'));
            // Both pictures show the name: lit pixels in each data area.
            QVERIFY(card.record.mid(4, 1020).count('\0') < 1020);
            QVERIFY(card.record.mid(1028, 508).count('\0') < 508);
        }
    }

    void seededMeasurements_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("kind");
        // The order is that of the seeded measurements, since a kind's position here is the index
        // it is checked at.
        const char* kinds[] = {"good", "good", "short", "flat", "long", "clipped", "sent"};
        for (int i = 0; i < 7; ++i)
            QTest::addRow("%d %s", i, kinds[i]) << i << QString::fromLatin1(kinds[i]);
    }
    void seededMeasurements()
    {
        QFETCH(int, index);
        QFETCH(QString, kind);
        const Registrator& r = seeded_;
        const QList<MeasurementInfo> list = r.Measurements();
        QCOMPARE(list.size(), 7);
        const MeasurementInfo m = list[index];
        // Measurements lie back to back from DATA0, each a 512-byte header followed by its blocks:
        // 2735 blocks take 2736 * 512 = 1400832 bytes.
        QCOMPARE(m.address, index == 0 ? Map::DATA0 : list[index - 1].nextAddress);
        QCOMPARE(m.nextAddress, m.address + 512 * (m.blockCount + 1));
        QVERIFY(BcdClock::Decode(m.startTime).isValid());
        QVERIFY(r.Card(0).number == m.cardNumber || r.Card(1).number == m.cardNumber
                || r.Card(2).number == m.cardNumber || r.Card(3).number == m.cardNumber);
        QCOMPARE(m.state, quint16(kind == "sent" ? 2 : 0));
        // The comparison asks for a zero digest exactly when the kind is not "sent", so a sent
        // measurement must carry a nonzero one.
        QCOMPARE(m.fileDigest == QByteArray(16, '\0'), kind != "sent");

        // A block holds 128 frames, which is 128 ms: 2735 blocks are 350.08 seconds, rounded to
        // 350. The limits below equal the seeded MIN_TIME and MAX_TIME.
        const int duration = qRound(m.blockCount * 128 / 1000.0);
        if (kind == "short")
            QVERIFY(duration < 350);
        else if (kind == "long")
            QVERIFY(duration > 400);
        else
            QVERIFY2(duration >= 350 && duration <= 400, qPrintable(QString::number(duration)));

        const QVector<quint16> samples = r.Samples(m);
        QCOMPARE(samples.size(), int(m.blockCount) * 256);
        const ChannelStats ch1 = Stats(samples, 0), ch2 = Stats(samples, 1);
        // More than one frame in a hundred must sit at the same edge, so a few stray peaks do not
        // make a channel clipped.
        const auto clipped = [](const ChannelStats& s) { return s.clippedHigh > 0.01 || s.clippedLow > 0.01; };
        if (kind == "flat") {
            // Flatness is asked of channel 1 alone.
            QVERIFY(ch1.max - ch1.min < 100);
        } else if (kind == "clipped") {
            QVERIFY(clipped(ch1));
            QVERIFY(clipped(ch2));
        } else {
            QVERIFY(ch1.max - ch1.min >= 100);
            QVERIFY(!clipped(ch1) && !clipped(ch2));
            const double rate = HeartRate(samples);
            QVERIFY2(rate >= 58 && rate <= 82, qPrintable(QString::number(rate)));
            QVERIFY(ch2.max - ch2.min >= 100);
        }
    }

    void waveformIsDeterministic()
    {
        const EcgShape shape{12, 70, 1.0, 0, 5, false, 99};
        QVERIFY(GenerateEcg(shape) == GenerateEcg(shape));
        EcgShape other = shape;
        other.seed = 100;
        // The seed is the one field that differs, so it has to reach the samples.
        QVERIFY(GenerateEcg(other) != GenerateEcg(shape));
        QCOMPARE(GenerateEcg(shape).size(), int(Registrator::BlocksFor(12)) * 256);
    }

    void seededRegistratorsAreIndependent()
    {
        Registrator a, b;
        a.Seed();
        b.Seed();
        a.WriteU8(Map::USER0 + Map::Card::NAME, 'X');
        QVERIFY(b.Card(0).name == seeded_.Card(0).name);
        // A write to a must show neither in b nor in the registrator seeded earlier, which would
        // betray storage common to all of them.
        QVERIFY(Regions(b) == Regions(seeded_));
    }

    void badClockHeader()
    {
        Registrator r;
        QVERIFY(r.Load(GoodImage()));
        QVERIFY(r.SpoilHeaderClock(Registrator::SpoiledClockHeader));
        const auto list = r.Measurements();
        // Exactly one header loses its valid start time; the others must decode as before.
        for (int i = 0; i < list.size(); ++i)
            QCOMPARE(BcdClock::Decode(list[i].startTime).isValid(), i != Registrator::SpoiledClockHeader);
        // The size is one past the last index, so there is no header to spoil.
        QVERIFY(!r.SpoilHeaderClock(list.size()));
    }

    // A range that mirrors another reads as the other did when shared, whichever side is
    // written or erased afterwards, and counts as written. Ranges: S (blocks a, b, c, d), M
    // (shared from S at the start), T; steps: "write R BLOCK LETTER", "erase R FROM TO" (blocks),
    // "share R R".
    void sharedBlocks_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("mirror");
        QTest::addColumn<QString>("third");
        QTest::newRow("shared") << QStringList{} << "abcd" << "abcd" << "----";
        QTest::newRow("mirror written") << QStringList{"write M 1 x"} << "abcd" << "axcd" << "----";
        QTest::newRow("source written") << QStringList{"write S 2 y"} << "abyd" << "abcd" << "----";
        QTest::newRow("middle of the mirror erased") << QStringList{"erase M 1 3"} << "abcd" << "a--d" << "----";
        QTest::newRow("source erased") << QStringList{"erase S 0 4"} << "----" << "abcd" << "----";
        // T is shared before S changes, so both mirrors keep the d that S loses.
        QTest::newRow("source of two mirrors written")
            << QStringList{"share S T", "write S 3 w"} << "abcw" << "abcd" << "abcd";
        QTest::newRow("mirror shared on, then written")
            << QStringList{"share M T", "write M 0 z"} << "abcd" << "zbcd" << "abcd";
        // Sharing replaces what the target held: the q in T gives way to the x that M has by then.
        QTest::newRow("written mirror shared over")
            << QStringList{"write M 0 x", "write T 0 q", "share M T"} << "abcd" << "xbcd" << "xbcd";
        // An erased block is shared as erased, so T gets a gap at block 1, while M, shared
        // earlier, keeps its b. The later write to S reaches neither.
        QTest::newRow("partly erased source shared on")
            << QStringList{"erase S 1 2", "share S T", "write S 0 e"} << "e-cd" << "abcd" << "a-cd";
    }

    void sharedBlocks()
    {
        QFETCH(QStringList, steps);
        // The ranges start 0x10000 apart, so four blocks fit without overlap as long as a block is
        // at most 0x4000 bytes.
        const QMap<QString, quint32> range{
            {"S", Map::DATA0}, {"M", Map::DATA0 + 0x10000}, {"T", Map::DATA0 + 0x20000}};
        const int block = SparseMemory::BLOCK;
        SparseMemory memory;
        for (int k = 0; k < 4; ++k)
            memory.Write(range["S"] + k * block, QByteArray(block, char('a' + k)));
        memory.Share(range["S"], range["M"], 4 * block);
        for (const QString& step : steps) {
            // In "erase M 1 3" the last number is the block after the end, so blocks 1 and 2 go.
            const QStringList word = step.split(' ');
            if (word[0] == "write")
                memory.Write(range[word[1]] + word[2].toInt() * block, QByteArray(block, word[3][0].toLatin1()));
            else if (word[0] == "erase")
                memory.Erase(range[word[1]] + word[2].toInt() * block, range[word[1]] + word[3].toInt() * block);
            else
                memory.Share(range[word[1]], range[word[2]], 4 * block);
        }
        QString letters;
        for (const char* name : {"S", "M", "T"}) {
            for (int k = 0; k < 4; ++k) {
                const QByteArray bytes = memory.Read(range[name] + k * block, block);
                // A block of mixed bytes becomes '?', which no expected column contains, so a
                // partly copied or partly erased block fails the row.
                const bool even = bytes.count(bytes[0]) == block;
                letters += !even ? '?' : bytes[0] == char(0xFF) ? '-' : QChar(bytes[0]);
            }
        }
        QFETCH(QString, source);
        QFETCH(QString, mirror);
        QFETCH(QString, third);
        QCOMPARE(letters, source + mirror + third);
        quint64 written = 0;
        for (const auto& run : memory.Runs())
            written += run.second;
        // Mirrored blocks count like written ones: the row "shared" reads abcdabcd----, so the
        // runs must add up to eight blocks although only four were written.
        QCOMPARE(written, quint64(block) * quint64(letters.size() - letters.count('-')));
    }

    void imageRoundTrip()
    {
        const QString path = dir_.filePath(QStringLiteral("changed.img"));
        Registrator original;
        QVERIFY(original.Load(GoodImage()));
        original.WriteU16(original.Measurements()[1].address + Map::Header::STATE, 1);
        original.SetAlarmFlags(0x02);
        // A date far from today shows that the clock comes from the image and not from the
        // computer.
        original.SetClock(QDateTime(QDate(2021, 5, 4), QTime(10, 11, 12)));
        QString error;
        QVERIFY2(original.Save(path, &error), qPrintable(error));

        Registrator loaded;
        QVERIFY2(loaded.Load(path, &error), qPrintable(error));
        QVERIFY(Regions(loaded) == Regions(original));
        QCOMPARE(loaded.AlarmFlags(), quint8(0x02));
        QVERIFY(qAbs(loaded.Clock().secsTo(QDateTime(QDate(2021, 5, 4), QTime(10, 11, 12)))) <= 2);
        const auto a = original.Measurements(), b = loaded.Measurements();
        QCOMPARE(b.size(), a.size());
        QCOMPARE(b[1].state, quint16(1));
        QVERIFY(loaded.Samples(b.last()) == original.Samples(a.last()));
        // The space after the last measurement must still read as erased after loading.
        QCOMPARE(loaded.Read(b.last().nextAddress, 512), QByteArray(512, char(0xFF)));
    }

    void damagedImageChangesNothing_data()
    {
        QTest::addColumn<int>("cut");           // bytes kept of a good image; -1: whole image
        QTest::addColumn<QByteArray>("tail");   // appended after them
        QTest::newRow("empty") << 0 << QByteArray();
        // With nothing kept of the good image, the tail is the whole file. The explicit length
        // keeps its zero bytes, which would otherwise end the literal.
        QTest::newRow("wrong magic") << 0 << QByteArray("ZR3IMG99\0\0\0\0\0\0\0\0", 16);
        QTest::newRow("cut in the header") << 10 << QByteArray();
        QTest::newRow("cut in a run") << 5000 << QByteArray();
        QTest::newRow("extra bytes") << -1 << QByteArray("x");
    }
    void damagedImageChangesNothing()
    {
        QFETCH(int, cut);
        QFETCH(QByteArray, tail);
        const QString bad = dir_.filePath(QStringLiteral("bad.img"));
        QFile in(GoodImage());
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write((cut < 0 ? bytes : bytes.left(cut)) + tail);
        // Closing flushes the buffered bytes, so Load sees the complete file.
        out.close();

        Registrator r;
        // A marker to recognise the old content by: a Load that fails must leave it in place.
        r.WriteU32(Map::STORED, 42);
        QString error;
        QVERIFY(!r.Load(bad, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(r.ReadU32(Map::STORED), 42u);
    }

private:
    QString GoodImage() const { return dir_.filePath(QStringLiteral("seeded.img")); }
    Registrator seeded_;
    QTemporaryDir dir_;
};

QTEST_MAIN(TestRegistratorCore)
#include "tst_RegistratorCore.moc"
