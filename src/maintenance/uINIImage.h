#pragma once
// Brings a connected registrator up to a release of the web service: compares its firmware and
// flash-image versions with the offered ones, and applies a release file (flash image blocks,
// maintenance commands, firmware through the flash programmer).
#include "Exception.h"
#include "ImageDevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class TDevice;
class TKeptRelease;

// A text of a release or a version that is not what it should be.
class EConvertError : public EException {
public:
    using EException::EException;
};

class TIniImager {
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

    // "PATCH" (any case) is 0xFFFF, a text without "." is 0, "major.minor" is
    // major * 256 + minor kept to 16 bits. Throws EConvertError when a part is no integer.
    static quint16 ParseVersion(const QString& text);
    // An integer as the release file writes it: leading blanks and a sign, then decimal digits
    // or hexadecimal ones after "$" or "0x". Throws EConvertError otherwise.
    static qint32 ParseInteger(const QString& text);
    // "major.minor" of a version word.
    static QString VersionText(quint16 version);

    // The longest release text taken, in characters. A release can write no more than the
    // device's memory outside its measurements (registers, pictures and 256 card slots: 640 KB,
    // 1.3 MB as hexadecimal text) and a full firmware flash (48.25 KB, about 160 KB of TI-TXT):
    // some 1.5 MB in all; the rest is room for comments.
    static constexpr qint64 MaxReleaseLength = 4 * 1024 * 1024;
    // Throws EConvertError for a release of that many characters above MaxReleaseLength.
    static void CheckReleaseLength(qint64 length);

    void ReadDeviceVersions();
    void SetServerVersions(const QString& firmwareVersion, const QString& imageVersion);
    bool NeedsUpdate() const;

    // Takes a release apart. Everything it holds is checked here (numbers, image bytes, clock
    // texts, the firmware's own version word against the declared version), so that a release
    // that does not parse fails before anything reaches the device.
    void Parse(const QString& text);
    void WriteImage();
    void RunCommands();
    // Returns the programmer's result: 0 success, else failure. A run that ended well but after
    // which the device reports another firmware version than the release's throws EException,
    // as does a programmer stopped because it ran past ProgrammerLimitMs and a decline of the
    // caller's OnFirmwareStart, which throws before the programmer starts.
    int ProgramFirmware();
    // Nothing of the release reaches the device after a failed firmware run: it throws EException.
    void Apply(const QString& text);
    // Flashes only the firmware of the release, for a device held in its bootloader. Throws as
    // Apply does, and EConvertError for a release without a firmware.
    void Recover(const QString& text);

    // Before Apply runs the programmer, the release and a marker go to kept, for the device of
    // that serial number; they are dropped once the device reports the new firmware version.
    void KeepRelease(TKeptRelease* kept, const QString& serial);

    // One decoded line of the flash image.
    struct TImageBlock {
        int Index;          // in ImageLines
        quint32 Address;
        QByteArray Bytes;
    };
    const QList<TImageBlock>& ImageBlocks() const { return m_blocks; }
    // The words of the image's CLEAR line that act on the device, in the order they act.
    const QStringList& ClearWords() const { return m_clearWords; }
    // The firmware text as the programmer receives it (lines ending in CR LF).
    QByteArray ProgrammerInput() const;
    // The version word the firmware carries at its version address; none when the text is not
    // one the programmer reads or does not write that word.
    std::optional<quint16> FirmwareWord() const { return m_firmwareWord; }

    // The flash programmer: the installed or built "bsl" (Locations) unless set.
    static QString ProgrammerPath();
    static void SetProgrammerPath(const QString& path);

    // The programmer's whole run at most, in real time: a full flash over the slowest line takes
    // a few minutes. A programmer that hangs past it is stopped and the run fails; the kept
    // release stays for a recovery. Not scaled with the program's clock, which tests shrink: the
    // real programmer needs its real time there too.
    int ProgrammerLimitMs = 10 * 60 * 1000;

    QStringList ImageLines;
    QStringList FirmwareLines;
    QStringList CommandLines;
    quint16 FirmwareVersion = 0;
    quint16 ImageVersion = 0;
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
    // What the run left undone without failing, with the reason: a command of the release that
    // was passed over, a kept release that could not be deleted.
    std::function<void(TIniImager*, const QString& text)> OnSkipped;
    // The caller's wait, run between image blocks and while the programmer's output is awaited
    // (the device is closed then). The imager itself never runs the caller's events: a port
    // removal handled there would free the device under the update.
    std::function<void()> OnIdle;

private:
    void Idle() const;
    void DecodeImage();
    void CheckCommands() const;
    void ApplyClearWords();
    // Erases the measurement memory only while nothing in it would be lost, and tells whether
    // it did; command is the release's text that asked for it.
    bool ClearMeasurements(const QString& command);
    void CheckFirmwareWord();
    // ProgramFirmware, a failed run thrown as EException.
    void ProgramOrThrow();
    // Empty when the device reports the version the firmware run was to give it.
    QString VersionFault();
    // Runs the programmer on the update file and reads its output; the port is closed.
    int RunProgrammer(const QString& updateFile);

    TKeptRelease* m_kept = nullptr;
    QString m_keptSerial;
    std::unique_ptr<TImageDevice> m_ownDevice;
    TImageDevice* m_device;
    QList<TImageBlock> m_blocks;
    QStringList m_clearWords;
    QString m_clearLine;
    std::optional<quint16> m_firmwareWord;
};
