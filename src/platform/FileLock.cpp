#include "FileLock.h"

#include "SystemText.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString SystemError() { return SystemText::OfCode(errno); }

// The most a note is read; a note is a few short lines.
const int kNoteLimit = 4096;
}

TFileLock::TFileLock(const QString& path) : m_path(path) {}

TFileLock::~TFileLock() { Unlock(); }

TFileLock::TResult TFileLock::Lock(bool wait)
{
    if (m_fd >= 0)
        return TResult::Taken;
    m_error.clear();
    // A link put in the lock's place is refused, not followed. The descriptor is not inherited:
    // a program this one starts must not hold the lock after it has ended.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        m_error = SystemError();
        if (fd >= 0)
            ::close(fd);
        return TResult::Failed;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool busy = errno == EWOULDBLOCK;
        m_error = SystemError();
        ::close(fd);
        return busy ? TResult::Busy : TResult::Failed;
    }
    m_fd = fd;
    return TResult::Taken;
}

void TFileLock::Unlock()
{
    if (m_fd < 0)
        return;
    // Closing the last descriptor of the file lets the lock go.
    ::close(m_fd);
    m_fd = -1;
}

bool TFileLock::WriteNote(const QByteArray& note)
{
    return m_fd >= 0 && ::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, note.constData(), size_t(note.size()), 0) == note.size();
}

QByteArray TFileLock::Note(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(kNoteLimit) : QByteArray();
}
