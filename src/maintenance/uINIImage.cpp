#include "uINIImage.h"

#include "uDevice.h"
#include "uDeviceConst.h"
#include "uMapVariable.h"

namespace {
// Firmware that was never versioned reports this word.
constexpr quint16 UnversionedFirmware = 0xABCD;
}

TIniImager::TIniImager(TDevice* device)
    : m_device(device)
{
    ReadDeviceVersions();
}

qint32 TIniImager::ParseInteger(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (text.mid(i, 1) == QLatin1String("$")) {
        base = 16;
        i += 1;
    } else if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    }
    const QString digits = text.mid(i);
    // Hexadecimal texts may spell any 32-bit pattern; decimal ones stay within the signed range.
    const qint64 limit = base == 16 ? qint64(0xFFFFFFFF) : qint64(0x7FFFFFFF) + (negative ? 1 : 0);
    bool ok = !digits.isEmpty();
    qint64 value = 0;
    for (QChar c : digits) {
        const int digit = c.unicode() < 128 && c.isDigit() ? c.unicode() - '0'
                          : base == 16 && c.unicode() < 128 && QStringLiteral("abcdef").contains(c.toLower())
                              ? 10 + c.toLower().unicode() - 'a'
                              : -1;
        value = value * base + digit;
        if (digit < 0 || value > limit) {
            ok = false;
            break;
        }
    }
    if (!ok)
        throw EConvertError(QStringLiteral("\"%1\" не является целым числом").arg(text));
    if (negative)
        value = -value;
    return qint32(value);
}

quint16 TIniImager::ParseVersion(const QString& text)
{
    if (text.compare(QLatin1String("PATCH"), Qt::CaseInsensitive) == 0)
        return 0xFFFF;
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    const qint32 major = ParseInteger(text.left(dot));
    const qint32 minor = ParseInteger(text.mid(dot + 1));
    return quint16(quint32(major) * 256 + quint32(minor));
}

void TIniImager::ReadDeviceVersions()
{
    DeviceFirmwareVersion = 0;
    DeviceImageVersion = quint16(TMapVariable::ReadValue(m_device, Dev::FL_VERSION, 2));
    const quint16 firmware = quint16(TMapVariable::ReadValue(m_device, Dev::VERSION, 2));
    DeviceFirmwareVersion = firmware == UnversionedFirmware ? 0 : firmware;
}

void TIniImager::SetServerVersions(const QString& firmwareVersion, const QString& imageVersion)
{
    FirmwareVersion = ParseVersion(firmwareVersion);
    ImageVersion = ParseVersion(imageVersion);
}

bool TIniImager::NeedsUpdate() const
{
    return DeviceImageVersion < ImageVersion || DeviceFirmwareVersion < FirmwareVersion;
}
