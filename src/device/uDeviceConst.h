#pragma once
// The registrator's memory as the program knows it: the named variables with their addresses
// and sizes, the clock register encoding and the hex text of the trace lines.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>

struct TMapEntry {
    const char* Name;
    quint32 Address;
    quint16 Size;
};

extern const std::array<TMapEntry, 55> DeviceMap;

// The entry of a variable by name; throws EException for a name the map does not hold.
const TMapEntry& MapEntry(const QString& name);

// Addresses and sizes the program uses by name.
namespace Dev {
constexpr quint32 RAM = 0x0;            // transfer buffer of every write
constexpr quint16 RAM_SIZE = 0x200;
constexpr quint32 SN = 0x200;
constexpr quint16 SN_SIZE = 16;
constexpr quint32 VERSION = 0x400;
constexpr quint32 STORED = 0x800;
constexpr quint32 RTC_REG00 = 0x2000;
constexpr quint32 CUR_USER = 0x3000;
constexpr quint32 ALL_USER = 0x3200;
constexpr quint32 FL_VERSION = 0x3400;
constexpr quint32 MAX_TIME = 0x4400;
constexpr quint32 MIN_TIME = 0x4600;
constexpr quint32 USER0 = 0x800000;
constexpr quint16 USER_SIZE = 0x800;
constexpr quint32 DATA0 = 0x1000000;
// End of the measurement flash (64 MB from DATA0).
constexpr quint32 DATA_END = 0x5000000;
constexpr quint16 BLOCK_SIZE = 0x200;
// Below this address the read command counts bytes, from it upwards 512-byte blocks.
constexpr quint32 BLOCK_REGION = 0x10000;
// Size of a display picture variable.
constexpr int PICTURE_SIZE = 0x400;
}

// Measurement state codes kept in a measurement header.
enum TMeasureState : quint16 {
    msNew = 0,
    msLoaded = 1,
    msSent = 2,
    msFirstBad = 10,
    msBadDuration = 11,
    msNoSignal = 12,
    msNoisy = 13,
};

// A date-time as the seven clock register bytes (packed BCD, RTC_REG00..RTC_REG06).
QByteArray EncodeClock(const QDateTime& dateTime);
// The seven clock register bytes (or a header's StartTime) as the local wall-clock time they
// are: date() and time() are the fields as read. Throws EException when the fields do not form a
// valid date and time.
QDateTime DecodeClock(const QByteArray& bytes);
// "$12 $AB " for the bytes 0x12 0xAB: the first count bytes, four characters each.
QString HexText(const char* bytes, int count);
