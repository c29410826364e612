#pragma once
// The registrator bootloader's protocol, spoken by the flash programmer bsl and by the
// emulator's bootloader mode. Described in README.md beside this file.
#include "firmware/FirmwareLayout.h"

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

namespace Bsl {

constexpr quint8 Sync = 0x55;       // a single byte; the loader answers Ack
constexpr quint8 FrameStart = 0xA5; // starts a command frame

namespace Command {
constexpr quint8 Erase = 0x01, Write = 0x02, Read = 0x03, Run = 0x04;
}
namespace Reply {
constexpr quint8 Ack = 0x90, BadChecksum = 0xA0, BadAddress = 0xA1, NotErased = 0xA2, Unknown = 0xA3;
}

// A frame: FrameStart, command, address (4, little-endian), length (2, little-endian), the
// data, then the checksum of everything after FrameStart.
constexpr int HeaderSize = 8;
constexpr int MaxData = 256;        // bytes a Write carries and a Read returns at most

// XOR of the bytes, then inverted: a line stuck at zero never passes.
inline quint8 Checksum(const char* bytes, int size)
{
    quint8 sum = 0;
    for (int i = 0; i < size; ++i)
        sum ^= quint8(bytes[i]);
    return quint8(~sum);
}

inline QByteArray Frame(quint8 command, quint32 address, const QByteArray& data, quint16 length)
{
    QByteArray frame(1 + HeaderSize, '\0');
    frame[0] = char(FrameStart);
    frame[1] = char(command);
    qToLittleEndian(address, frame.data() + 2);
    qToLittleEndian(length, frame.data() + 6);
    frame += data;
    frame += char(Checksum(frame.constData() + 1, int(frame.size()) - 1));
    return frame;
}

// The length of the frame at the start of pending: 0 while its header is incomplete; a Read
// carries no data, whatever its length says.
inline int FrameLength(const QByteArray& pending)
{
    if (pending.isEmpty())
        return 0;
    if (quint8(pending[0]) != FrameStart)
        return 1;
    if (pending.size() < 1 + HeaderSize)
        return 0;
    const quint16 length = qFromLittleEndian<quint16>(pending.constData() + 6);
    const int data = quint8(pending[1]) == Command::Read ? 0 : qMin<int>(length, MaxData);
    return 1 + HeaderSize + data + 1;
}
}
