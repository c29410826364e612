#include "UpdateRecovery.h"

#include "EventLog.h"
#include "Exception.h"
#include "ProgrammerText.h"
#include "UpdateReport.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"
#include "uMapVariable.h"

TUpdateRecovery::TUpdateRecovery(const QString& dataFolder) : m_kept(dataFolder) {}

bool TUpdateRecovery::Needed(TDevice& device)
{
    if (!m_kept.Marker() || !device.IsOpen())
        return false;
    try {
        TMapVariable::ReadValue(&device, Dev::VERSION, 2);
        return false;
    } catch (const EException&) {
        return true;
    }
}

QString TUpdateRecovery::NewVersion() const
{
    const auto marker = m_kept.Marker();
    return marker ? TIniImager::VersionText(marker->NewVersion) : QString();
}

bool TUpdateRecovery::Run(TDevice* device, const TUpdateReport& report, TEventLog& log)
{
    m_error.clear();
    const QString version = NewVersion();
    try {
        const TDevice::TOperation holding(device);
        const QString release = m_kept.ReleaseText();
        if (release.isEmpty())
            throw EException(QStringLiteral("Файл обновления не сохранен."));
        TIniImager imager(device, TIniImager::TDeviceState::FirmwareSilent);
        const auto marker = m_kept.Marker();
        imager.KeepRelease(&m_kept, marker ? marker->Serial : QString());
        report.Attach(imager, log);
        imager.Recover(release);
    } catch (const EException& e) {
        m_error = e.Message();
        log.Add(ProgrammerText(m_error), mkError);
        return false;
    }
    log.Add(QStringLiteral("Прибор восстановлен, версия встроенного ПО ") + version + QStringLiteral("."), mkInfo);
    return true;
}
