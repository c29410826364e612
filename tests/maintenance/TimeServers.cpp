/*
 * Runs time servers on the loopback address: a real chronyd as a child process, and a scripted one
 * on its own thread. chronyd gets a port number found by binding and closing a socket, then is
 * asked for the time until it answers. The scripted server keeps its socket, records each datagram
 * and sends back what its script returns for it.
 */
#include "TimeServers.h"

#include "uSNTP.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Port 0 lets the kernel choose, and getsockname tells which port it chose. On failure the result
// is -1 and bound is left as it was; otherwise the caller must close the descriptor.
int BoundSocket(quint16 port, quint16& bound)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    bound = ntohs(address.sin_port);
    return fd;
}

// Whether an SNTP server answers on the port within the time given.
bool Answers(quint16 port, int ms)
{
    quint16 own = 0;
    const int fd = BoundSocket(0, own);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray request = TSNTPClient().Request();
    ::sendto(fd, request.constData(), 48, 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
    pollfd p{fd, POLLIN, 0};
    // Any datagram counts as the answer; its content is not read.
    const bool answered = ::poll(&p, 1, ms) == 1;
    ::close(fd);
    return answered;
}
}

quint16 SpareUdpPort()
{
    quint16 port = 0;
    // Closed before the number is handed out, since chronyd has to bind the same port itself.
    const int fd = BoundSocket(0, port);
    ::close(fd);
    return port;
}

TChronyd::TChronyd()
{
    const QString chronyd = QStandardPaths::findExecutable("chronyd", {"/usr/sbin", "/sbin", "/usr/bin"});
    if (chronyd.isEmpty()) {
        m_error = "chronyd is not installed (scripts/setup installs it)";
        return;
    }
    m_port = SpareUdpPort();
    QFile config(m_dir.filePath("chrony.conf"));
    config.open(QIODevice::WriteOnly);
    // With "local", chronyd serves its own clock without any upstream source. The last directives
    // but the pidfile turn off its command sockets, so it can run beside a system chronyd.
    config.write(QString("port %1\n"
                         "bindaddress 127.0.0.1\n"
                         "allow 127.0.0.1\n"
                         "local stratum 8\n"
                         "cmdport 0\n"
                         "bindcmdaddress /\n"
                         "pidfile %2\n")
                     .arg(m_port)
                     .arg(m_dir.filePath("chronyd.pid"))
                     .toUtf8());
    config.close();
    // With -d chronyd logs to stderr, and merging puts that log into the error text read below.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // -x: the system clock is never touched; -U: also without root.
    m_process.start(chronyd, {"-x", "-d", "-U", "-f", config.fileName()});
    if (!m_process.waitForStarted()) {
        m_error = "chronyd does not start: " + m_process.errorString();
        return;
    }
    // Only a chronyd that never comes up ends the wait: a loaded machine may take long to start one.
    for (int attempt = 0; attempt < 600; ++attempt) {
        // A port nobody listens on yet uses up the full 100 ms, so 600 attempts last about a
        // minute.
        if (Answers(m_port, 100))
            return;
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    m_error = "chronyd does not answer: " + QString::fromLocal8Bit(m_process.readAll());
}

TChronyd::~TChronyd()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QByteArray TSntpReply::Bytes(const QByteArray& request) const
{
    QByteArray bytes(48, '\0');
    bytes[0] = char(head);
    bytes[1] = char(stratum);
    const auto put = [&](int at, const QDateTime& time) {
        if (time.isValid())
            bytes.replace(at, 8, TSNTPClient::WriteTimestamp(time));
    };
    // Padded or cut to exactly 8 bytes, so an originate of any length leaves the later fields in
    // place. Without one the request's transmit value is echoed.
    bytes.replace(24, 8, originate.value_or(request.mid(40, 8)).leftJustified(8, '\0', true));
    put(32, receive.isValid() ? receive : transmit);
    put(40, transmit);
    // Cut last, so that a short reply is the true beginning of a full one.
    bytes.resize(size);
    return bytes;
}

TFakeTimeServer::TFakeTimeServer(TScript script, int delayMs, int gapMs)
    : m_script(std::move(script)), m_delayMs(delayMs), m_gapMs(gapMs)
{
    m_fd = BoundSocket(0, m_port);
    m_thread = std::thread([this] { Serve(); });
}

TFakeTimeServer::~TFakeTimeServer()
{
    // Serve uses the socket until it sees the flag, so the thread is joined before the descriptor
    // is closed. An idle server notices within its 20 ms poll.
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
}

QList<QByteArray> TFakeTimeServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void TFakeTimeServer::Serve()
{
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 20) != 1)
            continue;
        char buffer[512];
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length);
        if (got < 0)
            continue;
        const QByteArray request(buffer, int(got));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests << request;
        }
        // The request is already recorded and the lock released, so Requests() shows it during the
        // delay.
        if (m_delayMs > 0)
            QThread::msleep(ulong(m_delayMs));
        bool first = true;
        for (const QByteArray& reply : m_script(request)) {
            if (m_stop)
                break;
            // Three replies with a gap of 50 ms go out at 0, 50 and 100 ms after the first delay.
            if (!first && m_gapMs > 0)
                QThread::msleep(ulong(m_gapMs));
            first = false;
            ::sendto(m_fd, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&peer), length);
        }
    }
}
