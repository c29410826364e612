#pragma once
// An HTTP/1.1 server on 127.0.0.1 on a bare TCP listener, for what a framework server does not let
// a test do: keep connections alive and close one at the moment its next request comes in, or
// answer with any status and header. It serves on the thread that made it: the client's blocking
// calls keep that thread's events running.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

class TRawHttpServer : public QObject {
public:
    struct TRequest {
        int connection = 0;   // counted from 0 in the order the connections came
        QByteArray method;
        QByteArray path;
        QByteArray soapAction;   // without its quotes
        QByteArray body;
        bool answered = false;
    };
    // The whole response to a request; an empty one closes the connection instead.
    using THandler = std::function<QByteArray(const TRequest&)>;
    // Serve: a kept connection serves request after request. CloseAtNextRequest: it is closed as
    // soon as the head of its second request is in, unanswered, as a server whose keep-alive
    // time ran out just as the request came.
    enum class TKeepAlive { Serve, CloseAtNextRequest };

    explicit TRawHttpServer(THandler handler, TKeepAlive keepAlive = TKeepAlive::Serve);
    ~TRawHttpServer() override;

    QUrl Url(const QString& pathAndQuery) const;
    // Every request whose head came in, in order.
    const QList<TRequest>& Requests() const { return m_requests; }
    int Connections() const { return m_connections; }
    // The requests whose SOAPAction ends in the operation's name.
    int Calls(const QString& operation) const;

    static QByteArray Response(int status, const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers = {});

private:
    void Accept();
    void Read(QTcpSocket* socket);

    THandler m_handler;
    TKeepAlive m_keepAlive;
    QTcpServer* m_listener;
    int m_connections = 0;
    QList<TRequest> m_requests;
};
