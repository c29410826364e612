/*
 * Opens a terminal device raw at 115200 baud and trades byte frames over it. Transact sends a
 * frame and then collects its answer; the free functions at the end build the frames. The
 * descriptor does not block, so Write and Read do their waiting in poll, which lets both give up.
 * Once Read has set hungUp_, later reads return empty at once.
 */
#include "SlaveLine.h"
#include <QElapsedTimer>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

SlaveLine::SlaveLine(const QString& path)
{
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(fd_, TCSANOW, &tio);
}

SlaveLine::~SlaveLine()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool SlaveLine::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The 3 seconds bound one stall, not the whole write: the next full buffer starts them
            // anew.
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 3000) <= 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

QByteArray SlaveLine::Read(int count, int timeoutMs)
{
    QByteArray in;
    QElapsedTimer timer;
    timer.start();
    while (in.size() < count && !hungUp_) {
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            continue;
        char buffer[4096];
        // Capped at what is still missing, so surplus bytes stay in the line for the next Read.
        const ssize_t n = ::read(fd_, buffer, size_t(qMin<qsizetype>(sizeof buffer, count - in.size())));
        if (n > 0)
            in.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            hungUp_ = true;
    }
    return in;
}

QByteArray SlaveLine::Transact(const QByteArray& frame, int answerSize, int timeoutMs)
{
    return Write(frame) ? Read(answerSize, timeoutMs) : QByteArray();
}

QByteArray SetAddressFrame(quint32 address)
{
    // The fill sets the command byte; the address then overwrites the other four, so 0x12345678
    // gives 80 78 56 34 12.
    QByteArray frame(5, char(0x80));
    qToLittleEndian(address, frame.data() + 1);
    return frame;
}

QByteArray ReadFrame(quint16 count)
{
    QByteArray frame(3, char(0x81));
    qToLittleEndian(count, frame.data() + 1);
    return frame;
}

QByteArray WriteByteFrame(quint8 byte)
{
    return QByteArray("\x83", 1) + char(byte);
}
