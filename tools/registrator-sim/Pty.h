#pragma once
// The pseudo-terminal the registrator serves on. The master is ours; the slave is the port the
// program opens. We keep a descriptor of the slave open ourselves, so that the line stays up
// while the program closes and opens its port, as a USB serial port does.
//
// A hang-up closes the master only. The slave descriptors we kept stay open until this object
// dies, and with them the pseudo-terminal's number: the program closes its port after it saw the
// hang-up and removes its lock file (LCK..pts_N) only after that, and a pseudo-terminal opened
// meanwhile by another process (a test beside this one) must not get that number and find it
// locked.
#include <QString>
#include <chrono>
#include <vector>

namespace RegSim {
class Pty {
public:
    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty();

    bool Open(QString* error);  // a new line, both sides raw, the master non-blocking
    void HangUp();              // as when the cable is pulled
    bool IsOpen() const { return master_ >= 0; }
    int Master() const { return master_; }
    // Bytes sent to the slave that its reader has not taken yet.
    int SlavePending() const;
    QString SlavePath() const { return slavePath_; }
    // What the pseudo-terminal itself adds to an exchange: the mean time of a command written
    // to the slave to reach a reader of the master and of a one-byte answer to come back, each
    // reader asleep until its bytes arrive, as between the exchanges of a paced line. Only while
    // nobody else serves the master or uses the port; zero when it cannot be measured.
    std::chrono::nanoseconds RoundTrip(int rounds) const;

private:
    int master_ = -1;
    int slaveKeeper_ = -1;
    std::vector<int> hungUpSlaves_;     // of lines hung up, holding their numbers
    QString slavePath_;
};
}
