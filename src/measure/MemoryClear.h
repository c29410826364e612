#pragma once
// Erases the device's measurement memory after a visit, when and only when nothing in it can be
// lost: every measurement was read and accepted by the service, and the device has recorded
// nothing since its list was read. With the memory go the files kept for the device in its folder
// of the data folder and the sent-journal's entries of the device, which only ever stand for what
// the memory holds; nothing else in the data folder is touched. Every path that erases the memory
// after an upload asks this class.
#include <QString>

class TDevice;
class TEventLog;
class TMeaList;

class TMemoryClear {
public:
    // dataFolder ends with a separator; empty when the caller keeps no files and no journal. The
    // device and the log must outlive the object.
    TMemoryClear(TDevice& device, const QString& dataFolder, TEventLog& log);

    // Why the memory must not be erased now, as the log row says it ("Память прибора не
    // очищена: ..."); empty when it may be. list is the one the visit read and uploaded (the
    // sent ones dropped); the device is asked for its STORED count once.
    static QString Refusal(TMeaList& list);

    // Decides with Refusal; when the memory may go, erases it, deletes the *.flac files of the
    // device's folder, writes "Память прибора очищена." and forgets the device's sent-journal
    // entries. A refusal, or a journal that cannot be rewritten, is a warning row. Returns true
    // when the memory was erased. A failed exchange with the device throws.
    bool Run(TMeaList& list);

    // Deletes the measurement files ("*.flac") directly in the device's folder
    // (Locations::DeviceFolder): regular files only, never what a link points to; a missing
    // folder is no error.
    void DeleteKeptFiles();

private:
    TDevice& m_device;
    QString m_dataFolder;
    TEventLog& m_log;
};
