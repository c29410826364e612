#include "FileSync.h"

#include <QFileDevice>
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

}
