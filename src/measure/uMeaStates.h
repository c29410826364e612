#pragma once
// What a measurement's state code means to the user: the report's verdict texts, and which
// measurements are still to be sent.
#include "uDeviceConst.h"

#include <QString>

class TMeasure;

// Neither sent nor rated bad.
bool IsOpenState(quint16 state);
QString VerdictText(quint16 state);

// The measurement's date-time text; for a header whose clock bytes form no date, a note saying so.
QString MeasureText(const TMeasure& measure);
// The same with the date-time in a fixed format (QDateTime::toString), for the command-line tool.
QString MeasureText(const TMeasure& measure, const QString& format);
// "375 сек."
QString DurationText(const TMeasure& measure);
