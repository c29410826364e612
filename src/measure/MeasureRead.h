#pragma once
// Reads every measurement of the device's list out of the registrator into a FLAC file in the
// device's folder of the data folder (TMeasureDownload::Visit for each), records the outcome in
// its header and reports the progress over all their blocks. Knows no window: progress, rows and
// the owner's stop come through the work context.
#include <QString>

class TDevice;
class TWorkContext;

class TMeasureRead {
public:
    // dataFolder ends with a separator. The device and the work must outlive the object.
    TMeasureRead(TDevice& device, const QString& dataFolder, TWorkContext& work);

    // Makes the data folder and the device's folder in it, for the user alone (Locations::
    // DeviceFolder; the device is asked for its serial number). When it cannot, writes the error
    // row "Невозможно создать каталог <folder>" and returns false: nothing was stored, so
    // nothing may be erased.
    bool MakeFolder();

    // Reads every measurement of the list in order: a row "1 из 3, измерение <карта> от <время>"
    // for each, the download's own rows, and "Загрузка измерений из памяти прибора завершена."
    // at the end. A failed exchange or file write throws; what was stored until then stays.
    //
    // The progress counts the bytes of all the list's blocks (read, or counted as done when a
    // measurement needs no read), with the current measurement's row as its text and the time
    // it still takes; it comes once at the start and after every block. The owner may stop the
    // read between any two blocks: Run then writes "Чтение измерений прервано." and throws
    // ECancelled. The measurements read until then are complete files with their headers
    // written, the one under way is left as it was, and the next visit does not read the
    // complete ones again.
    void Run();

    // Measurements whose visit ended in the last Run (read, kept, or rated without a read).
    int Visited() const { return m_visited; }

private:
    QString DeviceFolder() const;

    TDevice& m_device;
    QString m_dataFolder;
    TWorkContext& m_work;
    int m_visited = 0;
};
