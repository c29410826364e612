#pragma once
// The images of the main window's list that the measurement steps show beside a measurement.
#include <QtGlobal>

// Values are indexes into the main window's image list.
enum class TMeasureIcon { Cancel = 3, Ok = 4, Heart = 7, Proc = 8, Trans = 9 };

// The icon beside a measurement's verdict (VerdictText): sent earlier, acceptable, or bad.
TMeasureIcon VerdictIcon(quint16 state);
