// The sketch of a measurement's two channels: what it draws, and which stretch a measurement
// rated flat or clipped shows.
#include "SignalSketch.h"
#include "uDeviceConst.h"

#include <QTest>
#include <QtEndian>
#include <functional>

namespace {
// frames of two channels, each value given by the function of the frame and the channel.
QByteArray Samples(qint64 frames, const std::function<quint16(qint64, int)>& value)
{
    QByteArray samples(int(frames * 4), '\0');
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c)
            qToLittleEndian<quint16>(value(f, c), reinterpret_cast<uchar*>(samples.data()) + f * 4 + c * 2);
    return samples;
}

// A beat every second on both channels around the middle of the range.
quint16 Beat(qint64 frame, int channel) { return quint16(frame % 1000 < 40 ? 3000 - channel * 500 : 2000); }
}

class TestSignalSketch : public QObject {
    Q_OBJECT
private slots:
    void shownStretch_data()
    {
        QTest::addColumn<QByteArray>("samples");
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("frames");
        QTest::newRow("good: the middle") << Samples(375000, Beat) << int(msNew) << qint64(186500) << qint64(2000);
        QTest::newRow("bad duration: the middle") << Samples(10000, Beat) << int(msBadDuration) << qint64(4000) << qint64(2000);
        QTest::newRow("good and short: all of it") << Samples(1200, Beat) << int(msNew) << qint64(0) << qint64(1200);
        QTest::newRow("flat: the stillest stretch")
            << Samples(20000, [](qint64 f, int c) { return f >= 12000 && f < 16000 ? quint16(2048) : Beat(f, c); })
            << int(msNoSignal) << qint64(12000) << qint64(2000);
        QTest::newRow("clipped: the most clipped stretch")
            << Samples(20000, [](qint64 f, int c) { return f >= 5000 && f < 7000 ? quint16(4095) : Beat(f, c); })
            << int(msNoisy) << qint64(5000) << qint64(2000);
        QTest::newRow("clipped at the very end")
            << Samples(20500, [](qint64 f, int c) { return f >= 19000 ? quint16(0) : Beat(f, c); })
            << int(msNoisy) << qint64(18500) << qint64(2000);
        QTest::newRow("flat and shorter than a stretch") << Samples(1500, [](qint64, int) { return quint16(2048); })
                                                         << int(msNoSignal) << qint64(0) << qint64(1500);
        QTest::newRow("no samples") << QByteArray() << int(msNoSignal) << qint64(0) << qint64(0);
    }
    void shownStretch()
    {
        QFETCH(QByteArray, samples);
        QFETCH(int, state);
        QFETCH(qint64, from);
        QFETCH(qint64, frames);
        const SignalSketch::TStretch shown = SignalSketch::Shown(samples, quint16(state));
        QCOMPARE(shown.From, from);
        QCOMPARE(shown.Frames, frames);
    }

    // Each column holds the lowest and highest value of its frames, channel by channel.
    void columns()
    {
        // 1000 frames, 10 a column: the beat in the first 40 frames fills the first four columns.
        const QByteArray sketch = SignalSketch::Make(Samples(1000, Beat), msNew);
        QCOMPARE(sketch.size(), SignalSketch::Columns * 4);
        const auto byte = [&](int i) { return int(quint8(sketch[i])); };
        for (int column = 0; column < SignalSketch::Columns; ++column) {
            const bool beat = column < 4;
            QCOMPARE(byte(column * 4), (beat ? 3000 : 2000) >> 4);
            QCOMPARE(byte(column * 4 + 1), (beat ? 3000 : 2000) >> 4);
            QCOMPARE(byte(column * 4 + 2), (beat ? 2500 : 2000) >> 4);
            QCOMPARE(byte(column * 4 + 3), (beat ? 2500 : 2000) >> 4);
        }
        QVERIFY(SignalSketch::Make(QByteArray(), msNew).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSignalSketch)
#include "tst_SignalSketch.moc"
