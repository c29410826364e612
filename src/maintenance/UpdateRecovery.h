#pragma once
// Bringing back a registrator whose firmware update was cut short: its bridge is present, its
// firmware does not answer, and the data folder holds the marker of an update. Its bootloader is
// in ROM and answers with MENU held at plug-in, so the kept release can always be flashed again.
#include "KeptRelease.h"

#include <QString>
#include <memory>

class TDevice;
class TIniImager;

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

    // An imager for the device that flashes the kept release; its handlers are the caller's.
    std::unique_ptr<TIniImager> Imager(TDevice* device);
    // Flashes the kept release with the imager, checks the version the device then reports and
    // lets the kept release go. Throws EException on any failure; the release then stays.
    void Run(TIniImager& imager);

private:
    TKeptRelease m_kept;
};
