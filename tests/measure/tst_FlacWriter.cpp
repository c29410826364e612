// The FLAC writer: what any decoder reads back, the settings the file declares, our comment
// block in place of the encoder's, and no half file under the real name after a failure.
#include "FlacProbe.h"
#include "FlacWriter.h"
#include "Exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cmath>

namespace {
// frames of two channels: a slow wave on channel 1, a faster one on channel 2, within 12 bits.
QByteArray Samples(int frames)
{
    // A frame is 4 bytes, two little-endian 16-bit samples with channel 1 first. Channel 1 stays
    // within 548 to 3548 and channel 2 within 1148 to 2950, so both fit below 4096.
    QByteArray bytes(frames * 4, '\0');
    for (int f = 0; f < frames; ++f) {
        qToLittleEndian(quint16(2048 + std::lround(1500 * std::sin(f / 40.0))), bytes.data() + f * 4);
        qToLittleEndian(quint16(2048 + std::lround(900 * std::cos(f / 7.0)) + f % 3), bytes.data() + f * 4 + 2);
    }
    return bytes;
}
}

// Writes files with TFlacWriter and reads them back by two roads: DecodeFlac, and the flac and
// metaflac command-line tools, which must be installed for the round trip to pass. The failure
// test throws from the progress callback to stop a write part way.
class TestFlacWriter : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<QStringList>("tags");   // title, artist, album, tracknumber
        QTest::addColumn<QStringList>("comments");
        QTest::newRow("a 375-second measurement")
            << 2930 * 128 << QStringList{"11.03.2024 07:42:10", "Анна Петрова", "Z3120417", "10452"}
            << QStringList{"title=11.03.2024 07:42:10", "artist=Анна Петрова", "album=Z3120417", "tracknumber=10452"};
        // An empty tag is left out of the comments altogether, not written as an empty value, so
        // this row expects three comments from four tags.
        QTest::newRow("no card name: no artist")
            << 4608 << QStringList{"12.03.2024", "", "Z3120417", "-1"}
            << QStringList{"title=12.03.2024", "album=Z3120417", "tracknumber=-1"};
        QTest::newRow("one frame past a whole block") << 4609 << QStringList{"t", "a", "b", "1"}
                                                       << QStringList{"title=t", "artist=a", "album=b", "tracknumber=1"};
        // No audio at all must still give a file that decodes, with no comments and no progress
        // calls.
        QTest::newRow("no samples, no tags") << 0 << QStringList{"", "", "", ""} << QStringList{};
    }
    void roundTrip()
    {
        QFETCH(int, frames);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, comments);
        QTemporaryDir dir;
        const QString path = dir.filePath("m.flac");
        const QByteArray samples = Samples(frames);
        int pieces = 0;
        TFlacWriter::Write(path, samples, {tags[0], tags[1], tags[2], tags[3]}, [&] { ++pieces; });
        // Rounded up: the callback runs once per piece, and the last piece may be short. One frame
        // past a whole number of pieces costs one more call, and 0 frames cost none.
        QCOMPARE(pieces, (frames + TFlacWriter::PieceFrames - 1) / TFlacWriter::PieceFrames);

        const TFlacContent content = DecodeFlac(path);
        QVERIFY2(content.Ok, qPrintable(content.Error));
        QCOMPARE(content.Channels, 2u);
        QCOMPARE(content.BitsPerSample, 16u);
        QCOMPARE(content.SampleRate, 8000u);
        QCOMPARE(content.TotalSamples, quint64(frames));
        QVERIFY(content.Samples == samples);
        QCOMPARE(content.Vendor, QString("VENDOR=Hacked"));
        QCOMPARE(content.Comments, comments);
        // Only the finished file may remain in the folder, with no working file beside it.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files) == QStringList{"m.flac"});

        QString out;
        QCOMPARE(RunTool("flac", {"-t", "-s", path}, &out), 0);
        QCOMPARE(RunTool("metaflac", {"--list", "--no-utf8-convert", "--block-type=VORBIS_COMMENT", path}, &out), 0);
        QVERIFY2(out.contains("vendor string: VENDOR=Hacked"), qPrintable(out));
        QVERIFY2(out.contains(QString("comments: %1").arg(comments.size())), qPrintable(out));
        // The comment block closes the metadata, so no padding or other block stands between it
        // and the audio.
        QVERIFY2(out.contains("is last: true"), qPrintable(out));
        for (int i = 0; i < comments.size(); ++i)
            QVERIFY2(out.contains(QString("comment[%1]: %2").arg(i).arg(comments[i])), qPrintable(out));
        // The stream's own properties as the reference tool sees them.
        QCOMPARE(RunTool("metaflac", {"--show-sample-rate", "--show-channels", "--show-bps", "--show-total-samples", path}, &out), 0);
        QCOMPARE(out.split('\n', Qt::SkipEmptyParts), QStringList({"8000", "2", "16", QString::number(frames)}));
    }

    // The real name keeps what it held when the writing fails half way.
    void failureLeavesNoHalfFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.flac");
        {
            // The inner scope closes the file, so its text is on disk before the writer is pointed
            // at the same name.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier file");
        }
        int pieces = 0;
        // The callback throws on its third call, so the write is stopped after it has begun. The
        // exception must come out of Write, and the earlier content must survive it.
        QVERIFY_THROWS_EXCEPTION(EException, TFlacWriter::Write(path, Samples(5 * 4608), {"t", "a", "b", "1"}, [&] {
                                     if (++pieces == 3)
                                         throw EException("pulled out");
                                 }));
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("earlier file"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"m.flac"});

        // The same with no earlier file and a throw on the first call: the name must not come into
        // being.
        const QString fresh = dir.filePath("fresh.flac");
        QVERIFY_THROWS_EXCEPTION(EException, TFlacWriter::Write(fresh, Samples(3 * 4608), {}, [] {
                                     throw EException("pulled out");
                                 }));
        QVERIFY(!QFile::exists(fresh));
        // The writer does not make missing folders; it throws.
        QVERIFY_THROWS_EXCEPTION(EException, TFlacWriter::Write(dir.filePath("no/such/folder.flac"), Samples(10), {}));
    }
};

QTEST_GUILESS_MAIN(TestFlacWriter)
#include "tst_FlacWriter.moc"
