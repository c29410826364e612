#include "WorkThread.h"

TWorkThread::TWorkThread(QObject* parent) : QObject(parent), m_receiver(new QObject)
{
    m_thread.setObjectName(QStringLiteral("work"));
    m_receiver->moveToThread(&m_thread);
    m_thread.start();
}

TWorkThread::~TWorkThread() { Stop(); }

void TWorkThread::Run(std::function<void()> work, std::function<void(std::exception_ptr)> done)
{
    if (!m_receiver)
        return;
    m_busy = true;
    QMetaObject::invokeMethod(
        m_receiver,
        [this, work = std::move(work), done = std::move(done)] {
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            // With this object as the context the call is dropped once the object is gone.
            QMetaObject::invokeMethod(
                this,
                [this, done, failure] {
                    m_busy = false;
                    done(failure);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TWorkThread::Stop()
{
    if (!m_receiver)
        return;
    // Quitting also ends the event loops the work waits in.
    m_thread.quit();
    m_thread.wait();
    delete m_receiver;
    m_receiver = nullptr;
}
