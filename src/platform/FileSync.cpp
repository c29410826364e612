#include "FileSync.h"

#include <QFileDevice>
#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

namespace FileSync {

bool ToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
    int result;
    do {
        result = ::fsync(file.handle());
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool Replace(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && ToDisk(file) && file.commit())
        return true;
    error = file.errorString();
    return false;
}

}
