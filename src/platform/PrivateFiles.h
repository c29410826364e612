#pragma once
// The program's files about the owner (measurements, what the service accepted, kept releases,
// logs) are the user's alone: their folders 0700 and the files 0600, whatever the umask, also
// when an earlier version left them wider.
#include <QIODevice>
#include <QString>

class QFile;
class QFileDevice;

namespace PrivateFiles {

// Makes the folder and the missing folders above it, each created as 0700, and sets the folder
// itself to 0700; false when it is not a folder afterwards or its mode cannot be set.
bool MakeFolder(const QString& path);

// Opens the file, created as 0600 when missing; an existing one is set to 0600. False, with the
// file closed, when either fails.
bool Open(QFile& file, QIODevice::OpenMode mode);

// Sets an open file (a QSaveFile's before its commit as well) to 0600.
bool Restrict(QFileDevice& file);

}
