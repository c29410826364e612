#include "uUploadFrame.h"

#include "Exception.h"
#include "ServiceWrap.h"
#include "StepText.h"
#include "UploadPasses.h"
#include "uDevice.h"
#include "uMain.h"
#include "StepWait.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
const int kBarSteps = 1000;
}

TUploadFrame::TUploadFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    lbExtMessage->move(lbExtMessage->x(), 136);
    pBar = new QProgressBar(this);
    pBar->setGeometry(24, 152, 561, 19);
    pBar->setTextVisible(false);
    pChankBar = new QProgressBar(this);
    pChankBar->setGeometry(24, 184, 561, 17);
    pChankBar->setTextVisible(false);
    lbTimeLeft = new QLabel(this);
    lbTimeLeft->setGeometry(24, 206, 561, 16);
}

void TUploadFrame::PrepareStep()
{
    LoadCaptionImages("uploadMeaCaption", "upload");
    btnNext->setEnabled(false);
    pBar->setValue(0);
    Main()->LogMessage("Отправка измерений на сервер....", mkInfo);
    ShowStepMessage("Производится передача данных измерений на сервер. Эта процедура займёт некоторое время, "
                    "подождите, пожалуйста.",
                    QString(), mkInfo);
}

void TUploadFrame::RunStep()
{
    TfrmMain* main = Main();
    if (!IsNextStep())
        return;
    TDevice* device = main->TheDevice;
    if (!device)
        throw EException("Устройство не найдено.");
    TServiceWrapper* service = main->TheService.get();
    if (!service)
        throw EExceptionWebService("Нарушена связь с веб-службой. ");
    TDevice::TOperation op(device);
    TUploadPasses passes(*device->Measurements(), *service, main->DataFolder, main->Events);
    passes.OnWait = StepWait::Events;
    passes.OnCheck = [main, service] {
        // A new service check or device search may have run meanwhile: their objects are new.
        if (main->TheService.get() != service)
            throw EExceptionWebService("Нарушена связь с веб-службой. ");
        if (!main->TheDevice)
            throw EException("Устройство не найдено.");
    };
    passes.OnMeasure = [this](const QString& text) { SetExtText(lbExtMessage, text); };
    passes.OnFileStarted = [this](int chunks) {
        pChankBar->setRange(0, chunks);
        pChankBar->setValue(0);
    };
    passes.OnChunkSent = [this] { pChankBar->setValue(qMin(pChankBar->value() + 1, pChankBar->maximum())); };
    passes.OnMoved = [this](qint64 done, qint64 total, const QString& timeLeft) {
        total = qMax<qint64>(1, total);
        pBar->setValue(int(qMin(done, total) * kBarSteps / total));
        lbTimeLeft->setText(timeLeft);
    };
    pBar->setRange(0, kBarSteps);
    pChankBar->show();
    pBar->show();
    const int left = passes.Run();
    pBar->setValue(0);
    pBar->hide();
    pChankBar->hide();
    lbTimeLeft->clear();
    if (left == 0) {
        ShowStepMessage("Измерения успешно отправлены.", "Нажмите кнопку \"Далее\"", mkInfo);
    } else {
        // What the service still refuses stays open in the device. The card write step comes
        // all the same, so that a card the service blocked leaves the device: it keeps the
        // memory while the list holds an unsent measurement.
        ShowStepMessage("Часть измерений не принята сервером. Они сохранены в памяти регистратора и будут "
                        "отправлены при следующем подключении.",
                        "Нажмите кнопку \"Далее\"", mkWarning);
    }
    Report(TOutcome::Done);
    btnNext->setEnabled(true);
}
