#include "uSyncFrame.h"

#include "CardWrite.h"
#include "Exception.h"
#include "FolderFiles.h"
#include "SentJournal.h"
#include "StepCursor.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeasure.h"
#include "StepWait.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
const int kSyncStep = 13;
const int kClockStep = 14;

// Why the list does not allow the measurement memory to be erased.
QString KeptMeasurements(const TMeaList& measurements)
{
    if (!measurements.Complete())
        return QStringLiteral("Память прибора не очищена: не все измерения удалось прочитать.");
    QStringList kept;
    for (int i = 0; i < measurements.Count(); ++i)
        if (measurements.Items(i)->IsOpen())
            kept << measurements.Caption(i);
    return "Память прибора не очищена: не отправлены на сервер " + kept.join(", ") + ".";
}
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
    TfrmMain* main = Main();
    TMeaList& measurements = *device->Measurements();
    if (!measurements.MayClearMemory()) {
        main->LogMessage(KeptMeasurements(measurements), mkWarning);
        return;
    }
    // The device may have recorded since its list was read: that measurement would go unread.
    const qint32 stored = measurements.StoredCount();
    if (stored != measurements.LoadedCount()) {
        main->LogMessage(QString("Память прибора не очищена: число измерений в приборе изменилось (было %1, стало %2).")
                             .arg(measurements.LoadedCount())
                             .arg(stored),
                         mkWarning);
        return;
    }
    const QString serial = TSentJournal::SerialOf(*device);
    device->ClearMeasurements();
    if (QDir(main->DataFolder).exists())
        DeleteMeasurementFiles(main->DataFolder);
    main->LogMessage("Память прибора очищена.", mkInfo);
    // What the service accepted from this device is gone from it now.
    try {
        TSentJournal(main->DataFolder).Forget(serial);
    } catch (const EException& e) {
        main->LogMessage(e.Message(), mkWarning);
    }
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
        main->NextStep = kClockStep;
    };
    write.OnIdle = StepWait::Events;
    write.Run();
}

void TSyncFrame::DeleteMeasurementFiles(const QString& folder)
{
    FolderFiles::DeleteRegularFiles(folder, QStringLiteral("*.flac"));
}
