#pragma once
// Bringing back a registrator whose firmware update was cut short: its bridge is present, its
// firmware does not answer, and the data folder holds the marker of an update. Its bootloader is
// in ROM and answers with MENU held at plug-in, so the kept release can always be flashed again.
#include "KeptRelease.h"

#include <QString>

class TDevice;
class TEventLog;
class TUpdateReport;

class TUpdateRecovery {
public:
    // The wizard's step that leads the owner through it.
    static constexpr int Step = 25;

    // folder ends with a separator.
    explicit TUpdateRecovery(const QString& dataFolder);

    // True when an update's marker is kept and the opened device does not answer. The device is
    // asked only when there is a marker.
    bool Needed(TDevice& device);
    bool HasRelease() const { return !m_kept.ReleaseText().isEmpty(); }
    // The version the kept release brings, "major.minor".
    QString NewVersion() const;

    // Flashes the kept release into the device held in its bootloader, checks the version the
    // device then reports and lets the kept release go; the run's rows, the last one its outcome,
    // go into log. False on any failure (Error() says it); the release then stays.
    bool Run(TDevice* device, const TUpdateReport& report, TEventLog& log);
    const QString& Error() const { return m_error; }

private:
    TKeptRelease m_kept;
    QString m_error;
};
