/*
 * Builds the measurement table shared by the list and report steps. A step makes the list, adds
 * the card groups, then appends one row per measurement; MeasureRow makes plain values on
 * whichever thread reads the measurement, and AddMeasureRow puts them into the widget.
 */
#include "MeasureRows.h"

#include "GroupListView.h"
#include "uMain.h"
#include "uMeaStates.h"
#include "uMeasure.h"
#include "uUser.h"

TGroupListView* MakeMeasureList(QWidget* parent, const QString& lastColumn)
{
    auto* list = new TGroupListView(parent);
    list->setGeometry(0, 72, 617, 172);
    list->setHeaderLabels({"Дата и время измерения", "Длительность", lastColumn});
    list->setColumnWidth(0, 150);
    list->setColumnWidth(1, 100);
    list->setColumnWidth(2, 250);
    list->UngroupedHeader = QStringLiteral("Карта не найдена");
    return list;
}

void PlaceBelow(TGroupListView& list, const QWidget& message)
{
    const int bottom = list.geometry().bottom();
    const int top = qMax(72, message.geometry().bottom() + 4);
    // QRect::bottom() is y + height - 1, hence the + 1. A list at 72 with height 172 has bottom
    // 243; a message ending at 80 gives top 84 and height 160, so the bottom stays 243.
    list.setGeometry(list.x(), top, list.width(), bottom + 1 - top);
}

void AddCardGroups(TGroupListView& list, const TUserList* cards)
{
    if (!cards)
        return;
    // The card's index serves as the group number, the same one MeasureRow gets from
    // IndexOfNumber.
    for (int i = cards->Held() - 1; i >= 0; --i)
        list.InsertGroup(i, "Карта \"" + cards->Items(i)->Name() + "\"");
}

TMeasureRow MeasureRow(const TUserList* cards, const TMeasure& measure, const QString& last, TMeasureIcon lastIcon)
{
    return {MeasureText(measure), DurationText(measure), last, lastIcon,
            cards ? cards->IndexOfNumber(measure.CardNumber()) : -1};
}

void AddMeasureRow(TGroupListView& list, const TfrmMain& main, const TMeasureRow& row)
{
    const int at = list.AddRow({row.When, row.Duration, row.Last});
    list.Row(at)->setIcon(0, main.Icon(int(TMeasureIcon::Heart)));
    list.Row(at)->setIcon(2, main.Icon(int(row.LastIcon)));
    list.SetRowGroup(at, row.Group);
}
