// The time a transfer still takes, said to the owner from the rate measured so far.
#include "TimeLeft.h"

#include <QTest>

// Checks the remaining-time text in two ways: a table feeds a rate and a byte count straight to
// the static Text, while the second test drives one object through Start, Moved and Dropped and
// reads its counters back. No row waits on a clock, so the texts depend on the numbers alone.
class TestTimeLeft : public QObject {
    Q_OBJECT
private slots:
    void textFromRateAndBytesLeft_data()
    {
        QTest::addColumn<double>("bytesPerSecond");
        QTest::addColumn<qint64>("bytesLeft");
        QTest::addColumn<QString>("text");
        // 115200 baud moves about 11 kB/s; one measurement is some 1.5 MB of blocks.
        QTest::newRow("no rate yet") << 0.0 << qint64(1000) << "";
        QTest::newRow("nothing left") << 11000.0 << qint64(0) << "";
        // 59 s stays below the first minute; the next row, at exactly 60 s, already names one.
        QTest::newRow("seconds") << 11000.0 << qint64(11000 * 59) << "осталось меньше минуты";
        QTest::newRow("one minute") << 11000.0 << qint64(11000 * 60) << "осталось около 1 мин";
        QTest::newRow("rounded down") << 11000.0 << qint64(11000 * (12 * 60 + 29)) << "осталось около 12 мин";
        QTest::newRow("rounded up") << 11000.0 << qint64(11000 * (12 * 60 + 31)) << "осталось около 13 мин";
        QTest::newRow("just under the hour") << 1000.0 << qint64(1000 * (59 * 60 + 29)) << "осталось около 59 мин";
        // 3571 s is 59.5 minutes and rounds to 60, which has to become a bare hour, neither "60
        // мин" nor an hour with zero minutes.
        QTest::newRow("the hour by rounding") << 1000.0 << qint64(1000 * (59 * 60 + 31)) << "осталось около 1 ч";
        QTest::newRow("hours and minutes") << 11000.0 << qint64(11000) * (65 * 60) << "осталось около 1 ч 5 мин";
        // 16777216 bytes at 2000 a second take 8389 s, 139.8 minutes, rounded to 140.
        QTest::newRow("a full device, slow line") << 2000.0 << qint64(16) * 1024 * 1024 << "осталось около 2 ч 20 мин";
        QTest::newRow("fast upload") << 1e6 << qint64(30) * 1000 * 1000 << "осталось меньше минуты";
    }
    void textFromRateAndBytesLeft()
    {
        QFETCH(double, bytesPerSecond);
        QFETCH(qint64, bytesLeft);
        QFETCH(QString, text);
        QCOMPARE(TTimeLeft::Text(bytesPerSecond, bytesLeft), text);
    }

    void doneCountsMovedAndDropped()
    {
        TTimeLeft left;
        left.Start(10000);
        QCOMPARE(left.Text(), QString());   // no rate before anything moved
        left.Moved(2000);
        left.Dropped(3000);
        QCOMPARE(left.Total(), qint64(10000));
        QCOMPARE(left.Done(), qint64(5000));
        // Starting again on the same object clears the 5000 bytes counted before.
        left.Start(700);
        QCOMPARE(left.Done(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestTimeLeft)
#include "tst_TimeLeft.moc"
