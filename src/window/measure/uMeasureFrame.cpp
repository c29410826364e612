#include "uMeasureFrame.h"

#include "Exception.h"
#include "MeasureRead.h"
#include "StepText.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeasure.h"
#include "StepWait.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TMeasureFrame::TMeasureFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    lbExtMessage->move(lbExtMessage->x(), 160);
    pBar = new QProgressBar(this);
    pBar->setGeometry(32, 182, 553, 19);
    lbTimeLeft = new QLabel(this);
    lbTimeLeft->setGeometry(32, 206, 553, 16);
}

void TMeasureFrame::PrepareStep()
{
    LoadCaptionImages("meaLoadCaption", "monitor");
    Main()->LogMessage("Загрузка измерений из прибора....", mkInfo);
    TDevice* device = Main()->TheDevice;
    m_count = device ? device->Measurements()->Count() : 0;
    if (m_count > 0) {
        btnNext->setEnabled(false);
        lbExtMessage->clear();
        pBar->setRange(0, 256);
        pBar->setValue(0);
        pBar->show();
        lbTimeLeft->clear();
    } else {
        ShowStepMessage("В памяти регистратора не обнаружено ни одного измерения.", "Нажмите кнопку \"Далее\"",
                        mkWarning);
        pBar->hide();
        btnNext->setEnabled(true);
        Report(TOutcome::NoMeasurements);
    }
}

void TMeasureFrame::RunStep()
{
    if (m_count == 0)
        return;
    TfrmMain* main = Main();
    TDevice* device = main->TheDevice;
    if (!device)
        throw EException("Устройство не найдено.");
    TDevice::TOperation op(device);
    TMeasureRead read(*device, main->DataFolder, main->Events);
    if (!read.MakeFolder()) {
        ShowStepMessage("Невозможно создать каталог.", "Нажмите кнопку \"Далее\"", mkError);
        Report(TOutcome::FolderFailed);
        return;
    }
    ShowStepMessage("Производится передача измерений из прибора в компьютер. Эта процедура займёт некоторое "
                    "время, подождите, пожалуйста.",
                    "Дождитесь окончания загрузки данных.", mkInfo);
    lbExtMessage->show();
    pBar->show();
    read.OnWait = StepWait::Events;
    read.OnMeasure = [this](const QString& text) { SetExtText(lbExtMessage, text); };
    read.OnMoved = [this](qint64 done, qint64 blocks, const QString& timeLeft) {
        pBar->setRange(0, int(qMin<qint64>(blocks, INT_MAX)));
        pBar->setValue(int(qMin<qint64>(done, INT_MAX)));
        lbTimeLeft->setText(timeLeft);
    };
    read.Run();
    btnNext->setEnabled(true);
    pBar->setValue(0);
    pBar->hide();
    lbTimeLeft->clear();
    ShowStepMessage("Передача измерений из прибора в компьютер завершена успешно.", "Нажмите кнопку \"Далее\"",
                    mkInfo);
    Report(TOutcome::Done);
}
