#pragma once
// The maker's web service on 127.0.0.1, for tests, the demo and a person at the command line.
// It serves on a thread of its own, so a client may block the calling thread while it waits.
// Every member may be called from any thread.
#include "Model.h"
#include "RequestLog.h"
#include "Script.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace ServSim {

class SoapServer;

class ServiceSim {
public:
    ServiceSim();
    ~ServiceSim();
    ServiceSim(const ServiceSim&) = delete;
    ServiceSim& operator=(const ServiceSim&) = delete;

    // Starts serving (0: any free port); returns the description address
    // http://127.0.0.1:PORT/Service.asmx?WSDL, or an empty address when the port is taken.
    QUrl Start(quint16 port = 0);
    void Stop();
    QUrl WsdlAddress() const;

    Model& model();

    // The reply to the n-th UploadFileChank call, counted from 1 since the start or ClearScript
    // ("ERR1" also forgets what arrived of the file; "ERR2" and "END" drop the chunk; any other
    // text is answered after the chunk has been stored). Used once.
    void ScriptChunkReply(int n, const QString& reply);
    // The reply to the n-th ProcessFile call, counted as above; the file is then not kept.
    void ScriptProcessReply(int n, const QString& reply);
    // The next `times` calls of the operation ("WSDL": the description) fail in the given way.
    void ScriptFault(const QString& operation, int times = Script::Always);
    void ScriptHttp500(const QString& operation, int times = Script::Always);
    void ScriptDrop(const QString& operation, int times = Script::Always);
    void ScriptAction(const QString& operation, Script::Action action, int times = Script::Always);
    // Every call of the operation waits ms before it is answered (0: no more waiting).
    void ScriptDelay(const QString& operation, int ms);
    // Every answer to the operation ("WSDL" included) goes out one byte at a time, ms apart.
    void ScriptTrickle(const QString& operation, int ms);
    // Every call of the operation ("WSDL": the description) is answered with this text instead
    // of being carried out (empty: served again).
    void ScriptAnswer(const QString& operation, const QByteArray& text);
    void ClearScript();
    void SetWSVersion(const QString& version);
    // The service's target namespace (default: the contract's), from the next Start on.
    void SetNamespace(const QString& ns);
    // Serves over TLS from the next Start on; the description is then at an https address but
    // still names the http endpoint, as a service behind a TLS-terminating proxy does.
    void UseTls(const QSslCertificate& certificate, const QSslKey& key);

    QList<Request> Requests() const;
    // true: requests from now on are only counted (RequestCounts, Summary), not kept in Requests.
    void CountRequestsOnly(bool countOnly);
    // Requests per operation ("METHOD PATH" for a request that is no call), in the order first seen.
    QList<QPair<QString, int>> RequestCounts() const;
    void ClearRequests();
    // What the service received: requests per operation, files accepted, feedback.
    QString Summary() const;

private:
    Model model_;
    Script script_;
    RequestLog log_;
    QThread thread_;
    QObject* context_ = nullptr;  // lives on thread_
    SoapServer* server_ = nullptr;
    std::atomic<bool> stopping_{false};
    quint16 port_ = 0;
    QString ns_;
    QSslCertificate certificate_;
    QSslKey key_;
};

}
