#include "uSNTP.h"

#include "Clock.h"
#include "Exception.h"
#include "Settings.h"
#include "SystemText.h"
#include "UdpSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocale>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>
#include <exception>

namespace {
const int kMessageSize = 48;
// The request: leap 0, version 4, mode 3 (client). Time servers drop the version-6 requests
// that older clients sent.
const char kRequestHead = 0x23;
// A query gives up this long after its request went out, however many replies came that were no
// time: a server that floods the client with them must not hold it any longer than a silent one.
const int kQueryMs = 10000;
// The wait for a reply goes in slices of at most this long: between them the loop can end early.
const int kWaitMs = 1000;
// Leap indicator 3: the server's clock is not synchronised.
const int kLeapAlarm = 3;
const int kHandOverLookMs = 20;
const double kFractionScale = 4294967295.0;   // 2^32 - 1: the scale the timestamps use
const double kEraSeconds = 4294967296.0;      // 2^32
const qint64 kUnixFrom1900 = 2208988800LL;    // seconds from 1900-01-01 to 1970-01-01

quint32 Word(const char* bytes)
{
    const auto* b = reinterpret_cast<const quint8*>(bytes);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

void PutWord(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}
}

// The one exchange of a query, off the caller's thread. What the client's observers see is
// handed to the caller's thread, and the worker waits until it has run there.
class TCommThread : public QThread {
public:
    explicit TCommThread(TSNTPClient* client) : m_client(client) {}

