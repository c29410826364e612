#include "Keyring.h"

#include "BlockingCall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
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

// Whether the Secret Service's default collection, where the entries are kept, is locked; false
// where no Secret Service answers.
bool DefaultCollectionLocked()
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                      QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    // Only a keyring that runs can hold anything: none is started for the question.
    get.setAutoStartService(false);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, kTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().value<QDBusVariant>().variant().toBool();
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
    // A locked keyring leaves the entries it cannot reach where they are and says they are gone.
    return (error == QKeychain::NoError || error == QKeychain::EntryNotFound) && !DefaultCollectionLocked();
}

int TimeoutMs() { return kTimeoutMs; }

bool GaveUp() { return g_gaveUp; }

}
