#include "uMeaListFrame.h"

#include "Exception.h"
#include "GroupListView.h"
#include "MeasureRows.h"
#include "StepText.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeaStates.h"
#include "uMeasure.h"
#include "StepWait.h"

#include <QProgressBar>
#include <QPushButton>

namespace {
const int kDownloadStep = 10;
const int kCardWriteStep = 13;
}

TMeaListFrame::TMeaListFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    grpList = MakeMeasureList(this, "Действие");
    pBar = new QProgressBar(this);
    pBar->setGeometry(8, 253, 385, 20);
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
    m_stored = device->Measurements()->StoredCount();
    pBar->setMaximum(qMax(m_stored, 0));
    pBar->setValue(0);
    pBar->show();
    if (m_stored <= 0) {
        // The list is read all the same, so that it holds what the device holds: an empty and
        // complete list lets the card write step clear the memory and the files kept from
        // earlier runs.
        device->ReloadMeasurements();
        lbExtMessage->show();
        pBar->hide();
        grpList->hide();
        btnNext->setEnabled(true);
        ShowStepMessage("В памяти регистратора не обнаружено ни одного измерения.", "Нажмите кнопку \"Далее\"",
                        mkWarning);
        main->NextStep = kCardWriteStep;
        return;
    }
    grpList->show();
    AddCardGroups(*grpList, device->Cards());
    StepWait::Events();

    device->OnMeasureLoaded = [this](TDevice* d) { MeasureLoaded(d); };
    {
        const TDevice::TIdle idle(device, StepWait::Events);
        device->ReloadMeasurements();
    }
    device->OnMeasureLoaded = nullptr;

    for (const QString& problem : device->Measurements()->Problems())
        main->LogMessage(problem, mkError);
    if (!device->Measurements()->Complete()) {
        SetExtText(lbExtMessage, "Часть измерений прочитать не удалось. Остальные будут переданы, память "
                                 "регистратора очищена не будет.");
        lbExtMessage->show();
    }
    grpList->SetGroupViewEnabled(true);
    pBar->hide();
    btnNext->setEnabled(true);
    main->NextStep = kDownloadStep;
}

void TMeaListFrame::MeasureLoaded(TDevice* device)
{
    StepWait::Events();
    const TMeasure* m = device->Measurements()->Items(pBar->value());
    // A header that could not be read is shown as bad at once; the others are judged later.
    const bool damaged = m->State() == msFirstBad;
    AddMeasureRow(*grpList, *Main(), device->Cards(), *m, damaged ? VerdictText(m->State()) : "принят к обработке",
                  damaged ? iiCancel : iiProc);
    pBar->setValue(pBar->value() + 1);
    StepWait::Events();
}
