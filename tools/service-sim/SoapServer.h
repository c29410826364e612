#pragma once
// The HTTP side of the local service: publishes the description at /Service.asmx?WSDL, takes
// SOAP calls at /Service.asmx, records every request and plays what the test scripted. Lives on
// the simulator's own thread.
#include "Operations.h"

#include <QAbstractHttpServer>

#include <atomic>

namespace ServSim {

class Model;
class RequestLog;
class Script;

class SoapServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    SoapServer(Model& model, Script& script, RequestLog& log, const std::atomic<bool>& stopping, const QString& ns);
    // Listens on 127.0.0.1; 0 picks a free port. Returns the port, 0 on failure.
    quint16 Listen(quint16 port);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        QByteArray body;
        QByteArray contentType;
        int status;
    };
    Answer Describe() const;
    Answer Call(const QHttpServerRequest& request, const QString& operation, const std::optional<SoapCall>& call,
                const std::optional<SoapFault>& refusal);
    void Pause(int ms) const;
    // Writes the HTTP response's head, then its body a byte at a time, ms apart, until the
    // client gives up.
    void Trickle(QTcpSocket* socket, const Answer& answer, int ms) const;

    Script& script_;
    RequestLog& log_;
    const std::atomic<bool>& stopping_;
    QString ns_;
    Operations operations_;
    quint16 port_ = 0;
};

}
