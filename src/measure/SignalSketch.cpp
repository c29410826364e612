/*
 * Reduces raw samples to a fixed number of columns holding the lowest and highest value per
 * channel. Make asks Shown which frames to draw, and Shown compares candidate stretches through
 * Badness when the rating is flat or clipped. The rating is passed in and not worked out here, so
 * it decides which measure of badness applies.
 */
#include "SignalSketch.h"

#include "uDeviceConst.h"

#include <QtEndian>

namespace SignalSketch {
namespace {

// The same limits the rating uses: a value beyond them is clipped.
const int kHigh = 4080;
const int kLow = 16;

quint16 Value(const QByteArray& samples, qint64 frame, int channel)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(samples.constData()) + frame * 4 + channel * 2);
}

// How bad a stretch looks for the rating given: lower is worse.
qint64 Badness(const QByteArray& samples, qint64 from, qint64 frames, quint16 state)
{
    if (state == msNoisy) {
        qint64 clipped = 0;
        for (qint64 f = from; f < from + frames; ++f)
            for (int c = 0; c < 2; ++c) {
                const quint16 v = Value(samples, f, c);
                clipped += v > kHigh || v < kLow;
            }
        // Negated so that more clipped values give a lower result, matching the flat case, where a
        // smaller span is worse.
        return -clipped;
    }
    quint16 low = Value(samples, from, 0), high = low;
    for (qint64 f = from; f < from + frames; ++f) {
        low = qMin(low, Value(samples, f, 0));
        high = qMax(high, Value(samples, f, 0));
    }
    return high - low;
}

}

TStretch Shown(const QByteArray& samples, quint16 state)
{
    const qint64 frames = samples.size() / 4;
    if (frames <= StretchFrames)
        return {0, frames};
    if (state != msNoSignal && state != msNoisy)
        return {(frames - StretchFrames) / 2, StretchFrames};
    // Stretches overlapping by half, the last one ending with the samples.
    TStretch worst{0, StretchFrames};
    qint64 worstBadness = Badness(samples, 0, StretchFrames, state);
    for (qint64 from = StretchFrames / 2;; from += StretchFrames / 2) {
        // Pulls the last start back to fit: 5500 frames are tried from 0, 1000, 2000, 3000 and
        // 3500. The loop ends on that exact start.
        from = qMin(from, frames - StretchFrames);
        const qint64 badness = Badness(samples, from, StretchFrames, state);
        // Strictly less, so the earliest of equally bad stretches is kept.
        if (badness < worstBadness) {
            worstBadness = badness;
            worst.From = from;
        }
        if (from == frames - StretchFrames)
            break;
    }
    return worst;
}

QByteArray Make(const QByteArray& samples, quint16 state)
{
    const TStretch shown = Shown(samples, state);
    if (shown.Frames == 0)
        return QByteArray();
    QByteArray sketch(Columns * 4, '\0');
    for (int column = 0; column < Columns; ++column) {
        const qint64 first = shown.From + shown.Frames * column / Columns;
        // At least one frame per column: with 50 frames, columns 0 and 1 both show frame 0. With
        // 2000 frames each column covers 20.
        const qint64 end = qMax(first + 1, shown.From + shown.Frames * (column + 1) / Columns);
        for (int c = 0; c < 2; ++c) {
            quint16 low = Value(samples, first, c), high = low;
            for (qint64 f = first; f < end; ++f) {
                low = qMin(low, Value(samples, f, c));
                high = qMax(high, Value(samples, f, c));
            }
            // Capped first, because 4096 >> 4 is 256 and would wrap to 0 in a byte; 4095 gives
            // 255.
            sketch[column * 4 + c * 2] = char(qMin(low, quint16(4095)) >> 4);
            sketch[column * 4 + c * 2 + 1] = char(qMin(high, quint16(4095)) >> 4);
        }
    }
    return sketch;
}

}
