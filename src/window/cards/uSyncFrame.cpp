#include "uSyncFrame.h"

#include "Exception.h"
#include "FolderFiles.h"
#include "MemoryClear.h"
#include "StepCursor.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeasure.h"
#include "uUser.h"
#include "StepWait.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
const int kSyncStep = 13;
const int kClockStep = 14;
const int kTracesPerBarStep = 256;
}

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
    if (main->NextStep != kSyncStep)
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
        ClearMeasurements(device);
        // No card list is left only after the device's cards were erased on purpose.
        if (main->CardsChanged && device->Cards())
            WriteCards(device);
    }
    main->NextStep = kClockStep;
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
    TUserList& cards = *device->Cards();
    pBar->setMaximum(cards.Count() * 2048 / 256);
    m_cardIndex = 0;
    m_traceCountdown = kTracesPerBarStep;

    // The handlers live for this write only; the device's own trace handler (errors into the
    // event log) comes back afterwards, also when the write fails.
    const auto ownTrace = device->OnTrace;
    struct Unhook {
        TDevice* device;
        std::function<void(QObject*, bool, const QString&)> trace;
        ~Unhook()
        {
            device->TraceEnabled = false;
            device->OnTrace = trace;
            device->OnCardsWritten = nullptr;
            if (device->Cards())
                device->Cards()->OnCardWriting = nullptr;
        }
    } unhook{device, ownTrace};

    cards.OnCardWriting = [this, &cards](TUserList*) {
        lbExtMessage->setText("Запись карты \"" + cards.Items(m_cardIndex)->Name() + "\"");
        StepWait::Events();
        ++m_cardIndex;
    };
    device->OnTrace = [this, ownTrace](QObject* sender, bool isError, const QString& text) {
        if (isError && ownTrace)
            ownTrace(sender, isError, text);
        if (m_traceCountdown == 0) {
            pBar->setValue(pBar->value() + 1);
            StepWait::Events();
            m_traceCountdown = kTracesPerBarStep;
        }
        --m_traceCountdown;
    };
    device->OnCardsWritten = [this, main](TDevice*) {
        pBar->hide();
        btnNext->setEnabled(true);
        main->LogMessage("Список карт пользователей обновлен.", mkInfo);
        lbExtMessage->setText("Нажмите кнопку \"Далее\"");
        main->NextStep = kClockStep;
        StepWait::Events();
    };
    device->TraceEnabled = true;
    const TDevice::TIdle idle(device, StepWait::Events);
    device->WriteCards();
    if (!cards.NotWritten().isEmpty())
        main->LogMessage(QString("Прибор хранит не более %1 карт. Не записаны карты: %2.")
                             .arg(TUserList::MaxCards)
                             .arg(cards.NotWritten().join(", ")),
                         mkWarning);
}

void TSyncFrame::DeleteMeasurementFiles(const QString& folder)
{
    FolderFiles::DeleteRegularFiles(folder, QStringLiteral("*.flac"));
}
