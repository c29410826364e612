/*
 * Syncs file contents and folder entries with fsync, and builds from both a replacement that
 * leaves the old file alone until commit.
 */
#include "FileSync.h"

#include "PrivateFiles.h"
#include "SystemText.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace FileSync {

namespace {
int SyncDescriptor(int fd)
{
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}
}

bool ToDisk(QFileDevice& file)
{
    return file.flush() && SyncDescriptor(file.handle()) == 0;
}

bool FolderToDisk(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = SyncDescriptor(fd) == 0;
    ::close(fd);
    return synced;
}

bool Replace(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    // The mode is narrowed before any byte goes in, and the bytes are synced before commit renames
    // them into place.
    if (file.open(QIODevice::WriteOnly) && PrivateFiles::Restrict(file) && file.write(bytes) == bytes.size()
        && ToDisk(file) && file.commit()) {
        // The new file is already in place here, so false no longer means that the old one was
        // kept.
        if (FolderToDisk(QFileInfo(path).path()))
            return true;
        error = SystemText::OfCode(errno);
        return false;
    }
    error = SystemText::OfFile(file);
    return false;
}

}
