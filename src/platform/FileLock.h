#pragma once
// A lock on a file that the system takes back when the process ends, however it ends (flock):
// a crash leaves no lock behind for anyone to clear. The file itself stays; it is made 0600 and
// may carry a note of who holds it, for a refused one to read.
#include <QByteArray>
#include <QString>

class TFileLock {
public:
    enum class TResult {
        Taken,
        Busy,     // another holder has it
        Failed,   // the file cannot be made or locked; ErrorString says why
    };

    explicit TFileLock(const QString& path);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // wait: until the holder lets go; otherwise Busy at once. Another TFileLock of the same file
    // in this process is another holder too.
    TResult Lock(bool wait);
    void Unlock();
    bool Locked() const { return m_fd >= 0; }

    // While locked: the file's content becomes the note.
    bool WriteNote(const QByteArray& note);
    // The note in the file at path; empty when there is none (or its holder is still writing it).
    static QByteArray Note(const QString& path);

    const QString& Path() const { return m_path; }
    const QString& ErrorString() const { return m_error; }

private:
    QString m_path;
    int m_fd = -1;
    QString m_error;
};
