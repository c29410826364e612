/*
 * Wraps a blocking IPv4 datagram socket and the address helpers that go with it. The calls build
 * on each other: Open creates the descriptor, Connect fixes the peer, and Send, WaitReadable and
 * Receive then work on that peer alone. System calls that a signal interrupts are repeated, so
 * EINTR does not reach the caller from sending, waiting or receiving.
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TUdpSocket::~TUdpSocket() { Close(); }

int TUdpSocket::Open()
{
    // Opening again drops the earlier socket, which would otherwise leak its descriptor.
    Close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return m_fd < 0 ? errno : 0;
}

bool TUdpSocket::Connect(const QString& dottedAddress, quint16 port)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (m_fd < 0 || !IsDottedIPv4(dottedAddress)
        || ::inet_pton(AF_INET, dottedAddress.toLatin1().constData(), &peer.sin_addr) != 1
        || peer.sin_addr.s_addr == htonl(INADDR_ANY))
        return false;
    // For a datagram socket connect sends nothing: success does not show that the peer exists.
    return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
}

int TUdpSocket::Send(const QByteArray& datagram)
{
    ssize_t sent;
    do {
        sent = ::send(m_fd, datagram.constData(), size_t(datagram.size()), 0);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return errno;
    return sent == datagram.size() ? 0 : EMSGSIZE;
}

TUdpSocket::TWait TUdpSocket::WaitReadable(int ms, int& error)
{
    pollfd p{m_fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, ms);
    } while (ready < 0 && errno == EINTR);
    // A success clears the error, so an old number in the caller's variable cannot be mistaken for
    // a new one.
    error = ready < 0 ? errno : 0;
    if (ready < 0)
        return Failed;
    return ready == 0 ? TimedOut : Readable;
}

qint64 TUdpSocket::Receive(QByteArray& datagram, int maxSize, int& error)
{
    // The buffer must have its full size before recv writes into it; afterwards it is cut to what
    // arrived. A result of 0 is an empty datagram, not the end of a stream.
    datagram.resize(maxSize);
    ssize_t got;
    do {
        got = ::recv(m_fd, datagram.data(), size_t(maxSize), 0);
    } while (got < 0 && errno == EINTR);
    error = got < 0 ? errno : 0;
    datagram.resize(got < 0 ? 0 : int(got));
    return got;
}

void TUdpSocket::Close()
{
    if (m_fd < 0)
        return;
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    // Marks the socket closed, so that a second Close, such as the destructor's, does not close a
    // number the system has since given to something else.
    m_fd = -1;
}

QString LookupIPv4(const QString& hostName)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // With one socket type asked for, the resolver does not list the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(hostName.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return QString();
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    return ok ? QString::fromLatin1(text) : QString();
}

bool IsDottedIPv4(const QString& text)
{
    in_addr address{};
    // inet_pton wants all four parts, so a short form such as 127.1 is refused.
    return !text.isEmpty() && ::inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}
