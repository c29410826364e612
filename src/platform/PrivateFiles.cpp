#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace PrivateFiles {

namespace {
const QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
}

bool MakeFolder(const QString& path)
{
    // Made one by one from the top, each with its mode at once: no moment in which a folder of
    // the user's data is open to others.
    QStringList missing;
    for (QString folder = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        if (QFileInfo(folder).path() == folder)
            break;
    }
    for (const QString& folder : missing)
        if (!QDir().mkdir(folder, kOwnerFolder) && !QFileInfo(folder).isDir())
            return false;
    return QFileInfo(path).isDir() && QFile::setPermissions(path, kOwnerFolder);
}

bool Open(QFile& file, QIODevice::OpenMode mode)
{
    if (!file.open(mode, kOwnerFile))
        return false;
    if (Restrict(file))
        return true;
    file.close();
    return false;
}

bool Restrict(QFileDevice& file)
{
    return ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
}

}
