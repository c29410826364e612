/*
 * Flashes a release kept on disk into a device whose firmware no longer answers. The release is
 * chosen once, in the constructor; Needed then tells a silent device from a working one by trying
 * a two-byte version read, and Run hands the text to a TIniImager wired to the report. An
 * EException during the run becomes a false result, the error text and a log row.
 */
#include "UpdateRecovery.h"

#include "EventLog.h"
#include "Exception.h"
#include "ProgrammerText.h"
#include "UpdateReport.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"
#include "uMapVariable.h"

TUpdateRecovery::TUpdateRecovery(const QString& dataFolder) : m_dataFolder(dataFolder)
{
    const QList<TKeptRelease> kept = TKeptRelease::All(dataFolder);
    if (!kept.isEmpty())
        m_kept = kept.first();
}

bool TUpdateRecovery::Needed(TDevice& device)
{
    if (!m_kept || !device.IsOpen())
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
    const auto marker = m_kept ? m_kept->Marker() : std::nullopt;
    return marker ? TIniImager::VersionText(marker->NewVersion) : QString();
}

bool TUpdateRecovery::Run(TDevice* device, const TUpdateReport& report, TEventLog& log)
{
    m_error.clear();
    // Taken before the run, because Drop below may remove the very marker this text is read from.
    const QString version = NewVersion();
    try {
        const QString release = m_kept ? m_kept->ReleaseText() : QString();
        if (release.isEmpty())
            throw EException(QStringLiteral("Файл обновления не сохранен."));
        // FirmwareSilent keeps the constructor from reading the versions, a read that a silent
        // device would fail.
        TIniImager imager(device, TIniImager::TDeviceState::FirmwareSilent);
        report.Attach(imager, log);
        imager.Recover(release);
        // It answers again, with its own serial number.
        TKeptRelease(m_dataFolder, device->SerialNumber().remove(QChar('\0'))).Drop();
    } catch (const EException& e) {
        m_error = e.Message();
        log.Add(ProgrammerText(m_error), mkError);
        return false;
    }
    log.Add(QStringLiteral("Прибор восстановлен, версия встроенного ПО ") + version + QStringLiteral("."), mkInfo);
    return true;
}
