#include "uSyncFrame.h"

#include "CardWrite.h"
#include "Exception.h"
#include "MemoryClear.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeasure.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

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
    // A close from now on waits for the erase and the card write to end together; the unit
    // begins before the work does, so that no close comes in between.
    auto unit = std::make_shared<TWorkContext::TUncuttable>(main->Work, TCardWrite::UncuttableText);
    const auto onCard = OnWindow<const QString&>([this](const QString& name) { lbExtMessage->setText(TCardWrite::CardText(name)); });
    const auto onProgress = OnWindow<int, int>([this](int done, int total) {
        pBar->setMaximum(total);
        pBar->setValue(done);
    });
    const QString folder = main->DataFolder;
    const bool writeCards = main->CardsChanged;
    auto written = std::make_shared<bool>(false);
    main->RunWork(
        [main, device, unit, onCard, onProgress, folder, writeCards, written]() mutable {
            // The unit ends with the work, however it ends.
            const auto held = std::move(unit);
            TMemoryClear(*device, folder, main->Events).Run(*device->Measurements());
            // No card list is left only after the device's cards were erased on purpose.
            if (writeCards && device->Cards()) {
                TCardWrite write(*device, main->Events);
                write.OnCard = onCard;
                write.OnProgress = onProgress;
                write.Run();
                *written = true;
            }
        },
        [this, written] {
            if (*written) {
                pBar->hide();
                btnNext->setEnabled(true);
                lbExtMessage->setText("Нажмите кнопку \"Далее\"");
            }
            Report(TOutcome::Done);
            PressNext();
        });
}
