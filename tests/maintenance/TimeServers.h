#pragma once
// Time servers on 127.0.0.1 for the tests: chronyd on a spare port, and a scripted server that
// answers each request with the datagrams a test chooses.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A UDP port on 127.0.0.1 that nobody listens on at this moment.
quint16 SpareUdpPort();

// chronyd serving its (never changed) system time at stratum 8; stopped with the object.
class TChronyd {
public:
    TChronyd();
    ~TChronyd();
    // Empty once it answers; otherwise why it does not.
    QString Error() const { return m_error; }
    quint16 Port() const { return m_port; }
    QString Server() const { return "127.0.0.1:" + QString::number(m_port); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

// One reply of the scripted server.
struct TSntpReply {
    quint8 head = 0x24;            // leap 0, version 4, mode 4 (server)
    quint8 stratum = 2;
    // The originate field; none: the request's transmit field given back, as servers do.
    std::optional<QByteArray> originate;
    QDateTime receive;             // invalid: the transmit time
    QDateTime transmit;            // invalid: zero seconds (and fraction)
    int size = 48;
    // The reply to that request.
    QByteArray Bytes(const QByteArray& request) const;
};

class TFakeTimeServer {
public:
    // The datagrams answering one request; none: the server stays silent.
    using TScript = std::function<QList<QByteArray>(const QByteArray& request)>;
    // delayMs before the first datagram of an answer, gapMs between its datagrams (a stream).
    explicit TFakeTimeServer(TScript script, int delayMs = 0, int gapMs = 0);
    ~TFakeTimeServer();
    quint16 Port() const { return m_port; }
    QString Server() const { return "127.0.0.1:" + QString::number(m_port); }
    QList<QByteArray> Requests() const;

private:
    void Serve();

    TScript m_script;
    int m_delayMs;
    int m_gapMs;
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};
