#include "FolderFiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderFiles {

int DeleteRegularFiles(const QString& folder, const QString& pattern)
{
    const QStringList names =
        QDir(folder).entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names.isEmpty())
        return 0;
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    int deleted = 0;
    for (const QString& name : names) {
        const QByteArray entry = QFile::encodeName(name);
        struct stat info {};
        // The entry itself, never what a link points to; should it be swapped for a folder
        // after this look, unlinkat refuses it, and a link swapped in goes without its target.
        if (::fstatat(dir, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlinkat(dir, entry.constData(), 0) == 0)
            ++deleted;
    }
    ::close(dir);
    return deleted;
}

}