    std::exception_ptr Failure;   // thrown by a handler on the caller's thread

protected:
    void run() override
    {
        TUdpSocket socket;
        if (const int error = socket.Open()) {
            HandError(error);
            return;
        }
        if (!socket.Connect(m_client->m_address, m_client->Port)) {
            HandError(-1);
            return;
        }
        if (const int error = socket.Send(m_client->Request())) {
            HandError(error);
            return;
        }
        const QDeadlineTimer deadline(Clock::Timeout(kQueryMs));
        for (;;) {
            // The program has ended: nobody waits for the answer any more.
            if (Clock::WaitsEnded())
                return;
            const qint64 left = deadline.remainingTime();
            if (left <= 0) {
                HandError(-1);
                return;
            }
            int error = 0;
            const TUdpSocket::TWait wait = socket.WaitReadable(int(qMin<qint64>(left, Clock::Timeout(kWaitMs))), error);
            if (wait == TUdpSocket::Failed) {
                HandError(error);
                return;
            }
            if (wait == TUdpSocket::TimedOut)
                continue;
            QByteArray reply;
            const qint64 got = socket.Receive(reply, kMessageSize, error);
            if (got < kMessageSize) {
                // Without a time; a short datagram leaves no error to report.
                HandError(error);
                return;
            }
            const double arrival = TSNTPClient::SecondsSince1900(QDateTime::currentDateTimeUtc());
            if (m_client->TakeReply(reply, arrival)) {
                HandTime();
                return;
            }
            // A reply that is no time is dropped; the query's time keeps running.
        }
    }

private:
    void HandError(int code)
    {
        if (code == 0)
            return;
        Hand([client = m_client, code] {
            if (client->OnError)
                client->OnError(client, code, SystemText::OfCode(code));
        });
    }
    void HandTime()
    {
        Hand([client = m_client] {
            if (client->OnTime)
                client->OnTime(client, TSNTPClient::FromSecondsSince1900(client->TransmitTime));
        });
    }
    // Runs the call on the client's thread and waits for it. Exceptions must not cross the
    // event loop: the first one is kept for Query to throw.
    void Hand(const std::function<void()>& call)
    {
        QMetaObject::invokeMethod(
            m_client,
            [this, call] {
                try {
                    call();
                } catch (...) {
                    Failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
    }

    TSNTPClient* m_client;
};

TSNTPClient::TSNTPClient(QObject* owner) : QObject(owner), Host(Settings::TimeServer()) {}

void TSNTPClient::Query()
{
    ClearResults();
    m_address = ResolveHost(Host);
    TCommThread worker(this);
    QEventLoop loop;
    connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the program quits: the worker may be handing a result over
    // just then, and it waits for this thread to take it.
    while (!worker.wait(QDeadlineTimer(kHandOverLookMs)))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (worker.Failure)
        std::rethrow_exception(worker.Failure);
    if (Clock::WaitsEnded())
        throw EException(QStringLiteral("Запрос времени прерван: программа завершается."));
}

void TSNTPClient::ClearResults()
{
    m_difference = 0;
    m_secsDiffDisp.clear();
    m_address.clear();
    m_nonce.clear();
    SendTime = OriginateTime = ReceiveTime = TransmitTime = ArrivalTime = 0;
}

QByteArray TSNTPClient::Request()
{
    QByteArray request(kMessageSize, '\0');
    request[0] = kRequestHead;
    // Zero would be taken for the echo of a server that gives nothing back.
    quint64 nonce = 0;
    while (nonce == 0)
        nonce = QRandomGenerator::system()->generate64();
    m_nonce = QByteArray(8, '\0');
    PutWord(m_nonce, 0, quint32(nonce >> 32));
    PutWord(m_nonce, 4, quint32(nonce));
    request.replace(40, 8, m_nonce);
    SendTime = SecondsSince1900(QDateTime::currentDateTimeUtc());
    return request;
}

bool TSNTPClient::TakeReply(const QByteArray& reply, double arrivalTime)
{
    // The fields end at byte 48: a shorter answer carries no time.
    if (reply.size() < kMessageSize)
        return false;
    const char* bytes = reply.constData();
    const int leap = quint8(bytes[0]) >> 6;
    const int mode = quint8(bytes[0]) & 0x07;
    const int stratum = quint8(bytes[1]);
    if (leap == kLeapAlarm || mode != 4 || stratum < 1 || stratum > 15 || Word(bytes + 40) == 0)
        return false;
    // A server copies the request's transmit field into its originate field; anything else
    // answers some other request, or none.
    if (m_nonce.isEmpty() || reply.mid(24, 8) != m_nonce)
        return false;
    const double transmit = ReadTimestamp(bytes + 40);
    if (Plausible && !Plausible(FromSecondsSince1900(transmit)))
        return false;
    ArrivalTime = arrivalTime;
    TransmitTime = transmit;
    // The originate field holds the request's random value, not a time: the offset counts from
    // the moment the request went out.
    OriginateTime = SendTime;
    ReceiveTime = ReadTimestamp(bytes + 32);
    const double seconds = ((ReceiveTime - OriginateTime) + (TransmitTime - ArrivalTime)) / 2;
    m_difference = seconds / 86400;
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    m_secsDiffDisp = locale.toString(seconds, 'f', 3);
    return true;
}

QString TSNTPClient::ResolveHost(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("0.0.0.0");
    if (!text.at(0).isDigit())
        return LookupIPv4(text);
    return IsDottedIPv4(text) ? text : QString();
}

QDateTime TSNTPClient::UtcToLocal(const QDateTime& value)
{
    if (!value.isValid())
        return value;
    const QDateTime local = value.toLocalTime();
    return local.isValid() ? local : value;
}

quint32 TSNTPClient::EncodeFraction(int milliseconds)
{
    return quint32(std::nearbyint(milliseconds / 1000.0 * kFractionScale));
}

double TSNTPClient::ReadTimestamp(const char* bytes)
{
    const quint32 seconds = Word(bytes);
    const double fraction = Word(bytes + 4) / kFractionScale;
    if (seconds == 0)
        return fraction;
    const double era = (seconds & 0x80000000u) ? 0 : kEraSeconds;
    return era + seconds + fraction;
}

QByteArray TSNTPClient::WriteTimestamp(const QDateTime& utc)
{
    const qint64 ms = utc.toMSecsSinceEpoch() + kUnixFrom1900 * 1000;
    QByteArray bytes(8, '\0');
    PutWord(bytes, 0, quint32(quint64(ms / 1000) & 0xFFFFFFFFu));
    PutWord(bytes, 4, EncodeFraction(int(ms % 1000)));
    return bytes;
}

double TSNTPClient::SecondsSince1900(const QDateTime& utc)
{
    return utc.toMSecsSinceEpoch() / 1000.0 + double(kUnixFrom1900);
}

QDateTime TSNTPClient::FromSecondsSince1900(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds - double(kUnixFrom1900)) * 1000)), Qt::UTC);
}
