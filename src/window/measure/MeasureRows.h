#pragma once
// The rows that the list and report steps show: one per measurement, grouped by card.
#include "window/measure/MeasureIcon.h"

#include <QString>

class TfrmMain;
class TGroupListView;
class TMeasure;
class TUserList;
class QWidget;

// A list of the steps' form: at (0,72), 617 x 172, with the measurement columns; the last
// column's title is given.
TGroupListView* MakeMeasureList(QWidget* parent, const QString& lastColumn);
// Moves the list's top below the main message when the message, wrapped in the window's fonts,
// runs deeper than the list's place; the list ends where it ends now.
void PlaceBelow(TGroupListView& list, const QWidget& message);
// One group per card, in card-list order ("Карта \"NAME\""). A card about to be removed keeps
// its group: its measurements are still its owner's, in the list as in the report.
void AddCardGroups(TGroupListView& list, const TUserList* cards);
// A measurement's row as values: the texts are made where the measurement is read, and the row
// is shown on the window's thread.
struct TMeasureRow {
    QString When;
    QString Duration;
    QString Last;
    TMeasureIcon LastIcon = TMeasureIcon::Proc;
    // The card's group, -1 for a measurement of no card held.
    int Group = -1;
};
// The row of the measurement: its date-time text, its duration, and the given last cell and icon,
// in its card's group.
TMeasureRow MeasureRow(const TUserList* cards, const TMeasure& measure, const QString& last, TMeasureIcon lastIcon);
// Appends the row, with the heart icon before its date-time.
void AddMeasureRow(TGroupListView& list, const TfrmMain& main, const TMeasureRow& row);
