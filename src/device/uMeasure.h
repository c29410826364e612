#pragma once
// The measurement headers stored in the registrator, the read-out of their samples, and the
// list of them kept from device memory.
#include "uMapVariable.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TWorkContext;

// One measurement header (512 bytes); its data blocks follow it in device memory.
class TMeasure : public TMapVariable {
public:
    TMeasure(TDevice* device, quint32 address);

    int CardNumber() const;
    // Throws EException when the clock bytes do not form a valid date and time.
    QDateTime StartTime() const;
    quint32 BlockCount() const;
    quint32 NextAddress() const;
    quint16 State() const;
    void SetState(quint16 state);
    QByteArray FileDigest() const;
    void SetFileDigest(const QByteArray& digest);
    // Not yet accepted by the service: neither sent nor rated bad.
    bool IsOpen() const;
    // Whether the data blocks lie inside the measurement memory.
    bool DataInMemory() const;
    // The address just past the last data block.
    quint64 DataEnd() const;
    // Whole seconds: BlockCount x 128 / 1000, rounded.
    double Duration() const;

    // "измерения CARD от DATE" (the header's address when its date cannot be read): how the
    // names of the operations on it tell the user which measurement failed.
    QString Title() const;
    // Writes the header back with State and FileDigest as they stand in memory.
    void WriteHeader();
    // Appends the samples to stream: per data block, 256 values of 16 bits, little-endian. With
    // work, each block is a safe point: a stop ends the read after the block before it.
    void ReadData(QIODevice& stream, const TWorkContext* work = nullptr);
    // Writes what ReadData gives into the file; throws EException when it cannot be written.
    void SaveToFile(const QString& fileName) override;

    // Repacks one 512-byte block in place: each pair b0, b1 becomes b0 | (b1 << 4), 16-bit LE.
    static void RepackBlock(char* block);

    // Kept in the computer's memory only.
    QString CardName;
    QString FileName;
    QString Comment;
    // A small picture of the samples read (see SignalSketch), for the report; empty when the
    // samples were not read in this run.
    QByteArray Sketch;
};

// The text of a measurement's start in the desktop's regional format: the short date, a blank
// and the long time; at exactly midnight the date alone.
QString MeasureDateTimeText(const QDateTime& start);

class TMeaList {
public:
    explicit TMeaList(TDevice* device);
    ~TMeaList();

    TDevice* Device() const { return m_device; }
    // STORED, read from the device at every call.
    qint32 StoredCount();
    // MIN_TIME and MAX_TIME, read at their first use and kept until Clear.
    qint32 MinTime();
    qint32 MaxTime();

    TMeasure* ReadMeasure(quint32 address);
    int Count() const { return int(m_entries.size()); }
    // Throws EException for an index outside the list.
    TMeasure* Items(int index) const;
    QString Caption(int index) const;
    void Delete(int index);
    void Clear();

    // Reads STORED headers along the chain from DATA0; a duration outside the limits makes the
    // state msBadDuration, in memory only. A damaged header (clock bytes that form no date, data
    // outside the measurement memory, or, but for the last header, whose link is never followed,
    // a next link outside the memory or backwards) is kept as msFirstBad in
    // memory and noted in Problems; the chain is followed on past it only when its link is sound.
    // The list is then not Complete. A failed exchange still throws.
    void LoadAll();
    // What LoadAll found damaged, one text per header, naming its position.
    const QStringList& Problems() const { return m_problems; }
    // Drops the measurements that were sent or are bad.
    void DropFinished();

    // True when the last LoadAll followed the header chain through every stored measurement;
    // what lies behind a header that could not be read is unknown.
    bool Complete() const { return m_complete; }
    // True while the list holds a measurement that the service has not accepted (neither sent
    // nor rated bad).
    bool HasOpen() const;
    // The device's measurement memory may be erased only when nothing in it is unknown or unsent.
    // This is the one decision for every path that erases it.
    bool MayClearMemory() const { return Complete() && !HasOpen(); }
    // STORED as the last LoadAll read it; -1 before a LoadAll and after Clear. Compared with
    // StoredCount just before an erase: a measurement recorded since then was never listed.
    qint32 LoadedCount() const { return m_loadedCount; }

private:
    TMeasure* Append(std::unique_ptr<TMeasure> measure, const QString& caption);

    struct TEntry {
        QString Caption;
        std::unique_ptr<TMeasure> Measure;
    };

    TDevice* m_device;
    std::vector<TEntry> m_entries;
    qint32 m_minTime = -1;
    qint32 m_maxTime = -1;
    bool m_complete = false;
    qint32 m_loadedCount = -1;
    QStringList m_problems;
};
