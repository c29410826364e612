#include "maintenance/uINIImage.h"

#include "device/uDeviceConst.h"
#include "maintenance/KeptRelease.h"
#include "maintenance/UpdateMessages.h"

#include <algorithm>

namespace {
// Firmware that was never versioned reports this word.
constexpr quint16 UnversionedFirmware = 0xABCD;
}

TIniImager::TIniImager(TImageDevice* device, TDeviceState state)
    : m_device(device)
{
    if (state == TDeviceState::Answering)
        ReadDeviceVersions();
}

void TIniImager::KeepRelease(TKeptRelease* kept, const QString& serial)
{
    m_kept = kept;
    m_keptSerial = serial;
}

TIniImager::~TIniImager() = default;

void TIniImager::ReadDeviceVersions()
{
    DeviceFirmwareVersion = 0;
    DeviceImageVersion = m_device->ReadWord(Dev::FL_VERSION);
    const quint16 firmware = m_device->ReadWord(Dev::VERSION);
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

void TIniImager::WriteImage()
{
    if (OnImageStart)
        OnImageStart(this, int(ImageLines.size()));
    // The block that writes the image's version word goes last: an image cut short keeps its old
    // version and is written again, whole, on the next run.
    QList<TImageBlock> blocks = ImageBlocks();
    std::stable_partition(blocks.begin(), blocks.end(), [](const TImageBlock& block) {
        return quint64(block.Address) + quint64(block.Bytes.size()) <= Dev::FL_VERSION || block.Address >= Dev::FL_VERSION + 2;
    });
    for (const TImageBlock& block : blocks) {
        if (!block.Bytes.isEmpty())
            m_device->WriteMemory(block.Address, block.Bytes);
        if (OnImageBlock)
            OnImageBlock(this, block.Index, int(block.Bytes.size()), block.Address);
        Idle();
    }
    ApplyClearWords();
    if (OnImageDone)
        OnImageDone(this);
}

void TIniImager::ApplyClearWords()
{
    for (const QString& word : ClearWords()) {
        if (word == QLatin1String("USERS")) {
            m_device->ClearCards();
        } else if (word == QLatin1String("MEASURES")) {
            ClearMeasurements(ClearLine());
        } else {
            m_device->ClearAlarm();
            m_device->SetClock(QDateTime::currentDateTime());
        }
    }
}

bool TIniImager::ClearMeasurements(const QString& command)
{
    if (m_device->ClearMeasurements())
        return true;
    if (OnSkipped)
        OnSkipped(this, UpdateMessages::MeasuresKept(command));
    return false;
}

void TIniImager::RunCommands()
{
    for (const TCommand& command : Commands()) {
        if (command.Is("USERS", "CLEAR"))
            m_device->ClearCards();
        else if (command.Is("ALARM", "CLEAR"))
            m_device->ClearAlarm();
        else if (command.Is("SETTIME"))
            m_device->SetClock(CommandTime(command.Value));
        // A command that was not carried out is reported as such, not as done.
        else if (command.Is("MEASURES", "CLEAR") && !ClearMeasurements(command.Line))
            continue;
        if (OnCommand)
            OnCommand(this, command.Name, command.Value);
    }
    if (OnCommandsDone)
        OnCommandsDone(this);
}

void TIniImager::Apply(const QString& text)
{
    m_written = {};
    if (OnStart)
        OnStart(this);
    Parse(text);
    if (OnPlanned)
        OnPlanned(this);
    if (DeviceFirmwareVersion < FirmwareVersion) {
        if (m_kept)
            m_kept->Keep({m_keptSerial, DeviceFirmwareVersion, FirmwareVersion, QDateTime::currentDateTimeUtc()}, text);
        ProgramOrThrow();
        m_written.Firmware = true;
    }
    if (DeviceImageVersion < ImageVersion) {
        WriteImage();
        m_written.Image = true;
    }
    RunCommands();
    m_written.Commands = true;
    // The kept release stays until nothing of it is left to write: a run cut after the firmware
    // finds it again at the next connection and writes the rest. One that cannot be deleted only
    // waits for the next update to replace it.
    if (m_kept) {
        try {
            m_kept->Drop();
        } catch (const EException& e) {
            if (OnSkipped)
                OnSkipped(this, e.Message());
        }
    }
    if (OnDone)
        OnDone(this);
}

void TIniImager::Recover(const QString& text)
{
    if (OnStart)
        OnStart(this);
    Parse(text);
    if (FirmwareLines.isEmpty())
        throw EConvertError(QStringLiteral("В файле обновления нет встроенного программного обеспечения."));
    ProgramOrThrow();
    if (OnDone)
        OnDone(this);
}

void TIniImager::Idle() const
{
    if (OnIdle)
        OnIdle();
}

void TIniImager::ProgramOrThrow()
{
    const int result = ProgramFirmware();
    if (result != 0)
        throw EException(QStringLiteral("Программа прошивки завершилась с ошибкой (код %1).").arg(result));
}

int TIniImager::ProgramFirmware()
{
    Idle();
    TProgrammerRun run(m_device);
    run.LimitMs = ProgrammerLimitMs;
    run.OnProgramming = [this] {
        if (OnProgramming)
            OnProgramming(this);
    };
    run.OnLine = [this](const QString& text, int kind) {
        if (OnProgrammerLine)
            OnProgrammerLine(this, text, kind);
    };
    run.OnIdle = [this] { Idle(); };
    run.HandOver();

    int result = 1;
    bool started = false;
    const auto done = [&] {
        if (OnFirmwareDone)
            OnFirmwareDone(this, result);
    };
    try {
        // The user may decline here (the MENU prompt unanswered): the device gets its port back,
        // and no run is reported, since none began.
        if (OnFirmwareStart)
            OnFirmwareStart(this);
        started = true;
        result = run.Run(ProgrammerInput());
    } catch (...) {
        // The programmer's own complaint is what the user must see, whatever the reopening says.
        try {
            run.GiveBack();
            if (started)
                done();
        } catch (const EException&) {
        }
        throw;
    }
    run.GiveBack();
    const QString fault = result == 0 ? VersionFault() : QString();
    if (!fault.isEmpty())
        result = 1;
    done();
    if (!fault.isEmpty())
        throw EException(fault);
    return result;
}

QString TIniImager::VersionFault()
{
    const std::optional<quint16> expected = ExpectedFirmwareVersion();
    if (!expected)
        return {};
    quint16 reported = 0;
    try {
        reported = m_device->ReadWord(Dev::VERSION);
    } catch (const EException& e) {
        // What the device said, if anything: a bootloader's answer has no text of its own.
        const QString detail = e.Message().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(e.Message());
        throw EFirmwareSilent(QStringLiteral("Прошивка записана, но прибор после нее не отвечает%1.").arg(detail));
    }
    if (reported == *expected)
        return {};
    return QStringLiteral("После прошивки прибор сообщает версию ПО %1 вместо %2.")
        .arg(reported == UnversionedFirmware ? QStringLiteral("без номера") : VersionText(reported), VersionText(*expected));
}
