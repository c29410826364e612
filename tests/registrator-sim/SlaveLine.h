#pragma once
// The program's end of the registrator's line, in plain POSIX calls, so that the emulator is
// checked without the program's own port code.
#include "TestSupport.h"

#include <QByteArray>
#include <QString>

class SlaveLine {
public:
    explicit SlaveLine(const QString& path);
    ~SlaveLine();
    SlaveLine(const SlaveLine&) = delete;
    SlaveLine& operator=(const SlaveLine&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const QByteArray& bytes);
    // What arrives until count bytes are in or timeoutMs passes without them all. A test that
    // expects fewer bytes than it asks for (a silent or cut line) gives a short time of its own.
    QByteArray Read(int count, int timeoutMs = TestSupport::BailOutMs);
    QByteArray Transact(const QByteArray& frame, int answerSize, int timeoutMs = TestSupport::BailOutMs);
    // True once a read has seen the far end gone (end of file or an I/O error).
    bool HungUp() const { return hungUp_; }

private:
    int fd_ = -1;
    bool hungUp_ = false;
};

// Frames of the protocol, for readable tests.
QByteArray SetAddressFrame(quint32 address);
QByteArray ReadFrame(quint16 count);
QByteArray WriteByteFrame(quint8 byte);
