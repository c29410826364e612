#pragma once
// What a release needs of a registrator: its memory, its maintenance operations and its port.
// The imager works through this face so that a release can also be tried on a device in memory.
#include <QByteArray>
#include <QDateTime>
#include <QString>

class TDevice;

class TImageDevice {
public:
    virtual ~TImageDevice() = default;
    virtual quint16 ReadWord(quint32 address) = 0;
    virtual void WriteMemory(quint32 address, const QByteArray& bytes) = 0;
    virtual void ClearCards() = 0;
    // Whether nothing in the measurement memory is unknown or not yet accepted by the service.
    virtual bool MayClearMeasurements() = 0;
    virtual void ClearMeasurements() = 0;
    virtual void ClearAlarm() = 0;
    virtual void SetClock(const QDateTime& wallClock) = 0;
    virtual void Close() = 0;
    virtual void Open() = 0;
    virtual QString PortName() const = 0;
};

// The connected registrator behind the device link.
class TLinkedImageDevice : public TImageDevice {
public:
    explicit TLinkedImageDevice(TDevice* device) : m_device(device) {}
    quint16 ReadWord(quint32 address) override;
    void WriteMemory(quint32 address, const QByteArray& bytes) override;
    void ClearCards() override;
    bool MayClearMeasurements() override;
    void ClearMeasurements() override;
    void ClearAlarm() override;
    void SetClock(const QDateTime& wallClock) override;
    void Close() override;
    void Open() override;
    QString PortName() const override;

private:
    TDevice* m_device;
};
