#pragma once
// The release a firmware update applies, kept in the data folder with a marker (serial number,
// versions, time) from before the flash programmer runs until the device reports the new
// firmware. A run cut after the flash was erased leaves a device that only its bootloader
// answers; the kept release is then what brings it back, even without the service.
#include <QDateTime>
#include <QString>
#include <optional>

class TKeptRelease {
public:
    struct TMarker {
        QString Serial;         // the device's serial number
        quint16 OldVersion = 0; // the firmware it had
        quint16 NewVersion = 0; // the firmware the release gives it
        QDateTime Time;         // when the programming began, UTC
    };

    // folder ends with a separator.
    explicit TKeptRelease(const QString& folder);

    static QString MarkerName() { return QStringLiteral("update.marker"); }
    static QString ReleaseName() { return QStringLiteral("update.release"); }

    // Puts the release and then the marker on the disk; throws EException when either cannot
    // be written, so that the programmer never runs without them.
    void Keep(const TMarker& marker, const QString& releaseText);
    // The marker of an update that has not been confirmed; none without one or when it cannot
    // be read.
    std::optional<TMarker> Marker() const;
    // The kept release's text; empty when there is none.
    QString ReleaseText() const;
    // The update was confirmed by the device: marker first, then the release. Throws
    // EException when the marker cannot be removed.
    void Drop();

private:
    void Write(const QString& name, const QByteArray& bytes);

    QString m_folder;
};
