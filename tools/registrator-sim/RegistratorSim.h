#pragma once
// The registrator on a pseudo-terminal, served on its own thread: the program under test reads
// its port with blocking calls on its user-interface thread, in the same process.
#include "Bootloader.h"
#include "LinePacer.h"
#include "Pty.h"
#include "Registrator.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace RegSim {

// The cable pulled at one exchange, found by what goes over the wire: the nth command (counted
// over the emulator's whole life, so that the cut happens once and a later run is served in
// full) whose code is `command` (0: any) and whose address lies in from..to. The address of a
// set-address command is the one it selects; of any other command, the one selected when it comes.
struct Cut {
    int nth = 0;                    // 0 = off
    quint8 command = 0;
    quint32 from = 0;
    quint32 to = 0xFFFFFFFF;
    bool midAnswer = false;         // false: the command is not carried out; true: it is, and the
                                    // line goes after the first half of its answer (rounded down)
};

struct Options {
    bool throttle = false;          // 115200 baud 8N1 pacing in both directions
    int turnaroundUs = 0;           // latency of each answer; on a paced line as the program sees it,
                                    // the pseudo-terminal's own hand-over counted in
    int noAnswerFromCommand = 0;    // 0 = off; from this command (1-based) on, no answer at all
    int statusAtCommand = 0;        // 0 = off; this command is answered by statusByte alone
    quint8 statusByte = 0xF1;
    qint64 hangUpAfterBytes = -1;   // -1 = off; close the master after this many bytes sent
    qint64 silentAfterBytes = -1;   // -1 = off; send nothing more after this many bytes, port kept open
    int hangUpAtCommit = 0;         // 0 = off; the n-th commit (1-based) is not carried out: the line
                                    // is hung up instead, as if the cable were pulled during that write
    int bootHangUpAtFrame = 0;      // 0 = off; the n-th bootloader frame (1-based, counted over the
                                    // emulator's life, the programmer's sync included) is not carried
                                    // out: the line is hung up, as if the cable were pulled then
    int bootSilentAtFrame = 0;      // 0 = off; the same frame is not carried out and the bootloader
                                    // answers nothing more until the port is opened again, as when
                                    // the programmer is killed at that point
    bool badClockHeader = false;    // one seeded header carries invalid clock bytes
    int frameTimeoutMs = 200;       // an incomplete frame is answered as unknown after this pause
    bool menuHeld = false;          // the MENU button is held from the start
    bool recordExchanges = true;    // false: Exchanges() stays empty, for long runs that never look
    Cut cut;
    // Called on the serving thread just before the measurement memory is erased, so that a test
    // can look at the rest of the world at that moment.
    std::function<void()> beforeErase;
    // Called on the serving thread with every command, before it is carried out.
    std::function<void(const QByteArray& command)> beforeAnswer;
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

    // The MENU button: a port opened while it is held talks to the bootloader, any other
    // opening to the registrator.
    void SetMenuHeld(bool held) { menuHeld_ = held; }
    bool MenuHeld() const { return menuHeld_; }
    bool InBootloader() const { return bootMode_; }
    // The firmware flash, as the bootloader keeps it.
    QByteArray FirmwareFlash(quint32 address, int size) const
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        return bootloader_.FlashBytes(address, size);
    }

    QList<Exchange> Exchanges() const;
    void ClearExchanges();
    int CommandCount() const { return commands_; }
    // The code of the last command received (0 before the first): what the program is doing at
    // this moment, for a test that looks from another thread.
    quint8 LastCommand() const { return lastCommand_; }
    qint64 BytesSent() const { return sent_; }

private:
    using Clock = std::chrono::steady_clock;
    void Serve();
    bool Answer(const QByteArray& frame);
    // Sends bytes whose first one may not start on the line before the given moment.
    bool Send(const QByteArray& bytes, Clock::time_point earliest);
    bool WaitUntil(Clock::time_point when);
    bool WaitWritable();
    bool HangUpDue() const
    {
        return (options_.hangUpAfterBytes >= 0 && sent_ >= options_.hangUpAfterBytes)
               || (cutAfterBytes_ >= 0 && sent_ >= cutAfterBytes_);
    }
    // True when this frame is the one the cut is set for.
    bool CutHere(const QByteArray& frame);
    // The bytes that may still go out before a hang-up or a silence; -1 without either.
    qint64 BytesLeft() const;
    void Wake();
    void PortOpened();
    void Join();

    const Options options_;
    Registrator device_;
    Bootloader bootloader_;
    std::atomic<bool> menuHeld_{false};
    std::atomic<quint8> lastCommand_{0};
    std::atomic<bool> bootMode_{false};
    int openWatch_ = -1;            // inotify on the slave: every opening of the port
    mutable std::mutex deviceMutex_;
    Pty pty_;
    LinePacer outbound_;
    Clock::time_point inboundEnd_{};   // when the last byte received has come through the line
    // What the emulator waits before an answer on a paced line: the turnaround less the time the
    // pseudo-terminal takes to hand a command over and the answer back (measured once, at the
    // first Start). A USB bridge's turnaround is measured from the program's side too; without
    // this, every exchange would take the bridge's latency and the pseudo-terminal's besides.
    std::chrono::nanoseconds pacedTurnaround_{-1};
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> hangUpRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> commands_{0};
    int commits_ = 0;               // serving thread only
    int bootFrames_ = 0;            // serving thread only; never reset, so a cut happens once
    bool bootSilent_ = false;       // serving thread only; until the next opening
    int cutMatches_ = 0;            // serving thread only; never reset, so the cut happens once
    qint64 cutAfterBytes_ = -1;     // serving thread only; the line goes once this much was sent
    std::atomic<qint64> sent_{0};
    mutable std::mutex exchangesMutex_;
    QList<Exchange> exchanges_;
    QString error_;
};
}
