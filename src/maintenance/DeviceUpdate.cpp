#include "DeviceUpdate.h"

#include "EventLog.h"
#include "KeptRelease.h"
#include "ReleaseFile.h"
#include "ProgrammerText.h"
#include "ServiceWrap.h"
#include "UpdateMessages.h"
#include "uDevice.h"
#include "uINIImage.h"

#include <optional>

namespace {

QString Serial(TDevice* device) { return device->SerialNumber().remove(QChar('\0')); }

// The release kept for the device when the device already runs its firmware: an update cut
// after the firmware, whose image or commands are still to be written. Empty otherwise.
QString CutRelease(const QString& keepFolder, const QString& serial, quint16 deviceFirmware)
{
    if (keepFolder.isEmpty())
        return {};
    const QString text = TKeptRelease(keepFolder, serial).ReleaseText();
    if (text.isEmpty())
        return {};
    TReleaseFile release;
    try {
        release.Parse(text);
    } catch (const EException&) {
        return {};
    }
    const std::optional<quint16> firmware = release.ExpectedFirmwareVersion();
    return firmware && *firmware == deviceFirmware ? text : QString();
}

// What a run that failed has left in the device and what it has not, for the owner; empty
// unless the firmware went in and something of the release did not.
QString CutText(const TIniImager& imager, bool kept)
{
    const TIniImager::TWritten& written = imager.Written();
    if (!written.Firmware)
        return {};
    const bool image = imager.DeviceImageVersion < imager.ImageVersion;
    const bool commands = !imager.Commands().isEmpty();
    const QString firmware = TIniImager::VersionText(imager.FirmwareVersion);
    const QString imageVersion = TIniImager::VersionText(imager.ImageVersion);
    QStringList missing;
    if (image && !written.Image)
        missing << UpdateMessages::ImageNotWritten(imageVersion);
    if (commands && !written.Commands)
        missing << UpdateMessages::CommandsNotRun;
    if (missing.isEmpty())
        return {};
    return UpdateMessages::Cut(written.Image ? UpdateMessages::FirmwareAndImageWritten(firmware, imageVersion)
                                             : UpdateMessages::FirmwareOnlyWritten(firmware),
                               missing, kept);
}

}

TDeviceUpdate::TDeviceUpdate(TDevice* device, TServiceWrapper* service, TEventLog& log)
    : m_device(device), m_service(service), m_log(log)
{
}

bool TDeviceUpdate::Due(TDevice* device, const QString& firmwareVersion, const QString& imageVersion,
                        const QString& keepFolder)
{
    TIniImager imager(device);
    imager.SetServerVersions(firmwareVersion, imageVersion);
    return imager.NeedsUpdate() || !CutRelease(keepFolder, Serial(device), imager.DeviceFirmwareVersion).isEmpty();
}

TDeviceUpdate::TResult TDeviceUpdate::Run()
{
    m_error.clear();
    m_cut.clear();
    TVersion offered;
    try {
        if (!m_service)
            throw EExceptionWebService(QStringLiteral("Нарушена связь с веб-службой."));
        offered = m_service->GetLastFirmwareVersion();
    } catch (const EExceptionWebService& e) {
        m_error = e.Message();
        return TResult::ServiceLost;
    }
    // The service's release brings the device up to it whole; only when the device is as new as
    // that is a cut update's own release finished.
    QString cut;
    return Update(
        [&](TIniImager& imager) {
            imager.SetServerVersions(offered.FirmwareVersion, offered.ImageVersion);
            if (imager.NeedsUpdate())
                return true;
            cut = CutRelease(KeepFolder, Serial(m_device), imager.DeviceFirmwareVersion);
            return !cut.isEmpty();
        },
        [&] { return cut.isEmpty() ? m_service->GetLastFirmware() : cut; });
}

TDeviceUpdate::TResult TDeviceUpdate::Apply(const QString& release)
{
    m_error.clear();
    m_cut.clear();
    return Update([](TIniImager&) { return true; }, [&release] { return release; });
}

TDeviceUpdate::TResult TDeviceUpdate::Update(const std::function<bool(TIniImager&)>& needs,
                                             const std::function<QString()>& release)
{
    if (!m_device)
        throw EException(QStringLiteral("Регистратор не подключен."));
    bool needed = false;
    bool applying = false;
    try {
        std::optional<TKeptRelease> kept;
        TLinkedImageDevice linked(m_device, KeepFolder, &m_log);
        TIniImager imager(&linked);
        needed = needs(imager);
        if (needed) {
            const QString text = release();
            Report.Attach(imager, m_log);
            if (!KeepFolder.isEmpty()) {
                const QString serial = Serial(m_device);
                imager.KeepRelease(&kept.emplace(KeepFolder, serial), serial);
            }
            applying = true;
            try {
                imager.Apply(text);
            } catch (const EException&) {
                m_cut = CutText(imager, bool(kept));
                throw;
            }
        }
    } catch (const EException& e) {
        m_error = e.Message();
        if (dynamic_cast<const EExceptionWebService*>(&e))
            return TResult::ServiceLost;
        if (!applying)
            throw;
        // The failure first, then what it left: the owner reads the cut as the outcome.
        m_log.Add(ProgrammerText(m_error), mkError);
        if (!m_cut.isEmpty())
            m_log.Add(m_cut, mkWarning);
        return TResult::Failed;
    }
    if (!needed) {
        m_log.Add(UpdateMessages::NotNeeded, mkInfo);
        return TResult::NotNeeded;
    }
    return TResult::Updated;
}
