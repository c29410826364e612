/*
 * Fills the report table from the device's measurement list, directly on the window's thread.
 * Every measurement gets a row with its verdict and signal picture; afterwards the list is cut
 * down to the open ones, and what is left decides the reported outcome.
 */
#include "uMeaReport.h"

#include "Exception.h"
#include "FitColumns.h"
#include "GroupListView.h"
#include "MeasureRows.h"
#include "window/measure/MeasureIcon.h"
#include "SketchPicture.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeaStates.h"
#include "uMeasure.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QSize kSketchSize(72, 26);
}

TMeaReportFrame::TMeaReportFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    // MakeMeasureList sets three columns; the labels below replace them with four, in the order of
    // the column enum.
    grpList = MakeMeasureList(this, "Результат");
    // The signal as it was read, beside the verdict: the owner sees why a measurement is bad.
    grpList->setHeaderLabels({"Дата и время измерения", "Длительность", "Результат", "Сигнал"});
    // Without this size the view would shrink the sketches to its default icon size.
    grpList->setIconSize(kSketchSize);
    Grows(grpList);
}

void TMeaReportFrame::PrepareStep()
{
    LoadCaptionImages("meaReportCaption", "monitor");
    btnNext->setEnabled(false);
    lbExtMessage->hide();
    ShowStepMessage("Оценка измерений проведена. В таблице приведены результаты оценки.", QString(), mkInfo);
    PlaceBelow(*grpList, *lbMainMessage);
    Main()->LogMessage("Отчет о загрузке измерений....", mkInfo);
}

void TMeaReportFrame::RunStep()
{
    TDevice* device = Main()->TheDevice;
    if (!device)
        throw EException("Устройство не найдено.");
    grpList->Clear();
    TMeaList* list = device->Measurements();
    if (list->Count() > 0) {
        AddCardGroups(*grpList, device->Cards());
        for (int i = 0; i < list->Count(); ++i) {
            const TMeasure* m = list->Items(i);
            AddMeasureRow(*grpList, *Main(), MeasureRow(device->Cards(), *m, VerdictText(m->State()), VerdictIcon(m->State())));
            // AddMeasureRow appends, so the row just added is the last one. A measurement without
            // a sketch yields a null pixmap.
            grpList->Row(grpList->RowCount() - 1)->setIcon(colSignal, SketchPicture(m->Sketch, kSketchSize, devicePixelRatio()));
        }
        grpList->SetGroupViewEnabled(true);
        FitColumns(grpList, colVerdict);
    }
    btnNext->setEnabled(true);
    // Must come after the rows are made, or the finished measurements would be missing from the
    // report.
    list->DropFinished();
    // Counted after the drop: a table with 3 rows still reports NoMeasurements when none of the 3
    // stayed in the list.
    Report(list->Count() == 0 ? TOutcome::NoMeasurements : TOutcome::Done);
}
