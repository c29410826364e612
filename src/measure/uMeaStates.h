#pragma once
// What a measurement's state code means to the user: the report's verdict texts and icons,
// and which measurements are still to be sent.
#include "uDeviceConst.h"

#include <QString>

class TMeasure;

// Indexes of the main window's image list used by the measurement steps.
enum TMeasureIcon { iiCancel = 3, iiOk = 4, iiHeart = 7, iiProc = 8, iiTrans = 9 };

// Neither sent nor rated bad.
bool IsOpenState(quint16 state);
QString VerdictText(quint16 state);
int VerdictIcon(quint16 state);

// The measurement's date-time text; for a header whose clock bytes form no date, a note saying so.
QString MeasureText(const TMeasure& measure);
// The same with the date-time in a fixed format (QDateTime::toString), for the command-line tool.
QString MeasureText(const TMeasure& measure, const QString& format);
// "375 сек."
QString DurationText(const TMeasure& measure);
