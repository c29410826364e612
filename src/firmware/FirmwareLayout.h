#pragma once
// Where a firmware's segments may lie, and the version it declares of itself. The programmer
// checks the layout before it erases anything; the program reads the version word to hold a
// release to what it declares.
#include "firmware/TiTxt.h"

#include <optional>

namespace Bsl {
// True when every segment holds bytes, lies inside the firmware flash and overlaps no other
// segment; otherwise false with a message naming the segment.
bool CheckLayout(const QList<Segment>& segments, QString* error);

// The little-endian word at VersionWord, when the segments write both of its bytes.
std::optional<quint16> VersionWordOf(const QList<Segment>& segments);
}
