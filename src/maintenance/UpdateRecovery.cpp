#include "UpdateRecovery.h"

#include "Exception.h"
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

std::unique_ptr<TIniImager> TUpdateRecovery::Imager(TDevice* device)
{
    auto imager = std::make_unique<TIniImager>(device, TIniImager::TDeviceState::FirmwareSilent);
    const auto marker = m_kept.Marker();
    imager->KeepRelease(&m_kept, marker ? marker->Serial : QString());
    return imager;
}

void TUpdateRecovery::Run(TIniImager& imager)
{
    const QString release = m_kept.ReleaseText();
    if (release.isEmpty())
        throw EException(QStringLiteral("Файл обновления не сохранен."));
    imager.Recover(release);
}
