/*
 * Answers SNTP requests on a loopback UDP socket from a thread of its own. Start binds the socket,
 * learns its port and only then launches Serve, which polls, checks and replies until Stop raises
 * the flag. The descriptor belongs to the object and is closed only after the thread has been
 * joined.
 */
#include "SntpResponder.h"

#include <QDateTime>
#include <QtEndian>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const int kPacketSize = 48;
// Seconds from 1900-01-01 (the NTP era) to 1970-01-01.
const quint64 kNtpToUnix = 2208988800ULL;

// Writes whole seconds and a 32-bit binary fraction, both big-endian. For 1500 ms the seconds are
// 2208988801 and the fraction is (500 << 32) / 1000 = 0x80000000, a half.
void PutTimestamp(unsigned char* at, qint64 unixMs)
{
    const quint64 seconds = quint64(unixMs / 1000) + kNtpToUnix;
    const quint64 fraction = (quint64(unixMs % 1000) << 32) / 1000;
    qToBigEndian(quint32(seconds), at);
    qToBigEndian(quint32(fraction), at + 4);
}
}

TSntpResponder::~TSntpResponder() { Stop(); }

bool TSntpResponder::Start(QString* error)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is left at 0 in the bind, so the system picks a free one; getsockname then reads
    // back which.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        // Runs after the error text is taken, because closing the socket may change errno.
        Stop();
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_stop = false;
    m_thread = std::thread(&TSntpResponder::Serve, this);
    return true;
}

void TSntpResponder::Stop()
{
    // The flag must come before the join, or Serve would not end. Without a started thread or
    // socket both steps below are skipped, so the destructor may call this again.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString TSntpResponder::Address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

void TSntpResponder::Serve()
{
    while (!m_stop) {
        pollfd readable {m_fd, POLLIN, 0};
        // The 100 ms limit makes an idle thread look at the stop flag regularly.
        if (::poll(&readable, 1, 100) <= 0)
            continue;
        unsigned char request[512];
        sockaddr_in peer {};
        socklen_t peerLength = sizeof peer;
        const ssize_t got = ::recvfrom(m_fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        // Only whole client requests (mode 3) get an answer, as a real server does.
        if (got < kPacketSize || (request[0] & 0x07) != 3)
            continue;
        const qint64 received = QDateTime::currentMSecsSinceEpoch();
        unsigned char reply[kPacketSize] = {};
        reply[0] = 0x24;   // no leap warning, version 4, server
        reply[1] = 2;      // stratum
        reply[2] = request[2];
        reply[3] = 0xEC;   // precision about a microsecond
        std::memcpy(reply + 12, "LOCL", 4);
        PutTimestamp(reply + 16, received);            // reference
        std::memcpy(reply + 24, request + 40, 8);      // originate: the request's transmit field, given back
        PutTimestamp(reply + 32, received);            // receive
        PutTimestamp(reply + 40, QDateTime::currentMSecsSinceEpoch());   // transmit
        if (::sendto(m_fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&peer), peerLength) == kPacketSize)
            ++m_answered;
    }
}
