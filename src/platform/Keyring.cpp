#include "Keyring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <qt6keychain/keychain.h>

namespace {
const int kTimeoutMs = 4000;
std::atomic<bool> g_gaveUp{false};

// The keyring library queues its jobs in the thread that started the first one, and tears a job
// down there: every job is started on this one thread, whoever asks.
class TKeyringThread {
public:
    TKeyringThread()
    {
        m_thread.setObjectName(QStringLiteral("keyring"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~TKeyringThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    TKeyringThread(const TKeyringThread&) = delete;
    TKeyringThread& operator=(const TKeyringThread&) = delete;

    void Post(std::function<void()> call) { QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection); }
    bool IsCurrent() const { return QThread::currentThread() == &m_thread; }

private:
    QThread m_thread;
    QObject m_context;
};

TKeyringThread* g_thread = nullptr;

// Ends with the application: the thread's loop must not outlive the objects it serves.
void StopThread()
{
    delete g_thread;
    g_thread = nullptr;
}

TKeyringThread& Thread()
{
    static const bool once = [] {
        qAddPostRoutine(StopThread);
        return true;
    }();
    Q_UNUSED(once);
    if (!g_thread)
        g_thread = new TKeyringThread;
    return *g_thread;
}

// What a call came to: its error, and the text a read gave.
struct TResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// One call's result, handed from the keyring's thread to the caller once given.
struct TAnswer {
    QSemaphore given;
    TResult result;
};

// Starts the job that make builds on the keyring's thread and waits for its end; OtherError when
// it took too long. A job that is given up finishes (and frees itself) later, unobserved.
TResult Run(std::function<QKeychain::Job*()> make)
{
    if (g_gaveUp.load())
        return {};
    static std::mutex first;
    std::shared_ptr<TAnswer> answer;
    {
        // The thread is made once, by whoever asks first.
        const std::lock_guard<std::mutex> lock(first);
        Q_ASSERT(!Thread().IsCurrent());
        answer = std::make_shared<TAnswer>();
        Thread().Post([answer, make = std::move(make)] {
            QKeychain::Job* job = make();
            job->setAutoDelete(true);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job* done) {
                answer->result.error = done->error();
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                    answer->result.text = read->textData();
                answer->given.release();
            });
            job->start();
        });
    }
    if (!answer->given.tryAcquire(1, kTimeoutMs)) {
        g_gaveUp.store(true);
        return {};
    }
    return answer->result;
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
    const TResult answer = Run([key] {
        auto* job = new QKeychain::ReadPasswordJob(Service());
        job->setKey(key);
        return job;
    });
    if (answer.error != QKeychain::NoError)
        return std::nullopt;
    return answer.text;
}

bool WritePassword(const QString& key, const QString& password)
{
    return Run([key, password] {
               auto* job = new QKeychain::WritePasswordJob(Service());
               job->setKey(key);
               job->setTextData(password);
               return job;
           }).error
        == QKeychain::NoError;
}

bool DeletePassword(const QString& key)
{
    const QKeychain::Error error = Run([key] {
                                       auto* job = new QKeychain::DeletePasswordJob(Service());
                                       job->setKey(key);
                                       return job;
                                   }).error;
    // A locked keyring leaves the entries it cannot reach where they are and says they are gone.
    return (error == QKeychain::NoError || error == QKeychain::EntryNotFound) && !DefaultCollectionLocked();
}

int TimeoutMs() { return kTimeoutMs; }

bool GaveUp() { return g_gaveUp.load(); }

}
