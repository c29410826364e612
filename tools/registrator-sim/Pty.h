#pragma once
// The pseudo-terminal the registrator serves on. The master is ours; the slave is the port the
// program opens. We keep a descriptor of the slave open ourselves, so that the line stays up
// while the program closes and opens its port, as a USB serial port does.
#include <QString>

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

private:
    int master_ = -1;
    int slaveKeeper_ = -1;
    QString slavePath_;
};
}
