/*
 * Executes command frames on an emulated address space. SetAddress sets selected_, and the read
 * and byte-write commands work there and move it on. Bytes written into RAM also raise ramLoaded_,
 * the length that Commit copies, so a host selects RAM, loads it, selects the target and commits.
 * These commands go through Read and Write, which put the running clock in place of the seven
 * clock registers.
 */
#include "Registrator.h"
#include "BcdClock.h"
#include "MemoryMap.h"
#include <QtEndian>

namespace RegSim {

Registrator::Registrator()
{
    Clear();
}

void Registrator::Clear()
{
    memory_.Clear();
    alarmFlags_ = 0;
    selected_ = 0;
    ramLoaded_ = 0;
    // Comes after the memory is emptied, because SetClock also stores the clock bytes there. The
    // firmware-erased state is left as it was.
    SetClock(QDateTime::currentDateTime());
}

// ---- memory and clock ----

QByteArray Registrator::ClockBytes() const
{
    const QDateTime setTo = BcdClock::Decode(clockSetTo_);
    if (!setTo.isValid())
        return clockSetTo_;     // a stopped clock keeps whatever was written
    // Labelling the time as UTC lets the elapsed milliseconds be added without a daylight-saving
    // jump.
    const QDateTime utc(setTo.date(), setTo.time(), Qt::UTC);
    return BcdClock::Encode(utc.addMSecs(clockSince_.elapsed()));
}

// Freezes the running time, replaces one register in it and lets the clock run on from the result.
// While several registers are written in turn, a mix that forms no date simply stands still until
// a later byte makes it valid.
void Registrator::WriteClockByte(int index, quint8 value)
{
    QByteArray bytes = ClockBytes();
    bytes[index] = char(value);
    clockSetTo_ = bytes;
    clockSince_.restart();
}

QDateTime Registrator::Clock() const
{
    return BcdClock::Decode(ClockBytes());
}

void Registrator::SetClock(const QDateTime& dateTime)
{
    Write(Map::RTC_REG00, BcdClock::Encode(dateTime));
}

QByteArray Registrator::Read(quint32 address, int size) const
{
    QByteArray bytes = memory_.Read(address, size);
    const QByteArray clock = ClockBytes();
    for (int i = 0; i < Map::RTC_CLOCK_SIZE; ++i) {
        // Signed 64-bit, so registers before the requested range come out negative and are
        // skipped. A read of 4 bytes at 0x2002 takes registers 2 to 5 into positions 0 to 3.
        const qint64 at = qint64(Map::RTC_REG00) + i - address;
        if (at >= 0 && at < size)
            bytes[at] = clock[i];
    }
    return bytes;
}

void Registrator::Write(quint32 address, const QByteArray& bytes)
{
    memory_.Write(address, bytes);
    // The first write, made from the constructor, finds no clock bytes yet; WriteClockByte needs
    // all seven to index into.
    if (clockSetTo_.size() != Map::RTC_CLOCK_SIZE)
        clockSetTo_ = QByteArray(Map::RTC_CLOCK_SIZE, '\0');
    for (int i = 0; i < Map::RTC_CLOCK_SIZE; ++i) {
        const qint64 at = qint64(Map::RTC_REG00) + i - address;
        if (at >= 0 && at < bytes.size())
            WriteClockByte(i, quint8(bytes[at]));
    }
}

quint8 Registrator::ReadU8(quint32 address) const { return quint8(Read(address, 1)[0]); }
quint16 Registrator::ReadU16(quint32 address) const { return qFromLittleEndian<quint16>(Read(address, 2).constData()); }
quint32 Registrator::ReadU32(quint32 address) const { return qFromLittleEndian<quint32>(Read(address, 4).constData()); }
void Registrator::WriteU8(quint32 address, quint8 value) { Write(address, QByteArray(1, char(value))); }

void Registrator::WriteU16(quint32 address, quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    Write(address, bytes);
}

void Registrator::WriteU32(quint32 address, quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    Write(address, bytes);
}

// ---- command protocol ----

int Registrator::FrameLength(quint8 command)
{
    // Lengths include the command byte itself: SetAddress is 1 + 4 address bytes, Read 1 + 2 count
    // bytes.
    switch (command) {
    case Command::SetAddress: return 5;
    case Command::Read: return 3;
    case Command::WriteByte: return 2;
    case Command::Commit: return 1;
    case Command::Alarm: return 2;
    case Command::ClearMeasurements: return 1;
    default: return 0;
    }
}

// The range must end within the region that holds its first byte, even where two regions touch: 2
// bytes at 0xFFFF are refused. Size 0 checks the address alone, and the 64-bit size keeps the sum
// from wrapping.
bool Registrator::InRegion(quint32 address, quint64 size)
{
    for (const auto& r : Map::REGIONS)
        if (address >= r.begin && address < r.end)
            return address + size <= r.end;
    return false;
}

// One overlapping byte is enough: 2 bytes at 0x1FF reach the serial number at 0x200.
bool Registrator::IsProtected(quint32 address, quint64 size)
{
    for (const auto& r : Map::PROTECTED)
        if (address < r.end && address + size > r.begin)
            return true;
    return false;
}

QByteArray Registrator::Execute(const QByteArray& frame)
{
    const auto status = [](quint8 s) { return QByteArray(1, char(s)); };
    if (firmwareErased_)
        return {};
    if (frame.isEmpty() || frame.size() != FrameLength(quint8(frame[0])))
        return status(Status::Unknown);
    const uchar* args = reinterpret_cast<const uchar*>(frame.constData()) + 1;

    switch (quint8(frame[0])) {
    case Command::SetAddress: {
        const quint32 address = qFromLittleEndian<quint32>(args);
        if (!InRegion(address, 0))
            return status(Status::BadAddress);
        selected_ = address;
        if (address == Map::RAM)
            ramLoaded_ = 0;     // a new load of the transfer buffer begins
        return status(Status::Done);
    }
    case Command::Read: {
        const quint32 count = qFromLittleEndian<quint16>(args);
        // The largest count, 65535 blocks, gives 33553920 bytes, which still fits the int that
        // Read takes.
        const quint64 bytes = selected_ < Map::BLOCK_REGION ? count : quint64(count) * Map::BLOCK;
        if (!InRegion(selected_, bytes))
            return status(Status::BadAddress);
        QByteArray answer = Read(selected_, int(bytes));
        selected_ += quint32(bytes);
        return answer + status(Status::Done);
    }
    case Command::WriteByte:
        // Single bytes go only to the registers; the flash takes whole pieces through RAM.
        if (selected_ >= Map::BLOCK_REGION)
            return status(Status::BadAddress);
        if (IsProtected(selected_, 1))
            return status(Status::Protected);
        WriteU8(selected_, args[0]);
        // The count runs from address 0 to the highest byte written, so rewriting a lower byte
        // does not shorten it.
        if (selected_ < quint32(Map::RAM_SIZE))
            ramLoaded_ = qMax(ramLoaded_, int(selected_) + 1);
        ++selected_;
        return status(Status::Done);
    case Command::Commit:
        if (ramLoaded_ == 0)
            return status(Status::NotAllowed);
        if (!InRegion(selected_, quint64(ramLoaded_)))
            return status(Status::BadAddress);
        if (IsProtected(selected_, quint64(ramLoaded_)))
            return status(Status::Protected);
        // Neither selected_ nor ramLoaded_ changes here, so the same buffer can be committed again
        // at another address without a new load.
        Write(selected_, Read(Map::RAM, ramLoaded_));
        return status(Status::Done);
    case Command::Alarm:
        SetAlarmFlags(args[0]);
        return status(Status::Done);
    case Command::ClearMeasurements:
        ClearMeasurementMemory();
        return status(Status::Done);
    }
    return status(Status::Unknown);
}

void Registrator::ClearMeasurementMemory()
{
    // The index relies on the order of REGIONS, where the measurement flash comes fourth; a region
    // inserted before it would make this erase the wrong range.
    const auto& data = Map::REGIONS[3];
    memory_.Erase(data.begin, data.end);
    // With no stored headers ChainEnd returns DATA0, so the next measurement starts there, as
    // LAST_ADDR then says too.
    WriteU32(Map::STORED, 0);
    WriteU32(Map::LAST_ADDR, Map::DATA0);
}
}
