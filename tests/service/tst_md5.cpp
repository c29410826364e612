// The program's MD5 against RFC 1321's test suite and against Qt's independent implementation.
#include "Exception.h"
#include "Md5.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// Holds the MD5 code to fixed digests, to Qt's results on random data and to its own rules for hex
// text, comparison, streams and files. The stepwise use is Md5Init(), then Md5Update() for each
// piece, then Md5Final(), which returns the digest and wipes the state; the DigestOf functions do
// the whole job in one call. The tests share no data and can run in any order.
class TestMd5 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void rfcSuite_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << QByteArray() << "D41D8CD98F00B204E9800998ECF8427E";
        QTest::newRow("a") << QByteArray("a") << "0CC175B9C0F1B6A831C399E269772661";
        QTest::newRow("abc") << QByteArray("abc") << "900150983CD24FB0D6963F7D28E17F72";
        QTest::newRow("message digest") << QByteArray("message digest") << "F96B697D7CB7938D525A2F31AAF161D0";
        QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz") << "C3FCD3D76192E4007DFB496CCA67E13B";
        QTest::newRow("alphanumeric")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
            << "D174AB98D277D9F5A5611C2C9F419D9F";
        QTest::newRow("digits")
            << QByteArray("12345678901234567890123456789012345678901234567890123456789012345678901234567890")
            << "57EDF4A22BE3C955AC49DA2E2107B67A";
    }
    void rfcSuite()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, hex);
        QCOMPARE(DigestToHex(DigestOfBuffer(input.constData(), std::size_t(input.size()))), hex);
        QBuffer stream(&input);
        QVERIFY(stream.open(QIODevice::ReadOnly));
        QCOMPARE(DigestToHex(DigestOfStream(stream)), hex);
    }

    // Lengths around the 56- and 64-byte edges of padding, fed in random pieces.
    void randomBuffersAgreeWithQt()
    {
        auto* random = QRandomGenerator::global();
        // Padding adds one byte and an eight-byte length. 55 bytes fill one block exactly (55 + 1
        // + 8 = 64), while 56 need a second; 119 and 120 are the same edge one block later.
        QList<int> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 4095, 4096, 4097, 10240, 100000};
        for (int i = 0; i < 40; ++i)
            lengths << int(random->bounded(20000));
        for (int length : lengths) {
            QByteArray data(length, Qt::Uninitialized);
            for (char& b : data)
                b = char(random->bounded(256));
            const QByteArray expected = QCryptographicHash::hash(data, QCryptographicHash::Md5);

            const Md5Digest whole = DigestOfBuffer(data.constData(), std::size_t(length));
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(whole.data()), 16), expected);

            Md5State md5;
            Md5Init(md5);
            for (int at = 0; at < length;) {
                // bounded(200) gives 0 to 199, so a piece may be empty. The loop then simply draws
                // again, and an update with no bytes must leave the state as it was.
                const int piece = qMin(length - at, int(random->bounded(200)));
                Md5Update(md5, data.constData() + at, std::size_t(piece));
                at += piece;
            }
            const Md5Digest pieces = Md5Final(md5);
            QVERIFY2(DigestsEqual(pieces, whole), qPrintable(QString::number(length)));
        }
    }

    void hexKeepsLeadingZerosInUpperCase()
    {
        Md5Digest digest{};
        digest[0] = 0x0A;
        digest[15] = 0xBC;
        QCOMPARE(DigestToHex(digest), QString("0A0000000000000000000000000000BC"));
    }

    void equality()
    {
        const Md5Digest a = DigestOfBuffer("x", 1);
        Md5Digest b = a;
        QVERIFY(DigestsEqual(a, b));
        // Flips one bit of the last byte, which a comparison that stopped early would miss.
        b[15] ^= 1;
        QVERIFY(!DigestsEqual(a, b));
    }

    void finalClearsState()
    {
        Md5State md5;
        Md5Init(md5);
        Md5Update(md5, "abc", 3);
        Md5Final(md5);
        const Md5State zero{};
        // Compared as raw bytes, so any remains of the input or the digest in the state would
        // show.
        QVERIFY(std::memcmp(&md5, &zero, sizeof md5) == 0);
    }

    void streamDigestKeepsPosition()
    {
        QByteArray data(9000, 'q');
        data[4500] = 'z';
        QBuffer stream(&data);
        QVERIFY(stream.open(QIODevice::ReadOnly));
        // The digest covers the stream from its beginning, not from this position: the expected
        // value is taken over all 9000 bytes. Afterwards the reader finds the stream where it left
        // it.
        QVERIFY(stream.seek(1234));
        const Md5Digest digest = DigestOfStream(stream);
        QCOMPARE(stream.pos(), qint64(1234));
        const QByteArray expected = QCryptographicHash::hash(data, QCryptographicHash::Md5);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(digest.data()), 16), expected);
    }

    void fileDigest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.flac");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray data = QByteArray("measurement ").repeated(3000);
        file.write(data);
        // Closing writes out what is still buffered; DigestOfFile() opens the file by its path and
        // would otherwise miss the tail.
        file.close();
        const Md5Digest digest = DigestOfFile(path);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(digest.data()), 16),
                 QCryptographicHash::hash(data, QCryptographicHash::Md5));
        QVERIFY_THROWS_EXCEPTION(EException, DigestOfFile(dir.filePath("missing.flac")));
    }

    void unreadableStreamRaisesAndKeepsPosition()
    {
        QByteArray data("closed for reading");
        QBuffer stream(&data);
        // A buffer open only for writing can still seek but refuses to read, so the failure comes
        // after the position has been set. It must be restored on this path too.
        QVERIFY(stream.open(QIODevice::WriteOnly));
        QVERIFY(stream.seek(5));
        QVERIFY_THROWS_EXCEPTION(EException, DigestOfStream(stream));
        QCOMPARE(stream.pos(), qint64(5));
    }
};

QTEST_GUILESS_MAIN(TestMd5)
#include "tst_md5.moc"
