/*
 * Runs the SOAP server on a thread of its own and passes the caller's orders on to the script,
 * model and log. The server object is created and deleted on that thread through blocking calls,
 * while the caller waits. A restart builds a new server and thread run, but the model, script and
 * log are members that live on, so their contents stay until cleared. Namespace and certificate
 * are handed over when the server is created.
 */
#include "ServiceSim.h"

#include "ServiceContract.h"
#include "SoapServer.h"

#include <QFileInfo>
#include <QTextStream>

namespace ServSim {

ServiceSim::ServiceSim() : ns_(ServiceNamespace())
{
    thread_.setObjectName("service-sim");
}

// A QThread must not be destroyed while it runs, so the thread is ended before the members go.
ServiceSim::~ServiceSim()
{
    Stop();
}

QUrl ServiceSim::Start(quint16 port)
{
    Stop();
    // The QThread object belongs to the thread that made it, not to the one it runs. This helper
    // is moved over so that calls aimed at it run on thread_.
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
    quint16 listening = 0;
    // Blocks until the lambda has run, which is why it may use the local variable by reference.
    // Called on thread_ itself, it would deadlock.
    QMetaObject::invokeMethod(
        context_,
        [&] {
            server_ = new SoapServer(model_, script_, log_, stopping_, ns_);
            if (!certificate_.isNull())
                server_->sslSetup(certificate_, key_);
            listening = server_->Listen(port);
        },
        Qt::BlockingQueuedConnection);
    port_ = listening;
    // Port 0 stands for a failed Listen. The thread is already running by then, so Stop takes it
    // down and leaves the object ready for another Start.
    if (port_ == 0) {
        Stop();
        return {};
    }
    return WsdlAddress();
}

void ServiceSim::Stop()
{
    // context_ is set exactly while the thread is up, so a second Stop, or one before the first
    // Start, does nothing.
    if (!context_)
        return;
    // Raised before the deletion is queued, because the queued lambda has to wait until thread_ is
    // back in its event loop.
    stopping_ = true;
    QMetaObject::invokeMethod(
        context_,
        [this] {
            delete server_;
            server_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    // Deleted only after wait() has returned, when no event can be running on it any more. The
    // flag is lowered last, for the next Start.
    delete context_;
    context_ = nullptr;
    port_ = 0;
    stopping_ = false;
}

QUrl ServiceSim::WsdlAddress() const
{
    if (port_ == 0)
        return {};
    const QString scheme = certificate_.isNull() ? "http" : "https";
    return QUrl(QString("%1://127.0.0.1:%2/Service.asmx?WSDL").arg(scheme).arg(port_));
}

Model& ServiceSim::model()
{
    return model_;
}

void ServiceSim::ScriptChunkReply(int n, const QString& reply)
{
    script_.SetChunkReply(n, reply);
}

void ServiceSim::ScriptProcessReply(int n, const QString& reply)
{
    script_.SetProcessReply(n, reply);
}

void ServiceSim::ScriptFault(const QString& operation, int times)
{
    script_.SetAction(operation, Script::Action::Fault, times);
}

void ServiceSim::ScriptHttp500(const QString& operation, int times)
{
    script_.SetAction(operation, Script::Action::Http500, times);
}

void ServiceSim::ScriptDrop(const QString& operation, int times)
{
    script_.SetAction(operation, Script::Action::Drop, times);
}

void ServiceSim::ScriptAction(const QString& operation, Script::Action action, int times)
{
    script_.SetAction(operation, action, times);
}

void ServiceSim::ScriptDelay(const QString& operation, int ms)
{
    script_.SetDelay(operation, ms);
}

void ServiceSim::ScriptTrickle(const QString& operation, int ms)
{
    script_.SetTrickle(operation, ms);
}

void ServiceSim::ScriptAnswer(const QString& operation, const QByteArray& text)
{
    script_.SetAnswer(operation, text);
}

void ServiceSim::SetNamespace(const QString& ns)
{
    ns_ = ns;
}

void ServiceSim::UseTls(const QSslCertificate& certificate, const QSslKey& key)
{
    certificate_ = certificate;
    key_ = key;
}

void ServiceSim::ClearScript()
{
    script_.Clear();
}

void ServiceSim::SetWSVersion(const QString& version)
{
    // Reads the current set and writes it back with one field changed, so the other versions keep
    // their values.
    Versions versions = model_.CurrentVersions();
    versions.wsVersion = version;
    model_.SetVersions(versions);
}

QList<Request> ServiceSim::Requests() const
{
    return log_.All();
}

void ServiceSim::CountRequestsOnly(bool countOnly) { log_.SetCountOnly(countOnly); }

QList<QPair<QString, int>> ServiceSim::RequestCounts() const { return log_.Counts(); }

void ServiceSim::ClearRequests()
{
    log_.Clear();
}

QString ServiceSim::Summary() const
{
    QString text;
    QTextStream out(&text);
    // Requests, files and feedback are each copied at their own moment; what arrives in between
    // may show in a later section only.
    const QList<QPair<QString, int>> counts = log_.Counts();
    int total = 0;
    for (const auto& entry : counts)
        total += entry.second;
    out << "service-sim received " << total << " requests\n";
    for (const auto& [operation, count] : counts)
        out << "  " << operation << ": " << count << "\n";
    const QList<ReceivedFile> files = model_.ReceivedFiles();
    out << "files accepted: " << files.size() << "\n";
    // A file with a path is measured on disk, one without by its data in memory. QFileInfo gives 0
    // if the file at the path is gone.
    for (const ReceivedFile& file : files)
        out << "  " << file.fileName << ", " << (file.path.isEmpty() ? file.data.size() : QFileInfo(file.path).size())
            << " bytes, from " << file.owner
            << ", comment \"" << file.comment << "\"\n";
    const QList<Feedback> feedbacks = model_.Feedbacks();
    out << "feedback messages: " << feedbacks.size() << "\n";
    for (const Feedback& feedback : feedbacks)
        out << "  from " << (feedback.sender.isEmpty() ? QString("(anonymous)") : feedback.sender) << ": "
            << feedback.report.size() << " characters of text, " << feedback.log.size()
            << " characters of log\n";
    return text;
}

}
