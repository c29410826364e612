/*
 * Lists the stored measurements while their headers are read. PrepareStep locks the Next button
 * and places the list; RunStep starts the reading on the work thread, whose callbacks add rows and
 * move the bar on the window's thread. ShowList then unlocks the button and reports the outcome.
 * The stored count and the completeness flag are the state handed from the work to ShowList.
 */
#include "uMeaListFrame.h"

#include "Exception.h"
#include "GroupListView.h"
#include "ListRead.h"
#include "MeasureRows.h"
#include "StepText.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeaStates.h"
#include "uMeasure.h"

#include <QProgressBar>
#include <QPushButton>

TMeaListFrame::TMeaListFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    grpList = MakeMeasureList(this, "Действие");
    pBar = new QProgressBar(this);
    pBar->setGeometry(8, 253, 385, 20);
    Grows(grpList);
    KeepsToBottom(pBar);
}

void TMeaListFrame::PrepareStep()
{
    LoadCaptionImages("prepMeaCaption", "monitor");
    btnNext->setEnabled(false);
    pBar->setValue(0);
    pBar->hide();
    lbExtMessage->hide();
    ShowStepMessage("Производится оценка измерений, накопленных на приборе. В таблице приведены все "
                    "зарегистрированные измерения.",
                    QString(), mkInfo);
    // Must follow ShowStepMessage, because the list's top depends on the height of the message
    // just set.
    PlaceBelow(*grpList, *lbMainMessage);
    Main()->LogMessage("Чтение списка измерений....", mkInfo);
}

void TMeaListFrame::RunStep()
{
    TfrmMain* main = Main();
    TDevice* device = main->TheDevice;
    if (!device)
        throw EException("Устройство не найдено.");
    // A repeated run starts from an empty list, so no group or row appears twice.
    grpList->Clear();
    // The cards are read already, and the work leaves them as they are.
    AddCardGroups(*grpList, device->Cards());
    // The work thread must not touch widgets, so the count and the rows reach them through
    // OnWindow callbacks. A negative count is shown as a maximum of 0.
    const auto began = OnWindow<qint32>([this](qint32 stored) {
        pBar->setMaximum(qMax(stored, 0));
        pBar->setValue(0);
        pBar->show();
        if (stored > 0)
            grpList->show();
    });
    const auto read = OnWindow<TMeasureRow>([this, main](const TMeasureRow& row) {
        AddMeasureRow(*grpList, *main, row);
        // One step per row: the maximum is the stored count, so after 3 of 12 headers the bar
        // stands at 3.
        pBar->setValue(pBar->value() + 1);
    });
    // Held by shared pointers because both lambdas need the values after RunStep has returned. The
    // work writes them and ShowList gets them once it has ended.
    auto stored = std::make_shared<qint32>(0);
    auto complete = std::make_shared<bool>(false);
    main->RunWork(
        [device, work = &main->Work, began, read, stored, complete] {
            TDevice::TNamedOperation op(device, QStringLiteral("Чтение списка измерений"));
            TListRead list(*device, *work);
            *stored = list.Stored();
            began(*stored);
            list.OnMeasure = [device, read](const TMeasure& m, int) {
                // A header that could not be read is shown as bad at once; the others are judged later.
                const bool damaged = m.State() == msFirstBad;
                // The row's texts are made here, while the measurement is at hand; the window gets
                // values and no reference to it.
                read(MeasureRow(device->Cards(), m, damaged ? VerdictText(m.State()) : "принят к обработке",
                                damaged ? TMeasureIcon::Cancel : TMeasureIcon::Proc));
            };
            *complete = list.Run();
        },
        [this, stored, complete] { ShowList(*stored, *complete); });
}

void TMeaListFrame::ShowList(qint32 stored, bool complete)
{
    pBar->hide();
    btnNext->setEnabled(true);
    // Zero and negative counts both end as an empty memory. The list hidden here is shown again by
    // the began callback when a later run finds measurements.
    if (stored <= 0) {
        lbExtMessage->show();
        grpList->hide();
        ShowStepMessage("В памяти регистратора не обнаружено ни одного измерения.", "Нажмите кнопку \"Далее\"",
                        mkWarning);
        Report(TOutcome::NoMeasurements);
        return;
    }
    // An incomplete reading adds a notice but still reports Done, so the measurements that were
    // read go on to the next steps.
    if (!complete) {
        SetExtText(lbExtMessage, "Часть измерений прочитать не удалось. Остальные будут переданы, память "
                                 "регистратора очищена не будет.");
        lbExtMessage->show();
    }
    grpList->SetGroupViewEnabled(true);
    Report(TOutcome::Done);
}
