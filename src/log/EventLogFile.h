#pragma once
// The event log written to a file as it grows, so that support can ask for it after the window
// has been closed: one file per run in the log folder, the files of the last runs kept.
#include <QFile>
#include <QString>

class TEventLogFile {
public:
    // How many runs' files the folder keeps, this run's among them.
    static constexpr int Kept = 20;

    // folder: where the files go (the platform's log folder unless given). Nothing is made
    // before the first row.
    explicit TEventLogFile(const QString& folder = QString());

    // Appends one row as the log shows it (time, kind, text) and flushes it, so that the file
    // holds every row even when the program is ended abruptly. A folder or file that cannot be
    // written loses the file, never the program's work.
    void Write(const QString& time, const QString& kind, const QString& text);

    // This run's file; empty before the first row or when it could not be made.
    QString FileName() const;

private:
    bool Open();
    void RemoveOldest();

    QString m_folder;
    QFile m_file;
    bool m_failed = false;
};
