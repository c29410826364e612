#pragma once
// Where a firmware's segments may lie, and the version it declares of itself. The programmer
// checks the layout before it erases anything; the program reads the version word to hold a
// release to what it declares.
#include "firmware/TiTxt.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace Bsl {
// The firmware flash: information memory and the program area.
struct Range {
    quint32 begin, end;
};
constexpr Range Flash[] = {{0x1000, 0x1100}, {0x4000, 0x10000}};
// The firmware tells its version (major * 256 + minor, little-endian) here.
constexpr quint32 VersionWord = 0x1000;

inline bool InFlash(quint32 address, quint32 size)
{
    for (const Range& r : Flash)
        if (address >= r.begin && address < r.end)
            return quint64(address) + size <= r.end;
    return false;
}

// An address as the programmer's messages show it: upper-case hexadecimal, at least 4 digits.
inline QString HexAddress(quint32 address)
{
    return QString::number(address, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// True when every segment holds bytes, lies inside the firmware flash and overlaps no other
// segment; otherwise false with a message naming the segment.
bool CheckLayout(const QList<Segment>& segments, QString* error);

// The little-endian word at VersionWord, when the segments write both of its bytes.
std::optional<quint16> VersionWordOf(const QList<Segment>& segments);
}
