/*
 * Estimates the remaining time from bytes counted against a running clock and words it as a
 * rounded Russian text.
 */
#include "TimeLeft.h"

#include <QtMath>

QString TTimeLeft::Text(double bytesPerSecond, qint64 bytesLeft)
{
    if (bytesPerSecond <= 0 || bytesLeft <= 0)
        return QString();
    const double seconds = double(bytesLeft) / bytesPerSecond;
    if (seconds < 60)
        return QStringLiteral("осталось меньше минуты");
    // "About": whole minutes, rounded, never "0 мин".
    const qint64 minutes = qMax<qint64>(1, qRound64(seconds / 60));
    // Tested after rounding, so 3590 seconds become 60 minutes and read as 1 hour.
    if (minutes < 60)
        return QString("осталось около %1 мин").arg(minutes);
    const qint64 hours = minutes / 60, rest = minutes % 60;
    return rest == 0 ? QString("осталось около %1 ч").arg(hours)
                     : QString("осталось около %1 ч %2 мин").arg(hours).arg(rest);
}

void TTimeLeft::Start(qint64 total)
{
    m_total = total;
    m_moved = 0;
    m_dropped = 0;
    m_clock.start();
}

void TTimeLeft::Moved(qint64 bytes) { m_moved += bytes; }

void TTimeLeft::Dropped(qint64 bytes) { m_dropped += bytes; }

QString TTimeLeft::Text() const
{
    const qint64 elapsed = m_clock.isValid() ? m_clock.elapsed() : 0;
    // A rate from the first second would swing widely: none is given before it.
    if (elapsed < 1000 || m_moved <= 0)
        return QString();
    // Dropped bytes shorten what is left without raising the rate: 5120 bytes moved in 2000 ms
    // give 2560 bytes per second, however many were dropped.
    return Text(double(m_moved) * 1000.0 / double(elapsed), m_total - Done());
}
