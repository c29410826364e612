#pragma once
// Reads every measurement of the device's list out of the registrator into a FLAC file in the
// device's folder of the data folder (TMeasureDownload::Visit for each), records the outcome in
// its header and reports the progress over all their blocks. Knows no window: progress goes to
// the callbacks, rows to the log.
#include <QString>
#include <functional>

class TDevice;
class TEventLog;

class TMeasureRead {
public:
    // dataFolder ends with a separator. The device and the log must outlive the object.
    TMeasureRead(TDevice& device, const QString& dataFolder, TEventLog& log);

    // Makes the data folder and the device's folder in it, for the user alone (Locations::
    // DeviceFolder; the device is asked for its serial number). When it cannot, writes the error
    // row "Невозможно создать каталог <folder>" and returns false: nothing was stored, so
    // nothing may be erased.
    bool MakeFolder();

    // Reads every measurement of the list in order: a row "1 из 3, измерение <карта> от <время>"
    // for each, the download's own rows, and "Загрузка измерений из памяти прибора завершена."
    // at the end. A failed exchange or file write throws; what was stored until then stays.
    void Run();

    // Between blocks, files and exchanges: the caller's events run here.
    std::function<void()> OnWait;
    // A measurement's read-out begins; text as its row.
    std::function<void(const QString& text)> OnMeasure;
    // Blocks of 512 bytes read (or counted as done) of all the list's blocks, and the time it
    // still takes (TTimeLeft::Text, empty while there is no rate yet). Also once at the start.
    std::function<void(qint64 blocksDone, qint64 blocks, const QString& timeLeft)> OnMoved;

private:
    QString DeviceFolder() const;

    TDevice& m_device;
    QString m_dataFolder;
    TEventLog& m_log;
};
