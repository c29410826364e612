/*
 * Writes land in a byte map that reads go back to, so a word written by one step is what the next
 * check finds. The operation log takes text for the calls that act on the device, while sizes and
 * clock values are also kept in typed lists. Reads and SetWord leave no entry, so memory can be
 * prepared without disturbing the log.
 */
#pragma once
// A registrator in memory for release tests that need no line: it keeps what was written and
// lists every operation in order.
#include "ImageDevice.h"

#include <QMap>
#include <QStringList>

class TMemoryImageDevice : public TImageDevice {
public:
    quint16 ReadWord(quint32 address) override
    {
        // Low byte first: 0x34 then 0x12 gives 0x1234. An address never written counts as 0.
        // Without the casts to quint8 a low byte of 0x80 could extend its sign over the high one.
        return quint16(quint8(Memory.value(address)) | quint8(Memory.value(address + 1)) << 8);
    }
    void WriteMemory(quint32 address, const QByteArray& bytes) override
    {
        Operations << QStringLiteral("write %1 %2").arg(address, 0, 16).arg(bytes.size());
        Writes.append({address, quint32(bytes.size())});
        for (int i = 0; i < bytes.size(); ++i)
            Memory[address + quint32(i)] = bytes[i];
    }
    void ClearCards() override { Operations << QStringLiteral("clear cards"); }
    bool ClearMeasurements() override
    {
        Operations << QStringLiteral("clear measurements");
        return true;
    }
    void ClearAlarm() override { Operations << QStringLiteral("clear alarm"); }
    void SetClock(const QDateTime& wallClock) override
    {
        Operations << QStringLiteral("set clock");
        Clocks << wallClock;
    }
    void Close() override { Operations << QStringLiteral("close"); }
    void Open() override { Operations << QStringLiteral("open"); }
    QString PortName() const override { return Port; }

    void SetWord(quint32 address, quint16 value)
    {
        Memory[address] = char(value & 0xFF);
        Memory[address + 1] = char(value >> 8);
    }

    struct TWrite {
        quint32 address, size;
    };
    QMap<quint32, char> Memory;
    QList<TWrite> Writes;
    QStringList Operations;
    QList<QDateTime> Clocks;
    QString Port = QStringLiteral("/dev/ttyUSB7");
};
