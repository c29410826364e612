#pragma once
// What a release needs of a registrator: its memory, its maintenance operations and its port.
// The imager works through this face so that a release can also be tried on a device in memory.
#include <QByteArray>
#include <QDateTime>
#include <QString>

class TDevice;
class TEventLog;

class TImageDevice {
public:
    virtual ~TImageDevice() = default;
    virtual quint16 ReadWord(quint32 address) = 0;
    virtual void WriteMemory(quint32 address, const QByteArray& bytes) = 0;
    virtual void ClearCards() = 0;
    // Erases the measurement memory only while nothing in it is unknown or not yet accepted by
    // the service; true when it did.
    virtual bool ClearMeasurements() = 0;
    virtual void ClearAlarm() = 0;
    virtual void SetClock(const QDateTime& wallClock) = 0;
    virtual void Close() = 0;
    virtual void Open() = 0;
    virtual QString PortName() const = 0;
};

// The connected registrator behind the device link. Its measurement memory goes through the
// memory clear, with the files kept for the device in dataFolder (ends with a separator) and its
// entries of the sent journal there; the clear's rows go into log. Without a data folder the
// caller keeps nothing that the erase would take.
class TLinkedImageDevice : public TImageDevice {
public:
    explicit TLinkedImageDevice(TDevice* device, const QString& dataFolder = QString(), TEventLog* log = nullptr)
        : m_device(device), m_dataFolder(dataFolder), m_log(log)
    {
    }
    quint16 ReadWord(quint32 address) override;
    void WriteMemory(quint32 address, const QByteArray& bytes) override;
    void ClearCards() override;
    bool ClearMeasurements() override;
    void ClearAlarm() override;
    void SetClock(const QDateTime& wallClock) override;
    void Close() override;
    void Open() override;
    QString PortName() const override;

private:
    TDevice* m_device;
    QString m_dataFolder;
    TEventLog* m_log;
};
