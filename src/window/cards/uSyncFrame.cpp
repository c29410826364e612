#include "uSyncFrame.h"

#include "CardWrite.h"
#include "Exception.h"
#include "MemoryClear.h"
#include "StepCursor.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeasure.h"
#include "StepWait.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TSyncFrame::TSyncFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    pBar = new QProgressBar(this);
    pBar->setGeometry(8, 176, 593, 19);
    pBar->setTextVisible(false);
}

void TSyncFrame::PrepareStep()
{
    LoadCaptionImages("syncListCaption", "list");
    lbExtMessage->show();
    btnNext->setEnabled(false);
    pBar->setValue(0);
    pBar->show();
    Main()->LogMessage("Обновляется список карт пользователей....", mkInfo);
    // The erase and the card write change the device's memory: a cable pulled halfway leaves it
    // in between, so the owner is told to wait.
    ShowStepMessage("Производится обновление карт пользователей и удаление данных в памяти прибора. Эта процедура "
                    "займёт некоторое время, подождите, пожалуйста. Не отключайте прибор, пока программа не "
                    "сообщит об окончании процедуры.",
                    QString(), mkInfo);
    // Room for the one-line texts the card write puts there.
    lbExtMessage->resize(lbExtMessage->width(), 2 * lbExtMessage->fontMetrics().height());
}

void TSyncFrame::RunStep()
{
    TfrmMain* main = Main();
    if (!IsNextStep())
        return;
    TDevice* const device = main->TheDevice;
    if (!device)
        throw EException(QString());
    TStepCursor cursor;
    cursor.Wait();
    {
        // The window's events run below; a port removal then fails the device's next exchange
        // instead of freeing it under this step.
        TDevice::TOperation operation(device);
        // A close meanwhile waits for the erase and the card write to end together.
        const TWorkContext::TUncuttable unit(main->Work, TCardWrite::UncuttableText);
        ClearMeasurements(device);
        // No card list is left only after the device's cards were erased on purpose.
        if (main->CardsChanged && device->Cards())
            WriteCards(device);
    }
    Report(TOutcome::Done);
    cursor.Restore();
    PressNext();
}

void TSyncFrame::ClearMeasurements(TDevice* device)
{
    TMemoryClear(*device, Main()->DataFolder, Main()->Events).Run(*device->Measurements());
}

void TSyncFrame::WriteCards(TDevice* device)
{
    TfrmMain* main = Main();
    TCardWrite write(*device, main->Events);
    write.OnCard = [this](const QString& name) { lbExtMessage->setText(TCardWrite::CardText(name)); };
    write.OnProgress = [this](int done, int total) {
        pBar->setMaximum(total);
        pBar->setValue(done);
    };
    write.OnWritten = [this, main] {
        pBar->hide();
        btnNext->setEnabled(true);
        lbExtMessage->setText("Нажмите кнопку \"Далее\"");
        Report(TOutcome::Done);
    };
    write.OnIdle = StepWait::Events;
    write.Run();
}
