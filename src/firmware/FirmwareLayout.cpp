/*
 * Checks that a firmware's segments fit the flash without overlapping, and reads the version word
 * from them. CheckLayout stops at the first violation and sets error only then. The two version
 * bytes are looked up separately, so they may come from different segments.
 */
#include "firmware/FirmwareLayout.h"

#include <algorithm>

namespace Bsl {
namespace {
std::optional<quint8> ByteAt(const QList<Segment>& segments, quint32 address)
{
    // The first test keeps the unsigned subtraction from wrapping.
    for (const Segment& segment : segments)
        if (address >= segment.address && address - segment.address < quint32(segment.bytes.size()))
            return quint8(segment.bytes[int(address - segment.address)]);
    return std::nullopt;
}
}

bool CheckLayout(const QList<Segment>& segments, QString* error)
{
    for (const Segment& segment : segments) {
        if (segment.bytes.isEmpty() || !InFlash(segment.address, quint32(segment.bytes.size()))) {
            *error = QStringLiteral("segment at %1 of %2 bytes lies outside the flash")
                         .arg(HexAddress(segment.address)).arg(segment.bytes.size());
            return false;
        }
    }
    // A byte written twice cannot be written the second time: the flash takes only erased bytes.
    QList<Segment> sorted = segments;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Segment& a, const Segment& b) { return a.address < b.address; });
    for (int i = 1; i < sorted.size(); ++i) {
        const Segment& before = sorted[i - 1];
        // Once sorted, comparing neighbours is enough. Touching is allowed: 16 bytes at 0x4000 end
        // at 0x4010, where the next segment may begin.
        if (quint64(before.address) + quint64(before.bytes.size()) > sorted[i].address) {
            *error = QStringLiteral("segments at %1 and %2 overlap").arg(HexAddress(before.address), HexAddress(sorted[i].address));
            return false;
        }
    }
    return true;
}

std::optional<quint16> VersionWordOf(const QList<Segment>& segments)
{
    const std::optional<quint8> low = ByteAt(segments, VersionWord);
    const std::optional<quint8> high = ByteAt(segments, VersionWord + 1);
    if (!low || !high)
        return std::nullopt;
    // Bytes 02 01 give 0x0102, version 1.2.
    return quint16(*low | *high << 8);
}
}
