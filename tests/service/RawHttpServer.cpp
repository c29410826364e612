/*
 * Takes connections from a TCP listener, cuts the incoming bytes into HTTP requests and lets the
 * handler answer them. Accept() numbers each socket and ties its incoming data to Read(), which
 * may run several times before a request is whole. What belongs to one connection (number, unread
 * bytes, whether it was served) is kept as properties on its socket, while the request list and
 * the connection count are shared by the whole server.
 */
#include "RawHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
const char* const kConnection = "rawConnection";
const char* const kServed = "rawServed";
const char* const kPending = "rawPending";
}

TRawHttpServer::TRawHttpServer(THandler handler, TKeepAlive keepAlive)
    : m_handler(std::move(handler)), m_keepAlive(keepAlive), m_listener(new QTcpServer(this))
{
    // No port is given, so the system picks a free one, which Url() reads back.
    m_listener->listen(QHostAddress::LocalHost);
    connect(m_listener, &QTcpServer::newConnection, this, [this] { Accept(); });
}

TRawHttpServer::~TRawHttpServer() = default;

QUrl TRawHttpServer::Url(const QString& pathAndQuery) const
{
    // The path is put in last, so a percent escape in it, such as %20, is not taken for a place
    // marker.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_listener->serverPort()).arg(pathAndQuery));
}

int TRawHttpServer::Calls(const QString& operation) const
{
    int calls = 0;
    // The slash keeps "News" from matching an action that ends in "/GetNews". Unanswered requests
    // count too.
    for (const TRequest& request : m_requests)
        calls += request.soapAction.endsWith("/" + operation.toUtf8()) ? 1 : 0;
    return calls;
}

QByteArray TRawHttpServer::Response(int status, const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const auto& [name, value] : headers)
        response += name + ": " + value + "\r\n";
    // The connection stays open after an answer, so the client needs the length in bytes to know
    // where the body ends.
    return response + "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

void TRawHttpServer::Accept()
{
    // One signal may stand for several waiting connections.
    while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
        socket->setParent(this);
        socket->setProperty(kConnection, m_connections++);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TRawHttpServer::Read(QTcpSocket* socket)
{
    // What still comes in on a connection being closed is nobody's request.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray pending = socket->property(kPending).toByteArray() + socket->readAll();
    // One read may bring part of a request or more than one, so the loop runs until no whole
    // request is left.
    for (;;) {
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        if (headEnd < 0)
            break;
        TRequest request;
        request.connection = socket->property(kConnection).toInt();
        qsizetype length = 0;
        const QList<QByteArray> lines = pending.left(headEnd).split('\n');
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        request.method = start.value(0);
        request.path = start.value(1);
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "soapaction")
                request.soapAction = QByteArray(value).replace('"', "");
        }
        const bool served = socket->property(kServed).toBool();
        // This comes before the body is awaited, so the request is listed with an empty body and
        // answered still false.
        if (served && m_keepAlive == TKeepAlive::CloseAtNextRequest) {
            m_requests << request;
            socket->disconnectFromHost();
            return;
        }
        // With the head ending at 200 and a length of 50, 254 bytes are needed; until then the
        // bytes are kept and the head is parsed again.
        if (pending.size() < headEnd + 4 + length)
            break;
        request.body = pending.mid(headEnd + 4, length);
        pending.remove(0, headEnd + 4 + length);
        // The handler runs before the request is listed, so Requests() does not yet hold it during
        // the call.
        const QByteArray response = m_handler(request);
        request.answered = !response.isEmpty();
        m_requests << request;
        if (response.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(response);
        socket->setProperty(kServed, true);
    }
    socket->setProperty(kPending, pending);
}
