#include "ImageDevice.h"

#include "uINIImage.h"

#include "EventLog.h"
#include "MemoryClear.h"

#include "uDevice.h"
#include "uMapVariable.h"
#include "uMeasure.h"

quint16 TLinkedImageDevice::ReadWord(quint32 address)
{
    return quint16(TMapVariable::ReadValue(m_device, address, 2));
}

void TLinkedImageDevice::WriteMemory(quint32 address, const QByteArray& bytes)
{
    const TDevice::TNamedOperation op(m_device, "Запись блока FLASH образа [" + QString::number(address, 16).toUpper() + "]");
    TMapVariable block(m_device, QString(), address, quint16(bytes.size()));
    block.Data() = bytes;
    block.Write();
}

void TLinkedImageDevice::ClearCards() { m_device->ClearCards(); }
bool TLinkedImageDevice::ClearMeasurements()
{
    // The headers as the device holds them now, not the list a step may have shortened or
    // emptied: a measurement whose sent state never reached the device still counts as unsent.
    TMeaList stored(m_device);
    stored.LoadAll();
    // A refusal is the imager's to report, with the release's line that asked for the erase.
    if (!TMemoryClear::Refusal(stored).isEmpty())
        return false;
    TEventLog unlogged;
    return TMemoryClear(*m_device, m_dataFolder, m_log ? *m_log : unlogged).Run(stored);
}

void TLinkedImageDevice::ClearAlarm() { m_device->ClearAlarm(); }
void TLinkedImageDevice::SetClock(const QDateTime& wallClock) { m_device->SetClock(wallClock); }
void TLinkedImageDevice::Close()
{
    m_device->Close();
    // The port is closed for the flash programmer: it must not start on a port whose device went
    // away meanwhile (while the user was asked for the MENU button), which another device may
    // have taken since.
    const TDevice::TNamedOperation op(m_device, QStringLiteral("Передача прибора программе прошивки"));
    m_device->CheckPresent();
}
void TLinkedImageDevice::Open()
{
    const TDevice::TNamedOperation op(m_device, QStringLiteral("Подключение к прибору"));
    m_device->Open();
}
QString TLinkedImageDevice::PortName() const { return m_device->PortName(); }

// Here rather than beside the release logic, which then builds without the device link.
TIniImager::TIniImager(TDevice* device, TDeviceState state)
    : m_ownDevice(std::make_unique<TLinkedImageDevice>(device)), m_device(m_ownDevice.get())
{
    if (state == TDeviceState::Answering)
        ReadDeviceVersions();
}
