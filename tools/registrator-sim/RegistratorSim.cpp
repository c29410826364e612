#include "RegistratorSim.h"

#include "BslProtocol.h"
#include <QtEndian>
#include <cerrno>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace RegSim {

RegistratorSim::RegistratorSim(const Options& options)
    : options_(options), menuHeld_(options.menuHeld)
{
    device_.Seed();
    if (options_.badClockHeader)
        device_.SpoilHeaderClock(Registrator::SpoiledClockHeader);
}

RegistratorSim::~RegistratorSim()
{
    Stop();
}

QString RegistratorSim::Start()
{
    if (IsServing())
        return pty_.SlavePath();
    Join();
    if (!pty_.Open(&error_))
        return {};
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        error_ = QStringLiteral("eventfd failed");
        pty_.HangUp();
        return {};
    }
    openWatch_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (openWatch_ < 0 || inotify_add_watch(openWatch_, pty_.SlavePath().toLocal8Bit().constData(), IN_OPEN) < 0) {
        error_ = QStringLiteral("inotify on the port failed");
        Join();
        pty_.HangUp();
        return {};
    }
    if (options_.throttle && pacedTurnaround_.count() < 0) {
        const std::chrono::nanoseconds turnaround = std::chrono::microseconds(options_.turnaroundUs);
        pacedTurnaround_ = turnaround.count() > 0 ? std::max(turnaround - pty_.RoundTrip(400), {}) : turnaround;
    }
    stopRequested_ = hangUpRequested_ = finished_ = false;
    bootMode_ = false;
    commands_ = 0;
    lastCommand_ = 0;
    commits_ = 0;
    sent_ = 0;
    cutAfterBytes_ = -1;
    ClearExchanges();   // Exchanges()[n - 1] is command n of this line
    thread_ = std::thread(&RegistratorSim::Serve, this);
    return pty_.SlavePath();
}

void RegistratorSim::Stop()
{
    stopRequested_ = true;
    Wake();
    Join();
    pty_.HangUp();
}

void RegistratorSim::HangUp()
{
    hangUpRequested_ = true;
    Wake();
    Join();     // the serving thread closes the line and ends
    pty_.HangUp();
}

