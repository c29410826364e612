#pragma once
// The pseudo-terminal the registrator serves on. The master is ours; the slave is the port the
// program opens. We keep a descriptor of the slave open ourselves, so that the line stays up
// while the program closes and opens its port, as a USB serial port does.
#include <QString>
#include <chrono>

namespace RegSim {
class Pty {
public:
    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() { Close(); }

    bool Open(QString* error);  // both sides raw, the master non-blocking
    void Close();               // as when the cable is pulled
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
    QString slavePath_;
};
}
