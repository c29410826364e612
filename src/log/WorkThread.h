#pragma once
// The thread a step's long work runs on, so that the window's thread only shows, asks and
// observes. One piece of work at a time; the thread has an event loop of its own for the waits of
// that work (a network reply), which nothing of the window's can re-enter.
#include <QObject>
#include <QThread>

#include <exception>
#include <functional>

class TWorkThread : public QObject {
    Q_OBJECT
public:
    explicit TWorkThread(QObject* parent = nullptr);
    // Stop()s: whoever ends the thread asks its work to stop first.
    ~TWorkThread() override;
    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;

    // Runs work on the thread, then done on this object's thread with what the work threw (null
    // when it ended normally). Done does not come once this object is gone.
    void Run(std::function<void()> work, std::function<void(std::exception_ptr)> done);
    // From Run until done has been called.
    bool Busy() const { return m_busy; }
    QThread* Thread() { return &m_thread; }

    // Waits for the work under way to end; its waits on an event loop end at once. The thread
    // takes no work after this.
    void Stop();

private:
    QThread m_thread;
    // On the thread: the receiver of the work.
    QObject* m_receiver;
    bool m_busy = false;
};
