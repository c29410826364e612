#include "DeviceUpdate.h"

#include "EventLog.h"
#include "KeptRelease.h"
#include "ProgrammerText.h"
#include "ServiceWrap.h"
#include "UpdateMessages.h"
#include "uDevice.h"
#include "uINIImage.h"

#include <QPointer>
#include <optional>

TDeviceUpdate::TDeviceUpdate(TDevice* device, TServiceWrapper* service, TEventLog& log)
    : m_device(device), m_service(service), m_log(log)
{
}

bool TDeviceUpdate::Due(TDevice* device, const QString& firmwareVersion, const QString& imageVersion)
{
    TIniImager imager(device);
    imager.SetServerVersions(firmwareVersion, imageVersion);
    return imager.NeedsUpdate();
}

TDeviceUpdate::TResult TDeviceUpdate::Run()
{
    m_error.clear();
    m_gone = false;
    TVersion offered;
    try {
        if (!m_service)
            throw EExceptionWebService(QStringLiteral("Нарушена связь с веб-службой."));
        offered = m_service->GetLastFirmwareVersion();
    } catch (const EExceptionWebService& e) {
        m_error = e.Message();
        return TResult::ServiceLost;
    }
    return Update(
        [&](TIniImager& imager) {
            imager.SetServerVersions(offered.FirmwareVersion, offered.ImageVersion);
            return imager.NeedsUpdate();
        },
        [this] { return m_service->GetLastFirmware(); });
}

TDeviceUpdate::TResult TDeviceUpdate::Apply(const QString& release)
{
    m_error.clear();
    m_gone = false;
    return Update([](TIniImager&) { return true; }, [&release] { return release; });
}

TDeviceUpdate::TResult TDeviceUpdate::Update(const std::function<bool(TIniImager&)>& needs,
                                             const std::function<QString()>& release)
{
    if (!m_device)
        throw EException(QStringLiteral("Регистратор не подключен."));
    const QPointer<TDevice> present(m_device);
    bool needed = false;
    bool applying = false;
    try {
        // Held, a device whose port is removed while the update waits is only marked gone: its
        // next exchange fails, and it goes when the update has unwound.
        const TDevice::TOperation holding(m_device);
        std::optional<TKeptRelease> kept;
        TLinkedImageDevice linked(m_device, KeepFolder, &m_log);
        TIniImager imager(&linked);
        needed = needs(imager);
        if (needed) {
            const QString text = release();
            Report.Attach(imager, m_log);
            if (!KeepFolder.isEmpty()) {
                const QString serial = m_device->SerialNumber().remove(QChar('\0'));
                imager.KeepRelease(&kept.emplace(KeepFolder, serial), serial);
            }
            std::optional<TDevice::TIdle> idle;
            if (Report.OnIdle)
                idle.emplace(m_device, Report.OnIdle);
            applying = true;
            imager.Apply(text);
        }
    } catch (const EException& e) {
        m_error = e.Message();
        // A device that went away sends the caller back to the search, whatever failed first.
        if (!present) {
            m_gone = true;
            m_log.Add(ProgrammerText(m_error), mkError);
            throw;
        }
        if (dynamic_cast<const EExceptionWebService*>(&e))
            return TResult::ServiceLost;
        if (!applying)
            throw;
        m_log.Add(ProgrammerText(m_error), mkError);
        return TResult::Failed;
    }
    if (!needed) {
        m_log.Add(UpdateMessages::NotNeeded, mkInfo);
        return TResult::NotNeeded;
    }
    return TResult::Updated;
}
