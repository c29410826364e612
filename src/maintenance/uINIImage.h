#pragma once
// Brings a connected registrator up to a release of the web service: compares its firmware and
// flash-image versions with the offered ones, and applies a release file (flash image blocks,
// maintenance commands, firmware through the flash programmer).
#include "maintenance/ImageDevice.h"
#include "maintenance/ProgrammerRun.h"
#include "maintenance/ReleaseFile.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class TDevice;
class TKeptRelease;

// The programmer wrote the firmware, but the device answers nothing after it: held in its
// bootloader (the MENU button still pressed as the port was opened again) or gone.
class EFirmwareSilent : public EException {
public:
    using EException::EException;
};

// The imager is the release it applies: callers read its lines, versions and blocks from it.
class TIniImager : public TReleaseFile {
public:
    // Answering: the device's versions are read at once, the device must be connected.
    // FirmwareSilent: a device whose firmware does not answer (erased by a programming run that
    // was cut short); only its bootloader does, so nothing is read and its versions count as 0.
    enum class TDeviceState { Answering, FirmwareSilent };
    explicit TIniImager(TDevice* device, TDeviceState state = TDeviceState::Answering);
    // The same for any device that offers what a release needs; the imager does not own it.
    explicit TIniImager(TImageDevice* device, TDeviceState state = TDeviceState::Answering);
    ~TIniImager();
    TIniImager(const TIniImager&) = delete;
    TIniImager& operator=(const TIniImager&) = delete;

    void ReadDeviceVersions();
    void SetServerVersions(const QString& firmwareVersion, const QString& imageVersion);
    bool NeedsUpdate() const;

    void WriteImage();
    void RunCommands();
    // Returns the programmer's result: 0 success, else failure. A run that ended well but after
    // which the device reports another firmware version than the release's throws EException
    // (EFirmwareSilent when it does not answer at all), as does a programmer stopped because it ran past ProgrammerLimitMs and a decline of the
    // caller's OnFirmwareStart, which throws before the programmer starts.
    int ProgramFirmware();
    // Nothing of the release reaches the device after a failed firmware run: it throws EException.
    void Apply(const QString& text);
    // The parts of the release the last Apply has put into the device, each once it was whole: a
    // run that throws has left the device with these and without the rest.
    struct TWritten {
        bool Firmware = false;
        bool Image = false;
        bool Commands = false;
    };
    const TWritten& Written() const { return m_written; }
    // Flashes only the firmware of the release, for a device held in its bootloader. Throws as
    // Apply does, and EConvertError for a release without a firmware.
    void Recover(const QString& text);

    // Before Apply runs the programmer, the release and a marker go to kept, for the device of
    // that serial number; they are dropped once the whole release is in the device. A device that
    // reports the new firmware while its release is still kept was cut before the rest.
    void KeepRelease(TKeptRelease* kept, const QString& serial);

    // The flash programmer: the installed or built "bsl" (Locations) unless set.
    static QString ProgrammerPath() { return TProgrammerRun::ProgrammerPath(); }
    static void SetProgrammerPath(const QString& path) { TProgrammerRun::SetProgrammerPath(path); }

    // The programmer's whole run at most, in real time (see TProgrammerRun::DefaultLimitMs).
    int ProgrammerLimitMs = TProgrammerRun::DefaultLimitMs;

    quint16 DeviceFirmwareVersion = 0;
    quint16 DeviceImageVersion = 0;

    std::function<void(TIniImager*, int count)> OnImageStart;
    std::function<void(TIniImager*, int index, int size, quint32 address)> OnImageBlock;
    std::function<void(TIniImager*)> OnImageDone;
    std::function<void(TIniImager*)> OnFirmwareStart;
    std::function<void(TIniImager*)> OnProgramming;
    std::function<void(TIniImager*, const QString& text, int kind)> OnProgrammerLine;
    std::function<void(TIniImager*, int result)> OnFirmwareDone;
    std::function<void(TIniImager*, const QString& name, const QString& value)> OnCommand;
    std::function<void(TIniImager*)> OnDone;
    std::function<void(TIniImager*)> OnCommandsDone;
    std::function<void(TIniImager*)> OnStart;
    // Apply has read the release: its versions stand beside the device's, nothing is written yet.
    std::function<void(TIniImager*)> OnPlanned;
    // What the run left undone without failing, with the reason: a command of the release that
    // was passed over, a kept release that could not be deleted.
    std::function<void(TIniImager*, const QString& text)> OnSkipped;
    // The caller's pause, run between image blocks and while the programmer's output is awaited
    // (the device is closed then).
    std::function<void()> OnIdle;

private:
    void Idle() const;
    void ApplyClearWords();
    // Erases the measurement memory only while nothing in it would be lost, and tells whether
    // it did; command is the release's text that asked for it.
    bool ClearMeasurements(const QString& command);
    // ProgramFirmware, a failed run thrown as EException.
    void ProgramOrThrow();
    // Empty when the device reports the version the firmware run was to give it.
    QString VersionFault();

    TWritten m_written;
    TKeptRelease* m_kept = nullptr;
    QString m_keptSerial;
    std::unique_ptr<TImageDevice> m_ownDevice;
    TImageDevice* m_device;
};
