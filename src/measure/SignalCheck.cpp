/*
 * Rates a recording in one pass over its frames, counting out-of-range values per channel and
 * tracking the span of channel 1.
 */
#include "SignalCheck.h"

#include "uDeviceConst.h"

#include <QtEndian>

namespace {
const int kHigh = 4080;
const int kLow = 16;
const int kLeastRange = 100;

// More than one in a hundred: an exact 1 % is not clipped.
bool Clipped(qint64 high, qint64 low, qint64 frames) { return high * 100 > frames || low * 100 > frames; }
}

quint16 JudgeSignal(const QByteArray& samples)
{
    // A trailing part of a frame is ignored; the zero check keeps the first read below inside the
    // buffer.
    const qint64 frames = samples.size() / 4;
    if (frames == 0)
        return msNoSignal;
    const auto* bytes = reinterpret_cast<const uchar*>(samples.constData());
    quint16 largest = qFromLittleEndian<quint16>(bytes);
    quint16 smallest = largest;
    qint64 high[2] = {0, 0};
    qint64 low[2] = {0, 0};
    for (qint64 f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const quint16 v = qFromLittleEndian<quint16>(bytes + f * 4 + c * 2);
            high[c] += v > kHigh;
            low[c] += v < kLow;
            if (c == 0) {
                largest = qMax(largest, v);
                smallest = qMin(smallest, v);
            }
        }
    }
    // High and low are not added up: in 1000 frames, 6 high and 6 low values leave a channel
    // unclipped, while 11 high ones clip it.
    if (Clipped(high[0], low[0], frames) && Clipped(high[1], low[1], frames))
        return msNoisy;
    if (largest - smallest < kLeastRange)
        return msNoSignal;
    return msNew;
}
