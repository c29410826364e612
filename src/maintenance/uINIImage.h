#pragma once
// Brings a connected registrator up to a release of the web service: compares its firmware and
// flash-image versions with the offered ones, and applies a release file (flash image blocks,
// maintenance commands, firmware through the flash programmer).
#include "Exception.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TDevice;

// A text of a release or a version that is not what it should be.
class EConvertError : public EException {
public:
    using EException::EException;
};

class TIniImager {
public:
    // Reads the device's versions at once: the device must be connected.
    explicit TIniImager(TDevice* device);
    TIniImager(const TIniImager&) = delete;
    TIniImager& operator=(const TIniImager&) = delete;

    // "PATCH" (any case) is 0xFFFF, a text without "." is 0, "major.minor" is
    // major * 256 + minor kept to 16 bits. Throws EConvertError when a part is no integer.
    static quint16 ParseVersion(const QString& text);
    // An integer as the release file writes it: leading blanks and a sign, then decimal digits
    // or hexadecimal ones after "$" or "0x". Throws EConvertError otherwise.
    static qint32 ParseInteger(const QString& text);

    void ReadDeviceVersions();
    void SetServerVersions(const QString& firmwareVersion, const QString& imageVersion);
    bool NeedsUpdate() const;

    quint16 FirmwareVersion = 0;
    quint16 ImageVersion = 0;
    quint16 DeviceFirmwareVersion = 0;
    quint16 DeviceImageVersion = 0;

private:
    TDevice* m_device;
};