void RegistratorSim::Wake()
{
    if (wakeFd_ >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

void RegistratorSim::Join()
{
    if (thread_.joinable())
        thread_.join();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    wakeFd_ = -1;
    if (openWatch_ >= 0)
        ::close(openWatch_);
    openWatch_ = -1;
}

void RegistratorSim::PortOpened()
{
    char events[1024];
    while (::read(openWatch_, events, sizeof events) > 0) {
    }
    std::lock_guard<std::mutex> lock(deviceMutex_);
    bootMode_ = menuHeld_.load();
    bootSilent_ = false;
    bootloader_.Reset();
}

QList<Exchange> RegistratorSim::Exchanges() const
{
    std::lock_guard<std::mutex> lock(exchangesMutex_);
    return exchanges_;
}

void RegistratorSim::ClearExchanges()
{
    std::lock_guard<std::mutex> lock(exchangesMutex_);
    exchanges_.clear();
}

// Waits, but gives up at once when asked to stop or to hang up.
bool RegistratorSim::WaitUntil(Clock::time_point when)
{
    // A sleep wakes up tens of microseconds late, more on a busy or virtual machine; summed over
    // thousands of one-byte answers that would slow the emulated line well below its baud rate.
    // The last stretch of a wait on a paced line is therefore spent awake.
    const auto awake = options_.throttle ? std::chrono::microseconds(200) : std::chrono::microseconds(0);
    for (;;) {
        if (stopRequested_ || hangUpRequested_)
            return false;
        const auto left = when - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        if (left <= awake)
            continue;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left - awake).count();
        const timespec timeout{time_t(ns / 1000000000), long(ns % 1000000000)};
        pollfd wake{wakeFd_, POLLIN, 0};
        ppoll(&wake, 1, &timeout, nullptr);
    }
}

bool RegistratorSim::WaitWritable()
{
    pollfd fds[2] = {{pty_.Master(), POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
    while (!stopRequested_ && !hangUpRequested_) {
        if (poll(fds, 2, -1) > 0 && (fds[0].revents & POLLOUT))
            return true;
    }
    return false;
}

bool RegistratorSim::Send(const QByteArray& bytes, Clock::time_point earliest)
{
    // Pieces small enough that the far end sees the bytes trickle in at line speed.
    const int piece = options_.throttle ? 16 : int(bytes.size());
    for (int at = 0; at < bytes.size();) {
        const int take = qMin(piece, int(bytes.size()) - at);
        if (options_.throttle && !WaitUntil(at == 0 ? outbound_.Reserve(take, earliest) : outbound_.Continue(take)))
            return false;
        int done = 0;
        while (done < take) {
            const ssize_t n = ::write(pty_.Master(), bytes.constData() + at + done, size_t(take - done));
            if (n > 0) {
                done += int(n);
                sent_ += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else if (!WaitWritable()) {
                return false;
            }
        }
        at += take;
    }
    return true;
}

qint64 RegistratorSim::BytesLeft() const
{
    qint64 limit = -1;
    for (const qint64 after : {options_.hangUpAfterBytes, options_.silentAfterBytes, cutAfterBytes_})
        if (after >= 0 && (limit < 0 || after < limit))
            limit = after;
    return limit < 0 ? -1 : qMax<qint64>(0, limit - sent_);
}

bool RegistratorSim::CutHere(const QByteArray& frame)
{
    const Cut& cut = options_.cut;
    if (cut.nth <= 0 || bootMode_ || (cut.command != 0 && quint8(frame[0]) != cut.command))
        return false;
    const quint32 address = quint8(frame[0]) == Command::SetAddress && frame.size() >= 5
                                ? qFromLittleEndian<quint32>(frame.constData() + 1)
                                : device_.SelectedAddress();
    return address >= cut.from && address <= cut.to && ++cutMatches_ == cut.nth;
}

bool RegistratorSim::Answer(const QByteArray& frame)
{
    const int number = ++commands_;
    lastCommand_ = quint8(frame[0]);
    const bool cutHere = CutHere(frame);
    if (cutHere && !options_.cut.midAnswer) {
        hangUpRequested_ = true;
        return false;
    }
    if (options_.beforeAnswer)
        options_.beforeAnswer(frame);
    if (!bootMode_ && quint8(frame[0]) == Command::ClearMeasurements && options_.beforeErase)
        options_.beforeErase();
    if (!bootMode_ && quint8(frame[0]) == Command::Commit && ++commits_ == options_.hangUpAtCommit) {
        // The loaded bytes never reach the memory; the serving loop closes the line.
        hangUpRequested_ = true;
        return false;
    }
    if (bootMode_ && ++bootFrames_ == options_.bootHangUpAtFrame) {
        hangUpRequested_ = true;
        return false;
    }
    if (bootMode_ && bootFrames_ == options_.bootSilentAtFrame)
        bootSilent_ = true;
    QByteArray answer;
    if (bootMode_ && bootSilent_) {
        // The programmer is gone: whatever it left half sent is never carried out.
    } else if (options_.noAnswerFromCommand > 0 && number >= options_.noAnswerFromCommand) {
        // A dead device: nothing is done and nothing comes back.
    } else if (number == options_.statusAtCommand) {
        answer = QByteArray(1, char(options_.statusByte));
    } else {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        answer = bootMode_ ? bootloader_.Execute(frame, device_) : device_.Execute(frame);
    }
    if (cutHere)
        cutAfterBytes_ = sent_ + answer.size() / 2;
    if (BytesLeft() >= 0)
        answer.truncate(int(qMin<qint64>(BytesLeft(), answer.size())));
    if (options_.recordExchanges) {
        std::lock_guard<std::mutex> lock(exchangesMutex_);
        exchanges_.append({frame, answer});
    }
    if (answer.isEmpty())
        return true;
    // On a paced line the answer is scheduled from the moment the command's last byte came
    // through, with one sleep until its first piece is through: sleeping for each stage in turn
    // would add every stage's late wake-up to the exchange, which the real line does not.
    if (options_.throttle)
        return Send(answer, std::max(inboundEnd_, Clock::now()) + pacedTurnaround_);
    const auto turnaround = std::chrono::microseconds(options_.turnaroundUs);
    if (options_.turnaroundUs > 0 && !WaitUntil(Clock::now() + turnaround))
        return false;
    return Send(answer, Clock::now());
}

void RegistratorSim::Serve()
{
    // Line pacing sleeps to the microsecond; the default slack of a sleep (50 us) would add up
    // over thousands of one-byte answers.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    LinePacer inbound;
    outbound_ = LinePacer();
    QByteArray pending;
    Clock::time_point frameDeadline;
    const auto frameTimeout = std::chrono::milliseconds(options_.frameTimeoutMs);
    for (;;) {
        if (stopRequested_)
            break;
        if (hangUpRequested_) {
            pty_.HangUp();
            break;
        }
        if (HangUpDue()) {
            // What went out before the cable was pulled still reaches the program, but a hang-up
            // throws away what it has not read. The bytes reach the slave's queue a moment after
            // the write: wait until they have shown up there and been read, or long enough.
            const auto start = Clock::now();
            bool arrived = false;
            while (Clock::now() - start < std::chrono::seconds(1)) {
                const bool pending = pty_.SlavePending() > 0;
                arrived = arrived || pending;
                if (!pending && (arrived || Clock::now() - start > std::chrono::milliseconds(100)))
                    break;
                if (!WaitUntil(Clock::now() + std::chrono::milliseconds(2)))
                    break;
            }
            pty_.HangUp();
            break;
        }
        int timeoutMs = -1;
        if (!pending.isEmpty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(frameDeadline - Clock::now());
            timeoutMs = int(qMax<qint64>(0, left.count() + 1));
        }
        pollfd fds[3] = {{pty_.Master(), POLLIN, 0}, {wakeFd_, POLLIN, 0}, {openWatch_, POLLIN, 0}};
        if (poll(fds, 3, timeoutMs) < 0 && errno != EINTR)
            break;
        // Before the bytes: whoever opened the port writes only after opening it.
        if (fds[2].revents & POLLIN) {
            PortOpened();
            pending.clear();
        }
        if (fds[1].revents & POLLIN) {
            quint64 count;
            [[maybe_unused]] const auto drained = ::read(wakeFd_, &count, sizeof count);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = ::read(pty_.Master(), buffer, options_.throttle ? 64 : sizeof buffer);
            if (n > 0) {
                if (options_.throttle)
                    inboundEnd_ = inbound.Reserve(n);
                pending.append(buffer, int(n));
                frameDeadline = Clock::now() + frameTimeout;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Cannot happen while we hold the slave ourselves; do not spin if it does.
            WaitUntil(Clock::now() + std::chrono::milliseconds(10));
        }
        bool ok = true;
        while (ok && !pending.isEmpty()) {
            // A byte that starts no command is a frame of its own, answered as unknown.
            const int length = bootMode_ ? Bsl::FrameLength(pending) : qMax(1, Registrator::FrameLength(quint8(pending[0])));
            if (length == 0 || pending.size() < length)
                break;
            ok = Answer(pending.left(length));
            pending.remove(0, length);
        }
        if (ok && !pending.isEmpty() && Clock::now() >= frameDeadline) {
            Answer(pending);    // an incomplete frame
            pending.clear();
        }
    }
    finished_ = true;
}
}
