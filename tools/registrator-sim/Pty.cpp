/*
 * Creates a pseudo-terminal, hangs it up and times it. Open drops any previous line, makes a
 * master and slave pair and sets both raw. HangUp closes the master but only parks the slave
 * descriptor, which the destructor closes at last. RoundTrip plays both ends of an open line
 * itself, with the commanding end in a thread of its own.
 */
#include "Pty.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <thread>
#include <vector>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace RegSim {
namespace {
bool MakeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}
}

Pty::~Pty()
{
    HangUp();
    for (const int slave : hungUpSlaves_)
        ::close(slave);
}

bool Pty::Open(QString* error)
{
    HangUp();
    // The message is built before HangUp, because closing descriptors can overwrite errno.
    const auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
        HangUp();
        return false;
    };
    // O_NOCTTY keeps the line from becoming this process's controlling terminal, and O_CLOEXEC
    // keeps programs it starts from holding the line open.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
        return fail("grantpt/unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0)
        return fail("ptsname_r");
    slavePath_ = QString::fromLocal8Bit(name);
    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeeper_ < 0)
        return fail("open slave");
    // Echo or line editing on the slave would turn our own answers into commands.
    if (!MakeRaw(slaveKeeper_) || !MakeRaw(master_))
        return fail("tcsetattr");
    if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0)
        return fail("fcntl");
    return true;
}

int Pty::SlavePending() const
{
    int pending = 0;
    return slaveKeeper_ >= 0 && ioctl(slaveKeeper_, FIONREAD, &pending) == 0 ? pending : 0;
}

void Pty::HangUp()
{
    // Both descriptors are -1 when no line is open, so a repeated call does nothing.
    if (master_ >= 0)
        ::close(master_);
    if (slaveKeeper_ >= 0)
        hungUpSlaves_.push_back(slaveKeeper_);
    slaveKeeper_ = master_ = -1;
}

std::chrono::nanoseconds Pty::RoundTrip(int rounds) const
{
    using Clock = std::chrono::steady_clock;
    if (master_ < 0 || slaveKeeper_ < 0 || rounds <= 0)
        return {};
    // The one-second limit lets either end give up when the other has stopped, so the join below
    // is reached even after a failed round.
    const auto readable = [](int fd) {
        pollfd wait{fd, POLLIN, 0};
        return poll(&wait, 1, 1000) == 1;
    };
    std::vector<Clock::duration> times;
    std::thread commander([&] {
        // The pause of a paced exchange between two commands, so that both ends sleep as deeply.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        // 1.2 ms. The timer slack of 1 ns set above applies to this thread alone and keeps the
        // sleep from being stretched by the default slack.
        const timespec pause{0, 1200000};
        for (int i = 0; i < rounds; ++i) {
            nanosleep(&pause, nullptr);
            const auto start = Clock::now();
            char status = 0;
            if (::write(slaveKeeper_, "\x83\x00", 2) != 2 || !readable(slaveKeeper_)
                || ::read(slaveKeeper_, &status, 1) != 1)
                return;
            times.push_back(Clock::now() - start);
        }
    });
    // One answer for each whole command, however its bytes arrive.
    for (int answered = 0; answered < rounds; ++answered) {
        char command[2];
        ssize_t got = 0;
        while (got < ssize_t(sizeof command) && readable(master_)) {
            const ssize_t n = ::read(master_, command + got, sizeof command - size_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        if (got < ssize_t(sizeof command) || ::write(master_, "\xF0", 1) != 1)
            break;
    }
    // The thread fills times without a lock, so the vector may be read only after the join.
    commander.join();
    // One lost round voids the whole measurement; no mean is taken over fewer rounds than asked
    // for.
    if (int(times.size()) < rounds)
        return {};
    Clock::duration sum{};
    for (const Clock::duration time : times)
        sum += time;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(sum / rounds);
}
}
