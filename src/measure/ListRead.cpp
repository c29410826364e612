/*
 * Fills the device's measurement list and passes each header on while it is being read. Run hooks
 * the device's OnMeasureLoaded for one reload and reports damaged headers once the reload is over;
 * Skip only logs what stays behind. Both rest on the count that Stored keeps.
 */
#include "ListRead.h"

#include "EventLog.h"
#include "MessageKind.h"
#include "WorkContext.h"
#include "uDevice.h"
#include "uMeasure.h"

TListRead::TListRead(TDevice& device, TWorkContext& work) : m_device(device), m_work(work) {}

qint32 TListRead::Stored()
{
    if (!m_storedRead) {
        m_stored = m_device.Measurements()->StoredCount();
        // Set only after the count has arrived, so a call that threw is asked again.
        m_storedRead = true;
    }
    return m_stored;
}

bool TListRead::Run()
{
    if (Stored() <= 0) {
        m_device.ReloadMeasurements();
        return m_device.Measurements()->Complete();
    }
    int index = 0;
    m_device.OnMeasureLoaded = [this, &index](TDevice* device) {
        if (OnMeasure)
            OnMeasure(*device->Measurements()->Items(index), index);
        // Counts even without an OnMeasure handler, to stay in step with the list.
        ++index;
    };
    // The handler points into this call: it goes with it, however the read ends.
    struct Unhook {
        TDevice& device;
        ~Unhook() { device.OnMeasureLoaded = nullptr; }
    } unhook{m_device};
    // Once before the headers, then between the device's exchanges.
    m_work.Pause();
    {
        // The scope ends the idle hook before the problems are logged.
        const TDevice::TIdle idle(&m_device, [this] { m_work.Pause(); });
        m_device.ReloadMeasurements();
    }
    for (const QString& problem : m_device.Measurements()->Problems())
        m_work.Log().Add(problem, mkError);
    return m_device.Measurements()->Complete();
}

qint32 TListRead::Skip()
{
    const qint32 stored = Stored();
    if (stored > 0)
        m_work.Log().Add(QString("Измерения не переданы на сервер: к прибору не привязано ни одной активной карты пользователя. "
                          "Измерений в памяти прибора: %1.")
                      .arg(stored),
                  mkWarning);
    return stored;
}
