#pragma once
// A time server on 127.0.0.1 for the demo: answers every SNTP request with this computer's
// clock, on a thread of its own, because the program waits for the answer on its window's thread.
#include <QString>
#include <atomic>
#include <thread>

class TSntpResponder {
public:
    TSntpResponder() = default;
    ~TSntpResponder();
    TSntpResponder(const TSntpResponder&) = delete;
    TSntpResponder& operator=(const TSntpResponder&) = delete;

    // Binds a free UDP port of 127.0.0.1 and starts answering; false when no socket could be had.
    bool Start(QString* error);
    void Stop();
    // "127.0.0.1:PORT", as the time-server settings take it.
    QString Address() const;
    int Answered() const { return m_answered; }

private:
    void Serve();

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};
