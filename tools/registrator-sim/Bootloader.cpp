/*
 * Emulates the loader's side of a firmware update, one frame in and one reply out. Erase opens the
 * way for Write, Read marks written bytes as verified, and Run accepts the firmware only when all
 * three have happened in the session. The flash contents outlast a session, while the flags and
 * the count of unverified bytes do not. The device is told when its firmware is gone and when it
 * is valid again.
 */
#include "Bootloader.h"

#include "BslProtocol.h"
#include "MemoryMap.h"
#include "Registrator.h"

namespace RegSim {
namespace {
// A firmware without its version word reports the word of unversioned firmware.
constexpr quint16 UnversionedFirmware = 0xABCD;
QByteArray Reply(quint8 code) { return QByteArray(1, char(code)); }
}

Bootloader::Bootloader()
    : flash_(0x10000, char(0xFF)), unverified_(0x10000, false)
{
}

void Bootloader::Reset()
{
    unverified_.fill(false);
    unverifiedCount_ = 0;
    erased_ = written_ = false;
}

QByteArray Bootloader::Execute(const QByteArray& frame, Registrator& device)
{
    if (frame.size() == 1 && quint8(frame[0]) == Bsl::Sync)
        return Reply(Bsl::Reply::Ack);
    // The length is tested first, so a frame cut short is refused before its fields are read. The
    // checksum covers everything between the start byte and the last byte.
    if (frame.size() != Bsl::FrameLength(frame) || quint8(frame[0]) != Bsl::FrameStart
        || Bsl::Checksum(frame.constData() + 1, int(frame.size()) - 2) != quint8(frame.back()))
        return Reply(Bsl::Reply::BadChecksum);
    const quint8 command = quint8(frame[1]);
    const quint32 address = qFromLittleEndian<quint32>(frame.constData() + 2);
    const quint16 length = qFromLittleEndian<quint16>(frame.constData() + 6);
    const QByteArray data = frame.mid(1 + Bsl::HeaderSize, int(frame.size()) - Bsl::HeaderSize - 2);

    switch (command) {
    case Bsl::Command::Erase:
        for (const Bsl::Range& r : Bsl::Flash)
            flash_.replace(int(r.begin), int(r.end - r.begin), QByteArray(int(r.end - r.begin), char(0xFF)));
        // Clears the session's marks first, so erased_ has to be set after it; an erase in
        // mid-session also cancels earlier writes.
        Reset();
        erased_ = true;
        device.SetFirmwareErased(true);
        return Reply(Bsl::Reply::Ack);
    case Bsl::Command::Write:
        if (length > Bsl::MaxData || data.size() != length)
            return Reply(Bsl::Reply::Unknown);
        if (!Bsl::InFlash(address, length))
            return Reply(Bsl::Reply::BadAddress);
        // All bytes are checked before any is stored, so a refused write leaves the flash as it
        // was.
        for (int i = 0; i < length; ++i)
            if (quint8(flash_[int(address) + i]) != 0xFF)
                return Reply(Bsl::Reply::NotErased);
        flash_.replace(int(address), length, data);
        for (int i = 0; i < length; ++i) {
            // Counts a byte only when it was not marked yet, which keeps unverifiedCount_ equal to
            // the number of marks set.
            unverifiedCount_ += unverified_[int(address) + i] ? 0 : 1;
            unverified_[int(address) + i] = true;
        }
        written_ = true;
        return Reply(Bsl::Reply::Ack);
    case Bsl::Command::Read: {
        if (length > Bsl::MaxData)
            return Reply(Bsl::Reply::Unknown);
        if (!Bsl::InFlash(address, length))
            return Reply(Bsl::Reply::BadAddress);
        const QByteArray bytes = flash_.mid(int(address), length);
        for (int i = 0; i < length; ++i) {
            // Reading a byte twice lowers the count once; bytes not written in this session leave
            // it alone.
            unverifiedCount_ -= unverified_[int(address) + i] ? 1 : 0;
            unverified_[int(address) + i] = false;
        }
        return Reply(Bsl::Reply::Ack) + bytes + char(Bsl::Checksum(bytes.constData(), int(bytes.size())));
    }
    case Bsl::Command::Run:
        // When a condition fails, the version and the erased state stay as they are, yet the reply
        // is still Ack.
        if (erased_ && written_ && unverifiedCount_ == 0) {
            const quint16 version = qFromLittleEndian<quint16>(flash_.constData() + Bsl::VersionWord);
            device.WriteU16(Map::VERSION, version == 0xFFFF ? UnversionedFirmware : version);
            device.SetFirmwareErased(false);
        }
        Reset();
        return Reply(Bsl::Reply::Ack);
    default:
        return Reply(Bsl::Reply::Unknown);
    }
}
}
