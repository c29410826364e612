#pragma once
// The registrator on a pseudo-terminal, served on its own thread: the program under test reads
// its port with blocking calls on its user-interface thread, in the same process.
#include "LinePacer.h"
#include "Pty.h"
#include "Registrator.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace RegSim {

struct Options {
    bool throttle = false;          // 115200 baud 8N1 pacing in both directions
    int turnaroundUs = 0;           // latency before each answer
    int noAnswerFromCommand = 0;    // 0 = off; from this command (1-based) on, no answer at all
    int statusAtCommand = 0;        // 0 = off; this command is answered by statusByte alone
    quint8 statusByte = 0xF1;
    qint64 hangUpAfterBytes = -1;   // -1 = off; close the master after this many bytes sent
    qint64 silentAfterBytes = -1;   // -1 = off; send nothing more after this many bytes, port kept open
    bool badClockHeader = false;    // one seeded header carries invalid clock bytes
    int frameTimeoutMs = 200;       // an incomplete frame is answered as unknown after this pause
};

struct Exchange { QByteArray command; QByteArray answer; };   // one per command received

class RegistratorSim {
public:
    // The device starts seeded (Registrator::Seed); tests that lay out exact memory call
    // Device().Clear() before Start().
    explicit RegistratorSim(const Options& options = {});
    ~RegistratorSim();              // stops serving
    RegistratorSim(const RegistratorSim&) = delete;
    RegistratorSim& operator=(const RegistratorSim&) = delete;

    QString Start();                // opens the pty, starts the serving thread; returns the slave path
                                    // (empty on failure, see ErrorString); counts and records anew
    void Stop();
    void HangUp();                  // the cable is pulled: close the master now
    bool IsServing() const { return thread_.joinable() && !finished_; }
    QString SlavePath() const { return pty_.SlavePath(); }
    QString ErrorString() const { return error_; }

    // The serving thread works on the device while it answers a command. Touch it directly only
    // while stopped or while no command is in flight; otherwise go through WithDevice.
    Registrator& Device() { return device_; }
    template <typename F>
    auto WithDevice(F&& f)
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        return f(device_);
    }

    QList<Exchange> Exchanges() const;
    void ClearExchanges();
    int CommandCount() const { return commands_; }
    qint64 BytesSent() const { return sent_; }

private:
    using Clock = std::chrono::steady_clock;
    void Serve();
    bool Answer(const QByteArray& frame);
    bool Send(const QByteArray& bytes);
    bool WaitUntil(Clock::time_point when);
    bool WaitWritable();
    bool HangUpDue() const { return options_.hangUpAfterBytes >= 0 && sent_ >= options_.hangUpAfterBytes; }
    // The bytes that may still go out before a hang-up or a silence; -1 without either.
    qint64 BytesLeft() const;
    void Wake();
    void Join();

    const Options options_;
    Registrator device_;
    mutable std::mutex deviceMutex_;
    Pty pty_;
    LinePacer outbound_;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> hangUpRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> commands_{0};
    std::atomic<qint64> sent_{0};
    mutable std::mutex exchangesMutex_;
    QList<Exchange> exchanges_;
    QString error_;
};
}
