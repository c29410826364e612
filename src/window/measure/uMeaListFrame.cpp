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
#include "StepWait.h"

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
    PlaceBelow(*grpList, *lbMainMessage);
    Main()->LogMessage("Чтение списка измерений....", mkInfo);
}

void TMeaListFrame::RunStep()
{
    TfrmMain* main = Main();
    TDevice* device = main->TheDevice;
    if (!device)
        throw EException("Устройство не найдено.");
    TDevice::TOperation op(device, QStringLiteral("Чтение списка измерений"));
    grpList->Clear();
    TListRead read(*device, main->Events);
    const qint32 stored = read.Stored();
    pBar->setMaximum(qMax(stored, 0));
    pBar->setValue(0);
    pBar->show();
    if (stored <= 0) {
        read.Run();
        lbExtMessage->show();
        pBar->hide();
        grpList->hide();
        btnNext->setEnabled(true);
        ShowStepMessage("В памяти регистратора не обнаружено ни одного измерения.", "Нажмите кнопку \"Далее\"",
                        mkWarning);
        Report(TOutcome::NoMeasurements);
        return;
    }
    grpList->show();
    AddCardGroups(*grpList, device->Cards());
    StepWait::Events();

    read.OnWait = StepWait::Events;
    read.OnMeasure = [this, main, device](const TMeasure& m, int) {
        // A header that could not be read is shown as bad at once; the others are judged later.
        const bool damaged = m.State() == msFirstBad;
        AddMeasureRow(*grpList, *main, device->Cards(), m, damaged ? VerdictText(m.State()) : "принят к обработке",
                      damaged ? TMeasureIcon::Cancel : TMeasureIcon::Proc);
        pBar->setValue(pBar->value() + 1);
    };
    if (!read.Run()) {
        SetExtText(lbExtMessage, "Часть измерений прочитать не удалось. Остальные будут переданы, память "
                                 "регистратора очищена не будет.");
        lbExtMessage->show();
    }
    grpList->SetGroupViewEnabled(true);
    pBar->hide();
    btnNext->setEnabled(true);
    Report(TOutcome::Done);
}
