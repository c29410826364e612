#pragma once
// The seven packed-BCD clock registers (also the time stamp of a measurement header).
#include <QByteArray>
#include <QDateTime>

namespace RegSim::BcdClock {
QByteArray Encode(const QDateTime& dateTime);
// An invalid QDateTime when the bytes are no valid date and time.
QDateTime Decode(const QByteArray& bytes);
}
