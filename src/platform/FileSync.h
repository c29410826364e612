#pragma once
// Putting what was written to a file on the disk before the program goes on, so that a power
// cut or a crash right afterwards does not lose it. A file made or renamed lives in its folder's
// entries: they go to the disk as well, or the file may be missing after the cut.
class QByteArray;
class QFileDevice;
class QString;

namespace FileSync {

// Flushes the file's buffer and has the system write the file to the disk; false when either
// fails (the file's error string then says why, or errno for the system's part).
bool ToDisk(QFileDevice& file);

// Has the system write the folder's entries (files made, renamed or removed in it) to the disk.
bool FolderToDisk(const QString& folder);

// Puts bytes in place of the file at path, whole or not at all, readable by the user alone, on
// the disk (its folder's entry too) before it returns; false with the reason in error when it
// could not.
bool Replace(const QString& path, const QByteArray& bytes, QString& error);

}
