// The memory map, the clock and picture encodings, the trace hex text and the record layouts
// that need no device.
#include "TestSupport.h"
#include "Exception.h"
#include "uCodePage.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uMeasure.h"
#include "uUser.h"

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <ctime>

// Checks the byte formats shared with the device by running the encoders and decoders on fixed
// inputs and comparing exact bytes, so no port is opened. Where a test has a `_data` twin, Qt Test
// runs that first to build the rows, then calls the test once per row, and QFETCH picks the
// columns by name and type. Clock stamps are tried in both directions, pictures are packed from
// images and then seen again inside whole card records, and measurement headers are filled by raw
// offset and read back through their getters. Tests make their own device object, so no cards or
// headers carry over between rows. The time zone is the one piece of process-wide state changed
// here, and its test puts it back before checking anything.
class TestDeviceEncodings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void memoryMap()
    {
        QCOMPARE(int(DeviceMap.size()), 55);
        QCOMPARE(MapEntry("P_CONN").Address, 0x11C00u);
        QCOMPARE(MapEntry("P_CHG0").Address, 0x13C00u);
        QCOMPARE(MapEntry("P_CHGUSB").Address, 0x15C00u);
        QCOMPARE(MapEntry("USER0").Size, quint16(2048));
        QCOMPARE(MapEntry("DATA0").Address, Dev::DATA0);
        QCOMPARE(MapEntry("SN").Address, Dev::SN);
        QCOMPARE(MapEntry("MAX_TIME").Address, Dev::MAX_TIME);
        QCOMPARE(MapEntry("ALL_USER").Address, Dev::ALL_USER);
        // An unknown name must throw rather than yield some default entry, since a caller would
        // otherwise go on with a wrong address.
        QVERIFY_THROWS_EXCEPTION(EException, MapEntry("NO_SUCH"));
        // Names are unique and fit their 31-character field.
        QSet<QString> names;
        // A set drops duplicates, so it reaches 55 names only if no two entries share one. A
        // repeated name would leave a lookup by name ambiguous.
        for (const TMapEntry& e : DeviceMap) {
            QVERIFY(qstrlen(e.Name) <= 31);
            names.insert(e.Name);
        }
        QCOMPARE(names.size(), 55);
    }

    // The seven bytes are packed decimal: second, minute, hour, weekday, day, month, year of the
    // century. Weekdays run from Monday 1 to Sunday 7. From 2000 on, the month byte also carries
    // 0x80: January 2000 gives 81 and 00, while December 1999 gives plain 12 and 99.
    void encodeClock_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1999 friday") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))
                                     << QByteArray::fromHex("59592305311299");
        QTest::newRow("2000 saturday") << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0))
                                       << QByteArray::fromHex("00000006018100");
        QTest::newRow("ms dropped, sunday") << QDateTime(QDate(2024, 3, 17), QTime(7, 42, 10, 999))
                                            << QByteArray::fromHex("10420707178324");
    }
    void encodeClock()
    {
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, bytes);
        // Compared as hex so that a failure prints readable digits instead of raw bytes.
        QCOMPARE(EncodeClock(time).toHex(), bytes.toHex());
    }

    // The weekday byte plays no part in decoding: 00 and even 77 give the same date. The century
    // comes from the top bit of the month byte alone, so 86 09 is June 2009 and 06 09 is June
    // 1909.
    void decodeClock_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("2009, weekday ignored") << QByteArray::fromHex("00301400158609")
                                               << QDateTime(QDate(2009, 6, 15), QTime(14, 30));
        QTest::newRow("other weekday") << QByteArray::fromHex("00301477158609")
                                       << QDateTime(QDate(2009, 6, 15), QTime(14, 30));
        QTest::newRow("no century flag") << QByteArray::fromHex("00301401150609")
                                         << QDateTime(QDate(1909, 6, 15), QTime(14, 30));
        QTest::newRow("round trip 2000") << QByteArray::fromHex("00000006018100")
                                         << QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    }
    void decodeClock()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, time);
        const QDateTime decoded = DecodeClock(bytes);
        // Validity is checked first, then date and time apart, so a failure shows which half is
        // wrong.
        QVERIFY(decoded.isValid());
        QCOMPARE(decoded.date(), time.date());
        QCOMPARE(decoded.time(), time.time());
    }

    // The device's clock is the user's wall clock: a stamp shows its fields and compares as that
    // local time, also in the hours that a daylight-saving change skips or repeats.
    void decodeClockAsLocalWallClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("repeatedHour");
        QTest::newRow("Moscow, summer") << QByteArray("Europe/Moscow") << QByteArray::fromHex("00301406158624")
                                        << "15.06.2024 14:30:00" << false;
        QTest::newRow("Moscow, old summer time") << QByteArray("Europe/Moscow") << QByteArray::fromHex("00301401158609")
                                                 << "15.06.2009 14:30:00" << false;
        QTest::newRow("New York, winter") << QByteArray("America/New_York") << QByteArray::fromHex("15100901158124")
                                          << "15.01.2024 09:10:15" << false;
        QTest::newRow("New York, skipped hour") << QByteArray("America/New_York") << QByteArray::fromHex("00300207108324")
                                                << "10.03.2024 02:30:00" << false;
        QTest::newRow("New York, repeated hour") << QByteArray("America/New_York") << QByteArray::fromHex("00300107039124")
                                                 << "03.11.2024 01:30:00" << true;
        QTest::newRow("Berlin, skipped hour") << QByteArray("Europe/Berlin") << QByteArray::fromHex("00300207318324")
                                              << "31.03.2024 02:30:00" << false;
        QTest::newRow("Moscow, skipped hour of 2010") << QByteArray("Europe/Moscow") << QByteArray::fromHex("00300207288310")
                                                      << "28.03.2010 02:30:00" << false;
    }
    void decodeClockAsLocalWallClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(bool, repeatedHour);
        // A null result means TZ was not set at all. The restore below relies on that to remove
        // the variable instead of leaving it set.
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library keeps its zone data until told to read TZ again, so tzset must follow each
        // change of the variable, the restore included.
        tzset();
        const QDateTime decoded = DecodeClock(bytes);
        const QDate date = QDate::fromString(shown.left(10), "dd.MM.yyyy");
        const QTime time = QTime::fromString(shown.mid(11), "HH:mm:ss");
        const QDateTime local(date, time);   // no local time at all in a skipped hour
        // An hour earlier on the clock, which lies before any change of the day.
        const QDateTime hourBefore(date, time.addSecs(-3600));
        // All that depends on the zone is worked out here, before TZ is restored. The checks wait
        // until after that because a failing QCOMPARE or QVERIFY returns from the function at once
        // and would leave the wrong zone to the tests that follow.
        const qint64 fromHourBefore = hourBefore.secsTo(decoded);
        // A skipped hour has no local time to compare with, so there the distance from the hour
        // before has to prove the value. For 02:30 in New York on 10.03.2024, the stamp must lie
        // 3600 seconds after 01:30 and still show 02:30.
        const bool asLocal = !local.isValid() || decoded == local;
        const QByteArray encoded = EncodeClock(decoded);
        saved.isNull() ? qunsetenv("TZ") : qputenv("TZ", saved);
        tzset();

        QVERIFY(decoded.isValid());
        QCOMPARE(decoded.toString("dd.MM.yyyy HH:mm:ss"), shown);
        QCOMPARE(decoded.date(), date);
        QCOMPARE(decoded.time(), time);
        // In the repeated hour the stamp is one of the two times the clock showed it.
        if (!(repeatedHour && fromHourBefore == 7200))
            QCOMPARE(fromHourBefore, 3600);
        QVERIFY(asLocal);
        // Encoding the decoded stamp must return the same bytes, the weekday included, so the rows
        // of this test need the true weekday, unlike those of decodeClock.
        QCOMPARE(encoded.toHex(), bytes.toHex());
    }

    // Impossible fields must throw, not roll over into a neighbouring date. Month byte 80 is the
    // century flag with month 0, and ff holds no decimal digits.
    void decodeClockInvalid_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("month 0") << QByteArray::fromHex("00000001018000");
        QTest::newRow("31 april") << QByteArray::fromHex("00000001318424");
        QTest::newRow("hour 24") << QByteArray::fromHex("00002401018124");
        QTest::newRow("all ones") << QByteArray::fromHex("ffffffffffffff");
    }
    void decodeClockInvalid()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(EException, DecodeClock(bytes));
    }

    void hexText()
    {
        const char two[] = {0x12, char(0xAB)};
        QCOMPARE(HexText(two, 2), QString("$12 $AB "));
        QCOMPARE(HexText(two, 0), QString());
        // Each byte takes four characters, a dollar sign, two digits and a blank, so 512 bytes
        // make 2048. The 0xAB above is negative where char is signed and must still print as two
        // digits.
        QByteArray block(512, char(0x5A));
        QCOMPARE(HexText(block.constData(), 512).size(), 2048);
    }

    void bitmapToPictureFull()
    {
        // A full 128 x 64 picture: pages of 128 bytes, and the last 4 columns of page 7 lost.
        QImage bitmap(128, 64, QImage::Format_RGB32);
        // Column c gets one lit pixel in row 9 * (c % 8), so a swap of pages or of bit order shows
        // up. Column 10, for example, is lit in row 18, which is bit 2 of page 2. Bit 0 is the top
        // row of a page.
        bitmap.fill(Qt::black);
        for (int c = 0; c < 128; ++c) {
            bitmap.setPixel(c, (c % 8) + 8 * (c % 8), qRgb(255, 255, 255)); // row i of page i
            bitmap.setPixel(c, 63, qRgb(0, 0, 1));                        // not pure black: lit
        }
        // The filler is neither 0 nor an expected value, so bytes that the packing leaves alone
        // can be told from bytes it writes.
        QByteArray picture(1024, char(0x77));
        TUserpic::BitmapToPicture(bitmap, picture.data());
        QCOMPARE(quint8(picture[0]), quint8(0x77)); // column and page are the caller's
        QCOMPARE(quint8(picture[1]), quint8(0x77));
        QCOMPARE(quint8(picture[2]), quint8(128));
        QCOMPARE(quint8(picture[3]), quint8(8));
        // Four header bytes and 8 * 128 data bytes make 1028, four more than the buffer holds. The
        // loop stops at column 123, whose byte in page 7 is the last one, 4 + 896 + 123 = 1023.
        for (int c = 0; c < 124; ++c) {
            const int p = c % 8;
            for (int page = 0; page < 8; ++page) {
                quint8 expected = page == p ? quint8(1u << (c % 8)) : 0;
                if (page == 7)
                    expected |= 0x80;
                QCOMPARE(quint8(picture[4 + 128 * page + c]), expected);
            }
        }
        // Offsets up to 1023 only: columns 124-127 of page 7 have no place.
        QCOMPARE(picture.size(), 1024);
        QCOMPARE(quint8(picture[1023]), quint8(0x80)); // column 123 of page 7
    }

    void bitmapToPicturePartialPage()
    {
        // Ten rows need two pages, the second only partly filled. Pages follow each other at the
        // picture's own width, so page 1 starts at 4 + 20, not at 4 + 128.
        QImage bitmap(20, 10, QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        QByteArray picture(1024, char(0x33));
        TUserpic::BitmapToPicture(bitmap, picture.data());
        QCOMPARE(quint8(picture[2]), quint8(20));
        QCOMPARE(quint8(picture[3]), quint8(2));
        QCOMPARE(quint8(picture[4]), quint8(0xFF));        // page 0, rows 0-7
        QCOMPARE(quint8(picture[4 + 20]), quint8(0x03));   // page 1: rows 8, 9 lit, 10-15 outside
        QCOMPARE(quint8(picture[4 + 40]), quint8(0));      // data beyond the picture cleared
        QCOMPARE(quint8(picture[1023]), quint8(0));
    }

    // Expected bytes are in code page 1251. The literal holding `\x88` is closed before the 5
    // because a hex escape would otherwise swallow that digit.
    void cardRecord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("nameBytes");
        QTest::addColumn<QByteArray>("numberBytes");
        QTest::newRow("cyrillic") << QString("Ирина") + QChar(0x0451) << 17 << QByteArray("\xC8\xF0\xE8\xED\xE0\xB8")
                                  << QByteArray("17");
        // The name field takes 16 bytes, so the longer name keeps its first 16 characters and
        // fills the field with no zero byte after it.
        QTest::newRow("cut to 16") << QString("Александра Константиновна") << 1234567890
                                   << ToCp1251("Александра Конст") << QByteArray("1234567890");
        // A character without a code-page byte becomes "?", one for each character.
        QTest::newRow("no code-page byte") << QString("Zoë €5 李😀") << 3 << QByteArray("Zo? \x88" "5 ??")
                                           << QByteArray("3");
    }
    void cardRecord()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QByteArray, nameBytes);
        QFETCH(QByteArray, numberBytes);
        TDevice device("/dev/null-port");
        TUserList& cards = *device.Cards();
        const int index = cards.AddCard(name, number);
        TUser* card = cards.Items(index);
        const QByteArray& r = card->Data();
        // A record is 2048 bytes: the large picture at 0, the small one at 1024, the number as
        // text at 1536, the name at 1552, and zeros from 1568 to the end.
        QCOMPARE(r.size(), 2048);
        QVERIFY(card->IsNew);
        QVERIFY(!card->Removed);
        QCOMPARE(card->Number(), number);
        QCOMPARE(r.mid(1536, 16), numberBytes.leftJustified(16, '\0'));
        QCOMPARE(r.mid(1552, 16), nameBytes.leftJustified(16, '\0'));
        QCOMPARE(r.mid(1568), QByteArray(480, '\0'));
        // A picture header is column, page, width and page count. The large one starts at column
        // 0, page 2 and is 128 wide and 4 pages high, so it covers pages 2 to 5. The small one
        // below takes pages 6 and 7, and the two do not overlap.
        QCOMPARE(r.left(4), QByteArray::fromHex("00028004"));
        QCOMPARE(r.mid(1024, 4), QByteArray::fromHex("00068002"));
        // Both pictures carry the name: some pixels lit in each.
        QVERIFY(r.mid(4, 1020).count('\0') < 1020);
        QVERIFY(r.mid(1028, 508).count('\0') < 508);
        // The large picture holds 4 pages of 128 columns; the rest of its area stays dark.
        QCOMPARE(r.mid(4 + 512, 508), QByteArray(508, '\0'));
    }

    void cardPicturesRepeatable()
    {
        // The bytes are a function of the name alone: the same name twice, the same record.
        TDevice device("/dev/null-port");
        TUserList& cards = *device.Cards();
        // The same name and number may be added twice: the list keeps both cards, at indexes 0 and
        // 1.
        cards.AddCard("Сергей Волков", 5);
        cards.AddCard("Сергей Волков", 5);
        QCOMPARE(cards.Items(0)->Data(), cards.Items(1)->Data());
        // The small picture is centred: as many dark columns left as right, give or take one.
        const QByteArray small = cards.Items(0)->Data().mid(1028, 128);
        // The two scans find the outermost lit columns in the small picture's first page. If they
        // are 30 and 97, both margins are 30 columns. A blank page ends with first at 128 and last
        // at -1, which the check of first < last catches.
        int first = 0;
        while (first < 128 && small[first] == 0)
            ++first;
        int last = 127;
        while (last >= 0 && small[last] == 0)
            --last;
        QVERIFY(first < last);
        QVERIFY(qAbs(first - (127 - last)) <= 2);
    }

    // Leading blanks and a sign are accepted, but anything after the digits makes the whole text
    // invalid, even a blank or a line end. Invalid text, empty text and a value too large for an
    // int all give -1.
    void cardNumberText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("plain") << QByteArray("17") << 17;
        QTest::newRow("leading blanks") << QByteArray("  42") << 42;
        QTest::newRow("sign") << QByteArray("-5") << -5;
        QTest::newRow("letter after") << QByteArray("12a") << -1;
        QTest::newRow("blank after") << QByteArray("12 ") << -1;
        QTest::newRow("tab after") << QByteArray("12\t") << -1;
        QTest::newRow("line end after") << QByteArray("12\r\n") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("sixteen digits, overflow") << QByteArray("1234567890123456") << -1;
    }
    void cardNumberText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, number);
        TDevice device("/dev/null-port");
        TMeasure header(&device, Dev::DATA0);
        // The number text sits at the very start of the header and is written straight into its
        // buffer, as Data() gives access to the stored bytes.
        std::copy(text.begin(), text.end(), header.Data().begin());
        QCOMPARE(header.CardNumber(), number);
    }

    // A block lasts 128 ms and the result is rounded to whole seconds: 2733 blocks are 349824 ms,
    // giving 350, and 2730 are 349440 ms, giving 349. The product is kept in 32 bits, which the
    // last row pins down.
    void duration_data()
    {
        QTest::addColumn<quint32>("blocks");
        QTest::addColumn<double>("seconds");
        QTest::newRow("1000") << 1000u << 128.0;
        QTest::newRow("2930") << 2930u << 375.0;
        QTest::newRow("2") << 2u << 0.0;
        QTest::newRow("0") << 0u << 0.0;
        QTest::newRow("2733 rounds up") << 2733u << 350.0;
        QTest::newRow("2730") << 2730u << 349.0;
        QTest::newRow("32-bit wrap") << 0x02000000u << 0.0; // 2^25 x 128 = 2^32 wraps to 0
    }
    void duration()
    {
        QFETCH(quint32, blocks);
        QFETCH(double, seconds);
        TDevice device("/dev/null-port");
        TMeasure header(&device, Dev::DATA0);
        // The block count is a 32-bit number at offset 32, lowest byte first: 2930 is 0x0B72 and
        // is stored as 72 0b 00 00.
        for (int i = 0; i < 4; ++i)
            header.Data()[32 + i] = char((blocks >> (8 * i)) & 0xFF);
        QCOMPARE(header.BlockCount(), blocks);
        QCOMPARE(header.Duration(), seconds);
    }

    // Each 16-bit word, low byte first, becomes its low byte joined with its high byte shifted
    // left by four bits. The halves overlap in bits 4 to 7 and are combined with OR, not added:
    // 0x34 and 0x120 give 0x134, where a sum would give 0x154. The result is written back in
    // place, low byte first.
    void repackBlock()
    {
        QByteArray block(512, '\0');
        block[0] = char(0xFF);
        block[1] = char(0xFF); // 0xFF | 0xFF0 = 0xFFF
        block[2] = char(0x34);
        block[3] = char(0x12); // 0x34 | 0x120 = 0x134
        block[510] = char(0x01);
        block[511] = char(0x00);
        TMeasure::RepackBlock(block.data());
        QCOMPARE(block.mid(0, 4), QByteArray::fromHex("ff0f3401"));
        QCOMPARE(block.mid(510, 2), QByteArray::fromHex("0100"));
    }

    void headerFields()
    {
        TDevice device("/dev/null-port");
        TMeasure header(&device, Dev::DATA0);
        // The state is stored as a 16-bit number at offset 64, so the value 11 behind
        // msBadDuration is part of the stored format and must not shift when states are added.
        header.SetState(msBadDuration);
        QCOMPARE(header.Data().mid(64, 2), QByteArray::fromHex("0b00"));
        QCOMPARE(header.State(), quint16(11));
        const QByteArray digest = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        header.SetFileDigest(digest);
        QCOMPARE(header.Data().mid(80, 16), digest);
        QCOMPARE(header.FileDigest(), digest);
        // The start time is a seven-byte clock stamp at offset 16, so the eighth byte of the
        // literal is not copied. The temporary array lives until the end of the statement, long
        // enough for the copy.
        std::copy_n(QByteArray::fromHex("0030140015860900").constData(), 7, header.Data().begin() + 16);
        QCOMPARE(header.StartTime(), QDateTime(QDate(2009, 6, 15), QTime(14, 30)));
        // Byte 5 of the stamp is the month. Zeroing it makes the date impossible, and the getter
        // must pass on the decoder's exception instead of returning an invalid time.
        header.Data()[16 + 5] = 0; // month 0
        QVERIFY_THROWS_EXCEPTION(EException, header.StartTime());
    }
};

QTEST_MAIN(TestDeviceEncodings)
#include "tst_DeviceEncodings.moc"
