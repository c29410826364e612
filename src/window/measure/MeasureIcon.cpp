/*
 * Maps a measurement's state to one of three list icons, testing the sent state before the
 * msFirstBad threshold.
 */
#include "window/measure/MeasureIcon.h"

#include "device/uDeviceConst.h"

TMeasureIcon VerdictIcon(quint16 state)
{
    if (state == msSent)
        return TMeasureIcon::Trans;
    return state < msFirstBad ? TMeasureIcon::Ok : TMeasureIcon::Cancel;
}
