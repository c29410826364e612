/*
 * Answers the HTTP requests of a simulated SOAP service, waiting and answering on the calling
 * thread. A request is sorted into description fetch, SOAP call or neither, then parsed, logged
 * and treated as the script says for its operation: delayed, dropped, garbled, failed or served.
 * Calls that are served go through the operations object, and SOAP faults thrown on the way become
 * fault envelopes. The stop flag, held by reference, cuts the waits short.
 */
#include "SoapServer.h"

#include "RequestLog.h"
#include "Script.h"
#include "ServiceContract.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QThread>

namespace ServSim {

static const QByteArray XmlContentType = "text/xml; charset=utf-8";

static QByteArray MethodName(QHttpServerRequest::Method method)
{
    return QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method))).toUpper();
}

SoapServer::SoapServer(Model& model, Script& script, RequestLog& log, const std::atomic<bool>& stopping,
                       const QString& ns)
    : script_(script), log_(log), stopping_(stopping), ns_(ns), operations_(model, script, ns)
{
}

quint16 SoapServer::Listen(quint16 port)
{
    // Kept because Describe puts the port really bound into the endpoint address, so Listen has to
    // come first.
    port_ = listen(QHostAddress::LocalHost, port);
    return port_;
}

SoapServer::Answer SoapServer::Describe() const
{
    const QString endpoint = QString("http://127.0.0.1:%1/Service.asmx").arg(port_);
    return {ServiceDescription(endpoint, ns_), XmlContentType, 200};
}

// Strips the quotes that SOAP 1.1 puts round the action.
static QString Unquoted(const QByteArray& value)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.size() >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"'))
        return QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2));
    return QString::fromUtf8(trimmed);
}

SoapServer::Answer SoapServer::Call(const QHttpServerRequest& request, const QString& operation,
                                    const std::optional<SoapCall>& call, const std::optional<SoapFault>& refusal)
{
    // A prefix test, so that a charset parameter after the type is accepted. A wrong type gets a
    // plain 415, not a SOAP fault.
    if (!request.value("Content-Type").trimmed().toLower().startsWith("text/xml"))
        return {"SOAP 1.1 requests are text/xml", "text/plain; charset=utf-8", 415};
    try {
        // A refusal from parsing is thrown here to share the envelope code below. It must come
        // before *call, which is empty whenever a refusal is set.
        if (refusal)
            throw *refusal;
        const QString action = Unquoted(request.value("SOAPAction"));
        if (action != ns_ + operation)
            throw SoapFault{"Client", "SOAPAction \"" + action + "\" does not name the operation <" + operation + ">"};
        return {operations_.Serve(*call), XmlContentType, 200};
    } catch (const SoapFault& fault) {
        return {FaultEnvelope(fault), XmlContentType, 500};
    }
}

void SoapServer::Pause(int ms) const
{
    // Blocks this thread on purpose: a stalled service answers nobody.
    QElapsedTimer timer;
    timer.start();
    // Sleeps in 5 ms slices so that a stop request ends a long delay early; 0 returns at once.
    while (timer.elapsed() < ms && !stopping_)
        QThread::msleep(5);
}

void SoapServer::Trickle(QTcpSocket* socket, const Answer& answer, int ms) const
{
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " Trickled\r\nContent-Type: " + answer.contentType
                  + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n");
    // waitForDisconnected is both the gap between bytes and the check for a hang-up: a 200-byte
    // body at 10 ms takes about 2 seconds.
    for (const char byte : answer.body) {
        socket->write(&byte, 1);
        socket->flush();
        // Blocks this thread on purpose, as Pause does; a client that hangs up ends it.
        if (stopping_ || socket->waitForDisconnected(ms) || socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

bool SoapServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QUrl url = request.url();
    Request record{MethodName(request.method()), url.path(), request.headers(), request.body(), {}};
    if (url.hasQuery())
        record.path += "?" + url.query(QUrl::FullyEncoded);
    const bool service = url.path().compare("/Service.asmx", Qt::CaseInsensitive) == 0;
    const bool describe = request.method() == QHttpServerRequest::Method::Get && service
                          && url.query().compare("wsdl", Qt::CaseInsensitive) == 0;
    const bool soap = request.method() == QHttpServerRequest::Method::Post && service;

    std::optional<SoapCall> call;
    std::optional<SoapFault> refusal;
    if (describe) {
        record.operation = "WSDL";
    } else if (soap) {
        // Parsed before logging so that the record carries the operation's name; a call that
        // cannot be parsed is logged and scripted under an empty one.
        try {
            call = ParseSoapCall(request.body(), ns_);
            record.operation = call->operation.name;
        } catch (const SoapFault& fault) {
            refusal = fault;
        }
    }
    // Logged before the delay and the scripted action, so that dropped requests are recorded too.
    log_.Append(record);

    Answer answer;
    if (!describe && !soap) {
        // 405 when the path is right but the method or query is not, as in a GET without ?wsdl;
        // 404 for other paths.
        answer = {"Not found", "text/plain; charset=utf-8", service ? 405 : 404};
    } else {
        Pause(script_.Delay(record.operation));
        switch (script_.TakeAction(record.operation)) {
        case Script::Action::DropAnswer:
            // The call is carried out and its result discarded, so the client loses the answer to
            // a request that was served.
            if (!describe)
                Call(request, record.operation, call, refusal);
            [[fallthrough]];
        case Script::Action::Drop:
            // After the server is done with this request, so that it never sees a dead socket.
            QMetaObject::invokeMethod(socket, &QAbstractSocket::abort, Qt::QueuedConnection);
            return true;
        case Script::Action::Garbage:
            // Status and type look right, but the control byte 0x01 is not allowed in XML and 0xFF
            // never occurs in UTF-8, so the client's parser has to notice.
            answer = {"<html><body>502 Bad Gateway</body></html>\x01\xff", XmlContentType, 200};
            break;
        case Script::Action::Http500:
            answer = {"Internal Server Error", "text/plain; charset=utf-8", 500};
            break;
        case Script::Action::Fault:
            answer = {FaultEnvelope({"Server", "Scripted failure of " + record.operation}), XmlContentType, 500};
            break;
        case Script::Action::Serve:
            // A scripted answer replaces the operation, which then does not run.
            if (const QByteArray scripted = script_.Answer(record.operation); !scripted.isEmpty())
                answer = {scripted, XmlContentType, 200};
            else
                answer = describe ? Describe() : Call(request, record.operation, call, refusal);
            break;
        }
    }
    if (const int trickle = script_.Trickle(record.operation)) {
        Trickle(socket, answer, trickle);
        return true;
    }
    makeResponder(request, socket)
        .write(answer.body, {{"Content-Type", answer.contentType}},
               QHttpServerResponder::StatusCode(answer.status));
    return true;
}

void SoapServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}
