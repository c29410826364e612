#pragma once
// What the service accepted, kept in a file of the data folder from the service's "OK" until the
// device's measurement memory is erased. The upload puts an entry on the disk before it writes
// the header back as sent; when that write-back is lost (the cable pulled during it), the next
// visit of the measurement finds the entry and marks it sent instead of sending the file again.
// Runs for several registrators share the file: each entry goes in with one append, and every
// read and rewrite happens under the journal's lock, which appenders take as well.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class TDevice;
class TMeasure;

class TSentJournal {
public:
    struct TEntry {
        QString Serial;         // the device's serial number
        quint32 Address = 0;    // of the measurement's header
        QString Start;          // the measurement's start as its clock bytes hold it, yyyy-MM-ddTHH:mm:ss
        QByteArray Digest;      // MD5 of the file the service accepted, 16 bytes
        bool operator==(const TEntry& other) const;
    };

    // folder ends with a separator.
    explicit TSentJournal(const QString& folder);

    static QString FileName() { return QStringLiteral("sent.journal"); }
    static QString LockName() { return QStringLiteral("sent.journal.lock"); }
    QString Path() const { return m_folder + FileName(); }

    // The serial number as the journal keeps it.
    static QString SerialOf(TDevice& device);
    // The entry of a measurement as its header stands: its FileDigest is the file's digest.
    static TEntry EntryOf(TDevice& device, const TMeasure& measure);

    // Appends the entry and puts it on the disk (the journal's folder entry too, when this made
    // the file); throws EException when that fails.
    void Add(const TEntry& entry);
    // True when the journal holds the measurement's entry. The device is asked for its serial
    // number only when the journal holds any entry at all.
    bool Holds(TDevice& device, const TMeasure& measure);
    bool Contains(const TEntry& entry);
    // Removes the entries of one device and the damaged lines, whose warning would otherwise
    // come back on every read; other devices' entries stay, also one appended meanwhile. Throws
    // EException when the journal cannot be rewritten; it is then left as it was.
    void Forget(const QString& serial);

    // A damaged line (a warning) or a journal that cannot be read (an error): the text and the
    // event log's kind.
    std::function<void(const QString& text, int kind)> OnLog;

private:
    // The file's lines; false when it exists but cannot be read (error then says why).
    bool ReadLines(QList<QByteArray>& lines, QString& error) const;
    void Load();
    static QByteArray Line(const TEntry& entry);
    static bool Parse(const QByteArray& line, TEntry& entry);

    QString m_folder;
    bool m_loaded = false;
    QList<TEntry> m_entries;
};
