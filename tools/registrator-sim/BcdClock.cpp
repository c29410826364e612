/*
 * Converts between a date and time and seven register bytes: seconds, minutes, hours, weekday,
 * day, month with the century flag, year.
 */
#include "BcdClock.h"

namespace RegSim::BcdClock {
namespace {
// The mask limits the tens to the bits the register has: 47 with 0x70 gives 0x47.
quint8 Bcd(int value, quint8 tensMask)
{
    return quint8((value % 10) | (((value / 10) << 4) & tensMask));
}
int Digits(quint8 byte, quint8 tensMask)
{
    return (byte & 0x0F) + 10 * ((byte & tensMask) >> 4);
}
bool IsBcd(quint8 byte)
{
    return (byte & 0x0F) <= 9;
}
}

QByteArray Encode(const QDateTime& dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    QByteArray bytes(7, '\0');
    bytes[0] = char(Bcd(t.second(), 0x70));
    bytes[1] = char(Bcd(t.minute(), 0x70));
    bytes[2] = char(Bcd(t.hour(), 0x30));
    bytes[3] = char(d.dayOfWeek() & 0x07);
    bytes[4] = char(Bcd(d.day(), 0x30));
    // Bit 7 of the month marks years from 2000 on: December 2024 is stored as 0x92, 0x24.
    bytes[5] = char(Bcd(d.month(), 0x10) | (d.year() >= 2000 ? 0x80 : 0x00));
    bytes[6] = char((d.year() % 10) | (((d.year() % 100) / 10) << 4));
    return bytes;
}

QDateTime Decode(const QByteArray& bytes)
{
    if (bytes.size() < 7)
        return {};
    const auto b = [&](int i) { return quint8(bytes[i]); };
    // The weekday, byte 3, is neither checked nor used.
    for (int i : {0, 1, 2, 4, 5, 6})
        if (!IsBcd(b(i)) || (i == 6 && (b(6) >> 4) > 9))
            return {};
    const int year = Digits(b(6), 0xF0) + ((b(5) & 0x80) ? 2000 : 1900);
    const QDate date(year, Digits(b(5), 0x10), Digits(b(4), 0x30));
    const QTime time(Digits(b(2), 0x30), Digits(b(1), 0x70), Digits(b(0), 0x70));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}
}
