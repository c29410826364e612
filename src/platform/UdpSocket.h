#pragma once
// One IPv4 datagram socket connected to one peer, with the blocking calls of a request and its
// answer. Failures are the system's error numbers, which SystemText::OfCode turns into words.
#include <QByteArray>
#include <QString>

class TUdpSocket {
public:
    TUdpSocket() = default;
    ~TUdpSocket();
    TUdpSocket(const TUdpSocket&) = delete;
    TUdpSocket& operator=(const TUdpSocket&) = delete;

    // 0, or the system's error number.
    int Open();
    // Fixes the peer. An unspecified or unparsable address (0.0.0.0, empty) is refused, as no
    // datagram can reach it.
    bool Connect(const QString& dottedAddress, quint16 port);
    // 0 once every byte went out, or the system's error number.
    int Send(const QByteArray& datagram);

    enum TWait { Readable, TimedOut, Failed };
    // Waits up to ms milliseconds for a datagram (or a pending error) to be read.
    TWait WaitReadable(int ms, int& error);
    // Reads one datagram, cut to maxSize bytes; -1 with error set on failure.
    qint64 Receive(QByteArray& datagram, int maxSize, int& error);
    // Shuts both directions down and closes; harmless when closed.
    void Close();

private:
    int m_fd = -1;
};

// The first IPv4 address the system's resolver gives for a host name, dotted; empty when the
// name does not resolve.
QString LookupIPv4(const QString& hostName);
// Whether the text is exactly an IPv4 address in four dotted decimal parts.
bool IsDottedIPv4(const QString& text);
