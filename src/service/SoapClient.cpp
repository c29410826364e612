#include "SoapClient.h"

#include "Clock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcService, "zorvel3.service")

namespace {
std::atomic<qint64> g_exchangedNs{0};
const int kStallTimeoutMs = 60000;
// A service that trickles its answer byte by byte never stalls; the whole call still ends.
const int kCallDeadlineMs = 120000;

// A request body that can be read only once. Qt's HTTP stack sends a request again when the
// connection drops before the answer, unless the body cannot be read a second time; it then
// fails the reply with ContentReSendError.
class TOnceBody : public QIODevice {
public:
    explicit TOnceBody(const QByteArray& data) : m_data(data) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    // Going back to the start is harmless only while nothing has gone out yet.
    bool reset() override { return m_read == 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_data.size()) - m_read);
        std::memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};
}

TSoapClient::TSoapClient(const QString& wsdlAddress, const QString& service, const QString& port, const QString& ns)
    : m_wsdlAddress(wsdlAddress), m_service(service), m_port(port), m_ns(ns)
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

TSoapClient::~TSoapClient()
{
    for (QNetworkAccessManager* network : m_networks) {
        // Another thread that still runs deletes its own when it next looks at its events, or
        // when it ends.
        const QThread* home = network->thread();
        if (home == QThread::currentThread() || !home || home->isFinished())
            delete network;
        else
            network->deleteLater();
    }
}

QNetworkAccessManager& TSoapClient::Network()
{
    for (QNetworkAccessManager* network : m_networks)
        if (network->thread() == QThread::currentThread())
            return *network;
    auto* network = new QNetworkAccessManager;
    // A redirect would send the call, with the owner's login and password, wherever the answer
    // points: to another computer, or over plain http. No call follows one.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_networks.push_back(network);
    return *network;
}

QUrl TSoapClient::Endpoint()
{
    if (m_description.endpoint.isValid())
        return m_description.endpoint;
    const QUrl address(m_wsdlAddress, QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https"))
        throw ESoapError(QStringLiteral("The description address \"%1\" is not an http or https address.").arg(m_wsdlAddress));
    const Answer answer = Exchange(QNetworkRequest(address), nullptr, Delivery::MayRepeat);
    if (answer.status != 200)
        throw ESoapError(QStringLiteral("The description could not be read: HTTP %1.").arg(answer.status));
    m_description = ReadDescription(answer.body, address, m_service, m_port);
    if (!m_description.targetNamespace.isEmpty())
        m_ns = m_description.targetNamespace;
    if (m_description.endpointMadeSecure)
        qCInfo(lcService).noquote() << QStringLiteral("Описание Web-службы дает адрес http; служба вызывается по адресу %1.")
                                           .arg(m_description.endpoint.toString());
    return m_description.endpoint;
}

TSoapNode TSoapClient::Call(const QString& operation, const QVector<TSoapNode>& params, const AuthSoapHd* header,
                            Delivery delivery)
{
    QNetworkRequest request(Endpoint());
    const auto action = m_description.actions.constFind(operation);
    if (action == m_description.actions.constEnd())
        throw ESoapMissingOperation(operation);
    // The contract's pattern, where the description leaves the action out.
    const QString soapAction = action->isNull() ? m_ns + operation : *action;
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    request.setRawHeader("SOAPAction", '"' + soapAction.toUtf8() + '"');
    const QByteArray envelope = BuildEnvelope(m_ns, operation, params, header);
    const Answer answer = Exchange(request, &envelope, delivery);
    if (answer.status == 200)
        return ParseResponse(answer.body, m_ns, operation);
    // A fault comes with status 500 and its text says more than the status does; a status 500
    // is a failure whatever its body holds.
    if (answer.status == 500)
        ParseResponse(answer.body, m_ns, operation);
    throw ESoapError(QStringLiteral("%1: HTTP %2.").arg(operation).arg(answer.status));
}

qint64 TSoapClient::ExchangedNs() { return g_exchangedNs.load(); }

TSoapClient::Answer TSoapClient::Exchange(QNetworkRequest request, const QByteArray* postBody, Delivery delivery)
{
    QElapsedTimer timer;
    timer.start();
    struct Count {
        QElapsedTimer& timer;
        ~Count() { g_exchangedNs += timer.nsecsElapsed(); }
    } count{timer};
    request.setTransferTimeout(Clock::Timeout(kStallTimeoutMs));
    QNetworkReply* sent = nullptr;
    if (!postBody) {
        sent = Network().get(request);
    } else if (delivery == Delivery::MayRepeat) {
        sent = Network().post(request, *postBody);
    } else {
        // A kept connection may be one that the server is closing just now (its keep-alive time
        // running out as the request goes): the request would fail unread, and could not be sent
        // again. A fresh connection has no such past.
        Network().clearConnectionCache();
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, postBody->size());
        auto* body = new TOnceBody(*postBody);
        sent = Network().post(request, body);
        body->setParent(sent);
    }
    // Deleted as soon as the call is over, never later: a later deletion waits for the event loop
    // the wizard's step returns to, and a step that sends many files would keep every request's
    // body and answer until then.
    std::unique_ptr<QNetworkReply> reply(sent);
    bool overdue = false;
    // Stopped as soon as it says or shows that it is larger: never held whole in memory.
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received, qint64 total) {
        if (!tooLarge && qMax(received, total) > MaxReplyBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            overdue = true;
            loop.quit();
        });
        deadline.start(Clock::Timeout(kCallDeadlineMs));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (tooLarge)
        throw ESoapError(QStringLiteral("%1: the answer is larger than %2 MB and was refused.")
                             .arg(request.url().toString()).arg(MaxReplyBytes / (1024 * 1024)));
    // The loop also ends when the program quits (the window was closed): the call ends with it.
    if (!reply->isFinished()) {
        reply->abort();
        throw ESoapError(QStringLiteral("%1: %2").arg(request.url().toString(),
                                                      overdue ? QStringLiteral("no complete answer in time")
                                                              : QStringLiteral("the program is ending")));
    }
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Before the failure to send again: Qt reports a redirect of a body that cannot be sent twice
    // as that failure.
    const QVariant redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (redirect.isValid())
        throw ESoapError(QStringLiteral("%1: the service redirects to %2 (HTTP %3); a call is never sent on by a redirect.")
                             .arg(request.url().toString(), request.url().resolved(redirect.toUrl()).toString())
                             .arg(answer.status));
    if (reply->error() == QNetworkReply::ContentReSendError)
        throw ESoapError(QStringLiteral("%1: the connection closed before the answer; the call is not sent again, since "
                                        "the service may have carried it out.")
                             .arg(request.url().toString()));
    if (answer.status == 0)
        throw ESoapError(QStringLiteral("%1: %2").arg(request.url().toString(), reply->errorString()));
    answer.body = reply->readAll();
    return answer;
}
