#pragma once
// Reads the headers of every measurement the registrator stores into the device's list, the
// first piece of a visit's measurement work. Knows no window: each header read goes to
// OnMeasure, the damaged ones' texts to the work's log, and the work pauses between the device's
// exchanges.
#include <QtGlobal>
#include <functional>

class TDevice;
class TMeasure;
class TWorkContext;

class TListRead {
public:
    // The device and the work must outlive the object.
    TListRead(TDevice& device, TWorkContext& work);

    // STORED, asked of the device at the first call only; 0 or below means no measurement.
    qint32 Stored();

    // Reads the list anew (TDevice::ReloadMeasurements). With no measurement stored it is read
    // all the same, so that it holds what the device holds: an empty and complete list lets the
    // memory and the files kept from earlier visits be cleared. Otherwise OnMeasure comes for
    // every header as it is read, and every damaged header is an error row. Returns true when the
    // list is complete; a failed exchange throws.
    bool Run();

    // The visit leaves the list unread (no card is bound to the device, so no measurement of it
    // can be delivered): STORED is asked, and when the device holds measurements a warning row
    // says that they stay on it, not delivered. Returns STORED; a failed exchange throws.
    qint32 Skip();

    // A header was read; index is its place in the list. Damaged headers come as msFirstBad.
    std::function<void(const TMeasure& measure, int index)> OnMeasure;

private:
    TDevice& m_device;
    TWorkContext& m_work;
    qint32 m_stored = 0;
    bool m_storedRead = false;
};
