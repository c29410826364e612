#pragma once
// The registrator itself: its memory, clock and alarm, and how it answers each command frame.
// No I/O here; RegistratorSim puts it on a pseudo-terminal.
#include "SparseMemory.h"
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QVector>

namespace RegSim {

namespace Command {
constexpr quint8 SetAddress = 0x80, Read = 0x81, WriteByte = 0x83, Commit = 0x84, Alarm = 0x85,
                 ClearMeasurements = 0x86;
}
namespace Status {
constexpr quint8 Done = 0xF0, Failed = 0xFA, Protected = 0xFC, BadAddress = 0xFD, Unknown = 0xFE,
                 NotAllowed = 0xFF;
}

struct CardInfo {
    quint32 address = 0;
    QByteArray number;      // the decimal text, without the zero bytes after it
    QString name;           // decoded from code page 1251
    QByteArray record;      // all 2048 bytes
};

struct MeasurementInfo {
    quint32 address = 0;
    QByteArray cardNumber;  // the text up to the first zero byte
    QByteArray startTime;   // the 7 clock bytes
    quint32 blockCount = 0;
    quint32 nextAddress = 0;
    quint16 state = 0;
    QByteArray fileDigest;  // 16 bytes
};

struct NewMeasurement {
    QByteArray cardNumber;
    QDateTime start;
    QVector<quint16> samples;   // 12-bit values, channel 1 and channel 2 interleaved
    quint16 state = 0;
    QByteArray fileDigest;      // empty: zeros
};

class Registrator {
public:
    Registrator();  // empty memory, clock at the computer's local time

    void Clear();
    // Deterministic content: cards, measurements (good, too short, too long, flat, clipped,
    // already sent), limits, versions, serial number.
    void Seed();
    // The serial number of that content.
    static constexpr const char* SeedSerial = "Z3120417";
    // The same, with count good measurements in place of the seven: each as long as the device's
    // MIN_TIME (350 s, the least memory a measurement the program reads out can take), taking
    // turns between the first two cards and their two recordings, one hour apart. Measurements of
    // one recording share its data blocks, so that the emulator's own memory does not grow with
    // count. count from 1 to MaxGoodMeasurements().
    void SeedGoodMeasurements(int count);
    // How many of those fit into the measurement memory.
    static int MaxGoodMeasurements();
    // Overwrites the clock bytes of the header at chain position index with bytes that form no
    // date; false when there is no such header.
    bool SpoilHeaderClock(int index);
    static constexpr int SpoiledClockHeader = 2;

    // Memory as the device exchanges it: the clock registers read as the running clock and
    // writing them sets it. No protection checks here.
    QByteArray Read(quint32 address, int size) const;
    void Write(quint32 address, const QByteArray& bytes);
    quint8 ReadU8(quint32 address) const;
    quint16 ReadU16(quint32 address) const;
    quint32 ReadU32(quint32 address) const;
    void WriteU8(quint32 address, quint8 value);
    void WriteU16(quint32 address, quint16 value);
    void WriteU32(quint32 address, quint32 value);

    QDateTime Clock() const;    // invalid while the registers hold no valid date
    void SetClock(const QDateTime& dateTime);
    quint8 AlarmFlags() const { return alarmFlags_; }
    void SetAlarmFlags(quint8 flags) { alarmFlags_ = flags & 0x03; }
    // A device whose firmware flash was erased and not programmed again runs only its
    // bootloader: the command protocol is never answered.
    bool FirmwareErased() const { return firmwareErased_; }
    void SetFirmwareErased(bool erased) { firmwareErased_ = erased; }

    // Cards: ALL_USER records from USER0.
    int CardCount() const;
    CardInfo Card(int index) const;
    // Writes a record (name pictures drawn when a QGuiApplication exists) into the next slot
    // and counts it in ALL_USER; returns its index.
    int AddCard(int number, const QString& name);

    // Measurements: STORED headers along the chain from DATA0.
    QList<MeasurementInfo> Measurements() const;
    MeasurementInfo Measurement(quint32 headerAddress) const;
    // Appends a header and its data blocks where the chain ends; returns the header address.
    quint32 AddMeasurement(const NewMeasurement& measurement);
    // The same with the data blocks of the measurement at sameDataAs (a header address) instead
    // of samples of its own; the blocks are shared, not copied.
    quint32 AddMeasurement(const NewMeasurement& measurement, quint32 sameDataAs);
    QVector<quint16> Samples(const MeasurementInfo& measurement) const;
    static QByteArray PackSamples(const QVector<quint16>& samples);
    static QVector<quint16> UnpackSamples(const QByteArray& blocks);
    static quint32 BlocksFor(int seconds);  // 128 frames a block, 1000 frames a second

    // The command protocol. FrameLength is 0 for a byte that starts no known command.
    static int FrameLength(quint8 command);
    QByteArray Execute(const QByteArray& frame);    // data (if any) and the status byte; nothing
                                                    // while the firmware is erased
    quint32 SelectedAddress() const { return selected_; }

    // The memory image file (format in README.md beside this file).
    bool Save(const QString& path, QString* error = nullptr) const;
    bool Load(const QString& path, QString* error = nullptr);

private:
    void WriteSeedContent();
    QByteArray ClockBytes() const;
    void WriteClockByte(int index, quint8 value);
    void ClearMeasurementMemory();
    quint32 ChainEnd() const;
    quint32 AppendHeader(const NewMeasurement& measurement, quint32 blocks);
    static bool InRegion(quint32 address, quint64 size);
    static bool IsProtected(quint32 address, quint64 size);

    SparseMemory memory_;
    QByteArray clockSetTo_;             // the register bytes as last written
    QElapsedTimer clockSince_;          // time since then; the clock runs only on a valid date
    quint8 alarmFlags_ = 0;
    bool firmwareErased_ = false;
    quint32 selected_ = 0;
    int ramLoaded_ = 0;                 // bytes loaded into RAM since the buffer was addressed
};
}
