#include "Keyring.h"

#include "BlockingCall.h"

#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <qt6keychain/keychain.h>

namespace {
const int kTimeoutMs = 4000;
bool g_gaveUp = false;

// Runs the job to its end in a local event loop and returns its error; OtherError when it took
// too long. A job that is given up finishes (and frees itself) later, unobserved. onDone sees
// the job while it is still there.
QKeychain::Error Run(QKeychain::Job* job, const std::function<void(QKeychain::Job*)>& onDone = {})
{
    if (g_gaveUp) {
        delete job;
        return QKeychain::OtherError;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    BlockingCall::TScope blocking;
    QEventLoop loop;
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        error = done->error();
        if (onDone)
            onDone(done);
        loop.quit();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        g_gaveUp = true;
        QObject::disconnect(job, nullptr, &loop, nullptr);
    }
    return error;
}
}

namespace Keyring {

QString Service() { return QStringLiteral("Zorvel3"); }

std::optional<QString> ReadPassword(const QString& key)
{
    auto* job = new QKeychain::ReadPasswordJob(Service());
    job->setKey(key);
    QString password;
    const QKeychain::Error error = Run(job, [&password](QKeychain::Job* done) {
        password = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
    });
    if (error != QKeychain::NoError)
        return std::nullopt;
    return password;
}

bool WritePassword(const QString& key, const QString& password)
{
    auto* job = new QKeychain::WritePasswordJob(Service());
    job->setKey(key);
    job->setTextData(password);
    return Run(job) == QKeychain::NoError;
}

bool DeletePassword(const QString& key)
{
    auto* job = new QKeychain::DeletePasswordJob(Service());
    job->setKey(key);
    const QKeychain::Error error = Run(job);
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

int TimeoutMs() { return kTimeoutMs; }

bool GaveUp() { return g_gaveUp; }

}
