/*
 * Opens a serial device in raw mode at 115200 baud and moves bytes over it with bounded waits. The
 * descriptor is non-blocking, so Write and Read wait in poll and a silent line cannot hold the
 * caller for ever. Open has to succeed before the other calls; the destructor closes the
 * descriptor, also when Open failed after obtaining it.
 */
#include "LoaderPort.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace Bsl {

LoaderPort::~LoaderPort()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool LoaderPort::Open(const QString& path, QString* error)
{
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios tio{};
    if (fd_ < 0 || tcgetattr(fd_, &tio) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    // CLOCAL ignores the modem control lines, so no carrier signal is needed; CREAD enables the
    // receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    DiscardInput();
    return true;
}

bool LoaderPort::Write(const QByteArray& bytes)
{
    for (int at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.constData() + at, size_t(bytes.size() - at));
        if (n > 0) {
            at += int(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            // The output queue is full. The one-second limit starts anew at each stall, so it does
            // not bound the whole transfer.
            pollfd out{fd_, POLLOUT, 0};
            if (poll(&out, 1, 1000) <= 0)
                return false;
        }
    }
    return true;
}

QByteArray LoaderPort::Read(int size, int timeoutMs)
{
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    while (bytes.size() < size) {
        // The deadline covers the whole call: with 500 ms given and 120 gone, poll waits at most
        // 380.
        const qint64 left = timeoutMs - timer.elapsed();
        pollfd in{fd_, POLLIN, 0};
        if (left <= 0 || poll(&in, 1, int(left)) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(fd_, buffer, size_t(qMin<int>(int(sizeof buffer), size - int(bytes.size()))));
        if (n > 0)
            bytes.append(buffer, int(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return bytes;
}

void LoaderPort::DiscardInput()
{
    tcflush(fd_, TCIFLUSH);
}
}
