#pragma once
// Bringing back a registrator whose firmware update was cut short: its bridge is present, its
// firmware does not answer, and the data folder holds the marker of an update. Its bootloader is
// in ROM and answers with MENU held at plug-in, so the kept release can always be flashed again.
// A device that does not answer cannot tell its serial number: of the releases kept, the one
// whose update began last is flashed; any firmware of the maker's releases brings it back, and
// the update step offers the newest afterwards.
#include "KeptRelease.h"

#include <QString>
#include <optional>

class TDevice;
class TEventLog;
class TUpdateReport;

class TUpdateRecovery {
public:
    // folder ends with a separator.
    explicit TUpdateRecovery(const QString& dataFolder);

    // True when an update's marker is kept and the opened device does not answer. The device is
    // asked only when there is a marker.
    bool Needed(TDevice& device);
    bool HasRelease() const { return m_kept && !m_kept->ReleaseText().isEmpty(); }
    // The version the kept release brings, "major.minor".
    QString NewVersion() const;
    // The registrator the release to be flashed was kept for; empty without one.
    QString Serial() const { return m_kept ? m_kept->Serial() : QString(); }

    // Flashes the kept release into the device held in its bootloader, checks the version the
    // device then reports and lets the release kept for that device go (a release kept for
    // another registrator stays for it); the run's rows, the last one its outcome, go into log.
    // False on any failure (Error() says it); the release then stays.
    bool Run(TDevice* device, const TUpdateReport& report, TEventLog& log);
    const QString& Error() const { return m_error; }

private:
    QString m_dataFolder;
    std::optional<TKeptRelease> m_kept;
    QString m_error;
};
