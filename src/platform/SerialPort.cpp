/*
 * Wraps QSerialPort in blocking calls with deadlines of their own. Open notes the line settings
 * before QSerialPort touches them, and Close puts them back. Write and Read wait in a loop until
 * the bytes are through or time is up; running out of time gives a short count, while a real
 * failure gives -1. Failures are kept in m_error for LastError; a later success does not clear it,
 * only the next Open does.
 */
#include "SerialPort.h"

#include "Clock.h"
#include "SystemText.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
const int kIntervalMs = 500;
const int kReadPerByteMs = 500;
const int kReadConstantMs = 1000;
const int kWritePerByteMs = 100;
const int kWriteConstantMs = 500;

// QSerialPort reports kinds of failure; the link reports system error numbers.
int ErrnoOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError: return 0;
    case QSerialPort::DeviceNotFoundError: return ENOENT;
    case QSerialPort::PermissionError: return EACCES;
    case QSerialPort::OpenError: return EBUSY;
    case QSerialPort::NotOpenError: return EBADF;
    case QSerialPort::TimeoutError: return ETIMEDOUT;
    case QSerialPort::UnsupportedOperationError: return EINVAL;
    default: return EIO;
    }
}
}

TQtSerialPort::TQtSerialPort() : m_port(std::make_unique<QSerialPort>()) {}

TQtSerialPort::~TQtSerialPort() { Close(); }

// Returns false so that a caller can record the failure and return in one statement.
bool TQtSerialPort::Fail(int code, const QString& text)
{
    m_error = {code, text};
    return false;
}

bool TQtSerialPort::FailFromPort()
{
    return Fail(ErrnoOf(m_port->error()), SystemText::OfQt(m_port->errorString()));
}

TPortOpenResult TQtSerialPort::Open(const QString& name)
{
    Close();
    m_error = {};
    m_name = name;
    m_port->setPortName(name);
    // The line settings the port had before, for Close to put back: QSerialPort changes them
    // as it opens.
    m_saved.reset();
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal. When the probe fails, m_saved stays empty and Close
    // restores nothing.
    const int probe = ::open(QFile::encodeName(name).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe >= 0) {
        termios settings {};
        if (::tcgetattr(probe, &settings) == 0)
            m_saved = std::make_unique<termios>(settings);
        ::close(probe);
    }
    if (m_port->open(QIODevice::ReadWrite))
        return TPortOpenResult::Opened;
    // Recorded before the cases are told apart, so InUse, Missing and Failed leave a reason in
    // LastError too.
    FailFromPort();
    const QString path = name.startsWith('/') ? name : "/dev/" + name;
    switch (m_port->error()) {
    case QSerialPort::DeviceNotFoundError:
        return TPortOpenResult::Missing;
    case QSerialPort::PermissionError:
        // QSerialPort says the same for a port locked by another program and for a device node
        // that this user may not open; only the latter needs the user to do something.
        if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            // Puts the system's own text in place of the one QSerialPort gave; the number is
            // EACCES either way.
            Fail(EACCES, SystemText::OfCode(EACCES));
            return TPortOpenResult::AccessDenied;
        }
        return TPortOpenResult::InUse;
    case QSerialPort::OpenError:
        return TPortOpenResult::InUse;
    default:
        return QFileInfo::exists(path) ? TPortOpenResult::Failed : TPortOpenResult::Missing;
    }
}

bool TQtSerialPort::IsOpen() const { return m_port->isOpen(); }

QString TQtSerialPort::Name() const { return m_name; }

int TQtSerialPort::Descriptor() const { return m_port->isOpen() ? int(m_port->handle()) : -1; }

bool TQtSerialPort::SetLine115200_8N1()
{
    if (!m_port->setBaudRate(QSerialPort::Baud115200) || !m_port->setDataBits(QSerialPort::Data8)
        || !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop))
        return FailFromPort();
    return true;
}

bool TQtSerialPort::Purge()
{
    if (!m_port->clear(QSerialPort::AllDirections))
        return FailFromPort();
    return true;
}

qint64 TQtSerialPort::Write(const QByteArray& data)
{
    if (!m_port->isOpen()) {
        Fail(EBADF, SystemText::OfCode(EBADF));
        return -1;
    }
    if (m_port->write(data) < 0) {
        FailFromPort();
        return -1;
    }
    // For 20 bytes the limit is 20 x 100 + 500 = 2500 ms, before Clock::Timeout.
    QDeadlineTimer deadline(Clock::Timeout(kWritePerByteMs * int(data.size()) + kWriteConstantMs));
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(int(deadline.remainingTime()))) {
            // A timeout is no failure here: the loop ends and the count tells how much went out.
            if (m_port->error() != QSerialPort::TimeoutError) {
                FailFromPort();
                return -1;
            }
            break;
        }
    }
    // What still sits in the port's buffer was not sent: 20 bytes given with 5 pending returns 15.
    return data.size() - m_port->bytesToWrite();
}

qint64 TQtSerialPort::Read(char* buffer, qint64 n, bool continued)
{
    if (!m_port->isOpen()) {
        Fail(EBADF, SystemText::OfCode(EBADF));
        return -1;
    }
    // For 10 bytes the whole read may take 10 x 500 + 1000 = 6000 ms, before Clock::Timeout.
    QDeadlineTimer deadline(Clock::Timeout(kReadPerByteMs * int(n) + kReadConstantMs));
    // A device that has gone silent must not hold the window for the whole read's limit (minutes
    // for a block read): the first byte has the time of one status byte, and after it the gap
    // between bytes counts as before.
    QDeadlineTimer firstByte(Clock::Timeout(kReadPerByteMs + kReadConstantMs));
    const int interval = Clock::Timeout(kIntervalMs);
    qint64 got = 0;
    while (got < n) {
        // Reads before it waits, so bytes that have already come in are taken without a wait, and
        // 0 just means nothing is there yet.
        const qint64 now = m_port->read(buffer + got, n - got);
        if (now < 0) {
            FailFromPort();
            return -1;
        }
        got += now;
        if (got >= n)
            break;
        // The shorter limit wins. In a 10-byte read the first byte may take 1500 ms, or 500 ms if
        // continued; each later wait is cut to 500 ms, or to what is left of the 6000 ms.
        const qint64 wait = qMin(deadline.remainingTime(),
                                 got > 0 || continued ? qint64(interval) : firstByte.remainingTime());
        if (wait <= 0)
            break;
        if (!m_port->waitForReadyRead(int(wait))) {
            if (m_port->error() == QSerialPort::TimeoutError) {
                // Cleared so that a silent line does not linger as the port's error; the bytes
                // received so far, perhaps none, are returned.
                m_port->clearError();
                break;
            }
            FailFromPort();
            return -1;
        }
    }
    return got;
}

void TQtSerialPort::Close()
{
    if (!m_port->isOpen())
        return;
    // Must come before close, while the descriptor is still valid; TCSANOW applies the settings
    // without waiting for pending output.
    if (m_saved)
        ::tcsetattr(int(m_port->handle()), TCSANOW, m_saved.get());
    m_port->close();
}

TPortError TQtSerialPort::LastError() const { return m_error; }

void TQtSerialPort::MoveToThread(QThread* thread) { m_port->moveToThread(thread); }
