#include "uDeviceConst.h"

#include "Exception.h"

const std::array<TMapEntry, 55> DeviceMap{{
    {"RAM", 0x0, 0x200},
    {"SN", 0x200, 16},
    {"VERSION", 0x400, 2},
    {"CNT_START", 0x600, 4},
    {"STORED", 0x800, 4},
    {"LAST_ADDR", 0x1000, 4},
    {"ACCUM", 0x1200, 1},
    {"RTC_REG00", 0x2000, 1},
    {"RTC_REG01", 0x2001, 1},
    {"RTC_REG02", 0x2002, 1},
    {"RTC_REG03", 0x2003, 1},
    {"RTC_REG04", 0x2004, 1},
    {"RTC_REG05", 0x2005, 1},
    {"RTC_REG06", 0x2006, 1},
    {"RTC_REG07", 0x2007, 1},
    {"RTC_REG08", 0x2008, 1},
    {"RTC_REG09", 0x2009, 1},
    {"RTC_REG0A", 0x200A, 1},
    {"RTC_REG0B", 0x200B, 1},
    {"RTC_REG0C", 0x200C, 1},
    {"RTC_REG0D", 0x200D, 1},
    {"CUR_USER", 0x3000, 1},
    {"ALL_USER", 0x3200, 1},
    {"FL_VERSION", 0x3400, 2},
    {"DEBUG_REG", 0x4000, 1},
    {"LANGUAGE", 0x4200, 2},
    {"MAX_TIME", 0x4400, 4},
    {"MIN_TIME", 0x4600, 4},
    {"CHANEL", 0x4800, 1},
    {"SOUND", 0x4A00, 1},
    {"P_STOP", 0x10000, 0x400},
    {"P_BATLOW", 0x10400, 0x400},
    {"P_NOMEM", 0x10800, 0x400},
    {"P_NOSIGN", 0x10C00, 0x400},
    {"P_SETEL", 0x11000, 0x400},
    {"P_LODATA", 0x11400, 0x400},
    {"P_CONN", 0x11C00, 0x400},
    {"P_NOCONN", 0x12000, 0x400},
    {"P_ALARM", 0x12400, 0x400},
    {"P_HRT1", 0x12800, 0x400},
    {"P_HRT2", 0x12C00, 0x400},
    {"P_IZM", 0x13000, 0x400},
    {"P_ALRM", 0x13400, 0x400},
    {"P_CHG0", 0x13C00, 0x400},
    {"P_CHG1", 0x14000, 0x400},
    {"P_CHG2", 0x14400, 0x400},
    {"P_CHG3", 0x14800, 0x400},
    {"P_CHG4", 0x14C00, 0x400},
    {"P_CHG5", 0x15000, 0x400},
    {"P_CHGUSB", 0x15C00, 0x400},
    {"P_ERRFLASH", 0x16000, 0x400},
    {"P_NOUSER", 0x16400, 0x400},
    {"P_CHKEL", 0x16800, 0x400},
    {"USER0", 0x800000, 0x800},
    {"DATA0", 0x1000000, 0x200},
}};

const TMapEntry& MapEntry(const QString& name)
{
    for (const TMapEntry& entry : DeviceMap)
        if (name == QLatin1String(entry.Name))
            return entry;
    throw EException(QString("Unknown device variable %1").arg(name));
}

namespace {
quint8 Bcd(int value, quint8 tensMask)
{
    return quint8((value % 10) | (((value / 10) << 4) & tensMask));
}

int FromBcd(quint8 byte, quint8 tensMask)
{
    return (byte & 0x0F) + 10 * ((byte & tensMask) >> 4);
}

// The device's clock is a wall clock without a zone, set from the computer's local time. Its
// stamps are local times, so they show and compare as the user's other local times do; a stamp
// in the repeated hour of a daylight-saving change is one of the two, as for any local time. In the
// hour that the change skips a stamp has no local time: it keeps its fields with the offset that
// the clock ran on before the change, which puts it where a clock not yet set forward would.
QDateTime WallClock(const QDate& date, const QTime& time)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid() && local.date() == date && local.time() == time)
        return local;
    const int offsetBefore = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetBefore);
}
}

QByteArray EncodeClock(const QDateTime& dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    QByteArray bytes(7, '\0');
    bytes[0] = char(Bcd(time.second(), 0x70));
    bytes[1] = char(Bcd(time.minute(), 0x70));
    bytes[2] = char(Bcd(time.hour(), 0x30));
    bytes[3] = char(date.dayOfWeek() & 0x07);
    bytes[4] = char(Bcd(date.day(), 0x30));
    bytes[5] = char(Bcd(date.month(), 0x10) | (date.year() >= 2000 ? 0x80 : 0x00));
    bytes[6] = char(((date.year() % 10) | (((date.year() % 100) / 10) << 4)) & 0xFF);
    return bytes;
}

QDateTime DecodeClock(const QByteArray& bytes)
{
    if (bytes.size() < 7)
        throw EException("Invalid clock bytes");
    const auto b = [&](int i) { return quint8(bytes[i]); };
    const int second = FromBcd(b(0), 0x70);
    const int minute = FromBcd(b(1), 0x70);
    const int hour = FromBcd(b(2), 0x30);
    const int day = FromBcd(b(4), 0x30);
    const int month = FromBcd(b(5), 0x10);
    const int year = FromBcd(b(6), 0xF0) + ((b(5) & 0x80) ? 2000 : 1900);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        throw EException(QString("'%1.%2.%3 %4:%5:%6' is not a valid date and time")
                             .arg(day, 2, 10, QChar('0'))
                             .arg(month, 2, 10, QChar('0'))
                             .arg(year)
                             .arg(hour, 2, 10, QChar('0'))
                             .arg(minute, 2, 10, QChar('0'))
                             .arg(second, 2, 10, QChar('0')));
    return WallClock(date, time);
}

QString HexText(const char* bytes, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text(count * 4, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < count; ++i) {
        const quint8 byte = quint8(bytes[i]);
        *out++ = '$';
        *out++ = QChar(digits[byte >> 4]);
        *out++ = QChar(digits[byte & 0x0F]);
        *out++ = ' ';
    }
    return text;
}
