#pragma once
// The registrator's bootstrap loader: what answers on the line when the port is opened while
// the MENU button is held. It keeps the firmware flash; a firmware written, read back in full
// and started sets the device's VERSION to the version the firmware carries.
#include <QByteArray>
#include <QVector>

namespace RegSim {
class Registrator;

class Bootloader {
public:
    Bootloader();
    // A new session: nothing erased or written in it yet.
    void Reset();
    // Answers one frame (Bsl::FrameLength long, or shorter when the line went quiet).
    QByteArray Execute(const QByteArray& frame, Registrator& device);
    QByteArray FlashBytes(quint32 address, int size) const { return flash_.mid(int(address), size); }

private:
    QByteArray flash_;              // 64 KB address space; only Bsl::Flash ranges exist
    QVector<bool> unverified_;      // written in this session and not read back yet
    int unverifiedCount_ = 0;
    bool erased_ = false;
    bool written_ = false;
};
}
