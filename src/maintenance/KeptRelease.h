#pragma once
// The release a firmware update applies, kept with a marker (serial number, versions, time) from
// before the flash programmer runs until the whole release is in the device. A run cut after the
// flash was erased leaves a device that only its bootloader answers; the kept release is then
// what brings it back, even without the service. A run cut after the firmware leaves a device
// that reports the new firmware with the release still kept: the next update writes the rest. Each registrator's release is kept in its own
// folder of the data folder (Locations::DeviceFolder), so that one device's update never
// replaces or drops another's; earlier versions kept one directly in the data folder, which is
// still found.
#include <QDateTime>
#include <QList>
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

    // The release kept for the registrator of this serial number; dataFolder ends with a
    // separator.
    TKeptRelease(const QString& dataFolder, const QString& serial);
    // Every release kept in the data folder that has its marker, the latest marker first: those
    // in the registrators' folders, and the one an earlier version kept directly in the data
    // folder. Each is for the serial number its marker names.
    static QList<TKeptRelease> All(const QString& dataFolder);

    static QString MarkerName() { return QStringLiteral("update.marker"); }
    static QString ReleaseName() { return QStringLiteral("update.release"); }

    // The registrator the release is kept for.
    const QString& Serial() const { return m_serial; }
    // Puts the release and then the marker on the disk, for the user alone; throws EException
    // when either cannot be written, so that the programmer never runs without them.
    void Keep(const TMarker& marker, const QString& releaseText);
    // The marker of an update that has not been confirmed; none without one or when it cannot
    // be read.
    std::optional<TMarker> Marker() const;
    // The kept release's text; empty when there is none.
    QString ReleaseText() const;
    // The update was confirmed by the device: marker first, then the release; one an earlier
    // version kept directly in the data folder for the same serial number goes as well. Throws
    // EException when a marker cannot be removed.
    void Drop();

private:
    TKeptRelease(const QString& dataFolder, const QString& folder, const QString& serial);
    void Write(const QString& name, const QByteArray& bytes);
    // Removes the marker and the release in folder.
    static void DropIn(const QString& folder);
    static std::optional<TMarker> MarkerIn(const QString& folder);

    QString m_dataFolder;
    QString m_folder;
    QString m_serial;
};
