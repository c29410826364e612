#pragma once
// The shortest time an exchange can take on the real link: every byte sent and received at
// 115200 baud 8N1 (11520 bytes/s), one USB turnaround per answer, and the pause the protocol
// fixes after each commit of the device's RAM buffer.
//
// The emulator serves on a pseudo-terminal and paces it with sleeps, which add a latency of their
// own to every exchange (the kernel hands pty bytes on through a worker, threads wake up late on a
// busy machine). That latency is measured beside the run, with plain system calls on an emulator
// paced the same way, so the report can say how much of the excess is the emulated line's and how
// much is the program's.
#include "RegistratorSim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTextStream>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

struct TWireFloor {
    qint64 Commands = 0;
    qint64 Bytes = 0;
    qint64 Commits = 0;
    double Seconds = 0;
};

inline TWireFloor WireFloor(const QList<RegSim::Exchange>& exchanges, double turnaroundSeconds)
{
    const char kCommit = char(0x84);
    const double kCommitPause = 0.2;
    TWireFloor floor;
    for (const RegSim::Exchange& e : exchanges) {
        ++floor.Commands;
        floor.Bytes += e.command.size() + e.answer.size();
        if (!e.command.isEmpty() && e.command.at(0) == kCommit)
            ++floor.Commits;
    }
    floor.Seconds = double(floor.Bytes) / 11520.0 + double(floor.Commands) * turnaroundSeconds
                    + double(floor.Commits) * kCommitPause;
    return floor;
}

// What the emulated line itself adds to one exchange beyond its floor, in seconds: the mean of
// command-and-status exchanges made with bare system calls on a raw descriptor through an
// emulator paced as given, less the floor of such an exchange (negative when the emulated line
// is faster than the real one). Nothing when it cannot be measured.
inline std::optional<double> LineExcess(const RegSim::Options& options, int exchanges = 1000)
{
    RegSim::RegistratorSim sim(options);
    const QString path = sim.Start();
    const int fd = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return {};
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    const auto exchange = [fd](const char* command, int length) {
        if (::write(fd, command, size_t(length)) != length)
            return false;
        pollfd readable{fd, POLLIN, 0};
        char status = 0;
        return ::poll(&readable, 1, 1000) == 1 && ::read(fd, &status, 1) == 1;
    };
    const char setAddress[5] = {char(0x80), 0, 0, 0, 0};
    double total = 0;
    int made = 0;
    bool ok = exchange(setAddress, 5);
    QElapsedTimer timer;
    for (int i = 0; ok && i < exchanges; ++i) {
        const char writeByte[2] = {char(0x83), char(i)};
        timer.start();
        ok = exchange(writeByte, 2);
        total += double(timer.nsecsElapsed()) / 1e9;
        ++made;
    }
    ::close(fd);
    if (!ok || made == 0)
        return {};
    const double floor = (options.throttle ? 3 / 11520.0 : 0) + options.turnaroundUs / 1e6;
    return total / made - floor;
}

// Prints the figure (time / floor) and, beside it, the same with the emulated line's own excess
// per exchange, measured in the same run, added to the floor: the program's share.
inline void PrintRatio(QTextStream& out, double elapsed, const TWireFloor& floor, const RegSim::Options& options)
{
    const std::optional<double> measured = LineExcess(options);
    out << "time " << QString::number(elapsed, 'f', 3) << " s, floor " << QString::number(floor.Seconds, 'f', 3)
        << " s\n";
    if (measured) {
        const double excess = *measured;
        const double lineOwn = double(floor.Commands) * excess;
        out << "emulated line's own excess " << QString::number(excess * 1e6, 'f', 1) << " us per exchange (bare "
            << "system calls), " << QString::number(lineOwn, 'f', 3) << " s over the run; the program's excess "
            << QString::number(elapsed - floor.Seconds - lineOwn, 'f', 3) << " s\n";
        out << "ratio net of the emulated line " << QString::number(elapsed / (floor.Seconds + lineOwn), 'f', 4)
            << "\n";
    }
    out << "ratio " << QString::number(elapsed / floor.Seconds, 'f', 4) << "\n";
}
