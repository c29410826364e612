#include "MemoryClear.h"

#include "EventLog.h"
#include "Exception.h"
#include "FolderFiles.h"
#include "Locations.h"
#include "MessageKind.h"
#include "SentJournal.h"
#include "uDevice.h"
#include "uMeasure.h"

#include <QDir>
#include <QStringList>

TMemoryClear::TMemoryClear(TDevice& device, const QString& dataFolder, TEventLog& log)
    : m_device(device), m_dataFolder(dataFolder), m_log(log)
{
}

QString TMemoryClear::Refusal(TMeaList& list)
{
    if (!list.MayClearMemory()) {
        if (!list.Complete())
            return QStringLiteral("Память прибора не очищена: не все измерения удалось прочитать.");
        QStringList kept;
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i)->IsOpen())
                kept << list.Caption(i);
        return "Память прибора не очищена: не отправлены на сервер " + kept.join(", ") + ".";
    }
    // The device may have recorded since its list was read: that measurement would go unread.
    const qint32 stored = list.StoredCount();
    if (stored != list.LoadedCount())
        return QString("Память прибора не очищена: число измерений в приборе изменилось (было %1, стало %2).")
            .arg(list.LoadedCount())
            .arg(stored);
    return QString();
}

void TMemoryClear::DeleteKeptFiles()
{
    const QString folder = Locations::DeviceFolder(m_dataFolder, TSentJournal::SerialOf(m_device));
    if (QDir(folder).exists())
        FolderFiles::DeleteRegularFiles(folder, QStringLiteral("*.flac"));
}

bool TMemoryClear::Run(TMeaList& list)
{
    const QString refusal = Refusal(list);
    if (!refusal.isEmpty()) {
        m_log.Add(refusal, mkWarning);
        return false;
    }
    const QString serial = TSentJournal::SerialOf(m_device);
    m_device.ClearMeasurements();
    m_log.Add("Память прибора очищена.", mkInfo);
    // Without a data folder the caller keeps nothing for the device (the working folder is no
    // data folder: its files are not the program's).
    if (m_dataFolder.isEmpty())
        return true;
    DeleteKeptFiles();
    // What the service accepted from this device is gone from it now.
    try {
        TSentJournal(m_dataFolder).Forget(serial);
    } catch (const EException& e) {
        m_log.Add(e.Message(), mkWarning);
    }
    return true;
}
