#pragma once
// A time server's clock through one SNTP exchange (48-byte messages over UDP). The exchange runs
// on a worker thread; to the caller a query is one blocking call whose events have run on the
// caller's own thread by the time it returns, so the handlers run on the caller's thread.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class TSNTPClient : public QObject {
    Q_OBJECT
public:
    explicit TSNTPClient(QObject* owner = nullptr);

    // Difference in seconds, "%.3f" with the user's decimal separator; empty before a reply.
    const QString& aSecsDiffDisp() const { return m_secsDiffDisp; }
    // Offset of the server clock against the local clock in days, from the last valid reply.
    double Difference() const { return m_difference; }

    QString Host;       // host name or dotted IPv4 address
    quint16 Port = 123;

    // Whether a server's time (UTC) can be right for the caller; a reply whose time is not counts
    // as no reply. None: every time can. Called on the query's worker thread.
    std::function<bool(const QDateTime& utc)> Plausible;

    // The server's time (UTC) when it sent its reply.
    std::function<void(TSNTPClient* sender, const QDateTime& dateTime)> OnTime;
    // -1: the server cannot be reached or resolved, or no valid reply came in time; otherwise
    // the system's socket error number and its words.
    std::function<void(TSNTPClient* sender, int errCode, const QString& errMessage)> OnError;

    // One exchange with Host:Port. Returns once the exchange has ended and its event has run; an
    // exception thrown by a handler leaves Query after that.
    void Query();

    // A dotted IPv4 address for a host name or address; "0.0.0.0" for empty text, empty text
    // when the name does not resolve or the address does not parse.
    static QString ResolveHost(const QString& text);
    // A UTC date-time as the wall clock of the system's time zone shows it (daylight saving
    // included); the value unchanged when the conversion fails.
    static QDateTime UtcToLocal(const QDateTime& value);

    // The timestamp fraction for a number of milliseconds: ms / 1000 x (2^32 - 1), nearest,
    // ties to even.
    static quint32 EncodeFraction(int milliseconds);
    // An SNTP timestamp (seconds since 1900, fraction) as seconds since 1900-01-01 00:00 UTC;
    // 0 seconds read as no time (the fraction alone). Seconds below 2^31 belong to the era that
    // begins in 2036 (RFC 4330, section 3).
    static double ReadTimestamp(const char* bytes);
    // Seconds since 1900-01-01 00:00 UTC as the 8 bytes of an SNTP timestamp.
    static QByteArray WriteTimestamp(const QDateTime& utc);

    // Instants are seconds since 1900-01-01 00:00 UTC (0: none).
    static double SecondsSince1900(const QDateTime& utc);
    static QDateTime FromSecondsSince1900(double seconds);

    // The request of a new exchange: version 4, client mode, every field zero but the transmit
    // field, which carries a random value rather than this computer's clock (RFC 4330 allows
    // either). The value tells nothing about the computer, and a server's answer is known by
    // giving it back in its originate field; nobody who has not seen the request can forge one.
    QByteArray Request();
    // Takes a server's answer to the last Request that arrived at arrivalTime (seconds since
    // 1900): the results when it is valid (then true), else nothing. A reply is no time when it
    // is shorter than a message, when its server's clock is unsynchronised (leap indicator 3),
    // when it is no server's answer, when it has no transmit time, when its originate field does
    // not carry the request's transmit value back, or when Plausible says no.
    bool TakeReply(const QByteArray& reply, double arrivalTime);

private:
    friend class TCommThread;
    void ClearResults();

    QString m_secsDiffDisp;
    double m_difference = 0;
    QString m_address;   // what Host resolved to
    QByteArray m_nonce;   // the request's transmit field as it went out
    double SendTime = 0;
    double OriginateTime = 0;
    double ReceiveTime = 0;
    double TransmitTime = 0;
    double ArrivalTime = 0;
};
