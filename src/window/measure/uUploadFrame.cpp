#include "uUploadFrame.h"

#include "Exception.h"
#include "ServiceWrap.h"
#include "StepText.h"
#include "UploadPasses.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeasure.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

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
    auto passes = std::make_shared<TUploadPasses>(*device->Measurements(), *service, main->DataFolder, main->Work);
    passes->OnCheck = [main, service, device] {
        // A new service check or device search may have run meanwhile: their objects are new.
        if (main->TheService.get() != service)
            throw EExceptionWebService("Нарушена связь с веб-службой. ");
        if (main->TheDevice != device || device->PortWentAway())
            throw EException("Устройство не найдено.");
    };
    passes->OnFileStarted = OnWindow<int>([this](int chunks) {
        pChankBar->setRange(0, chunks);
        pChankBar->setValue(0);
    });
    passes->OnChunkSent = OnWindow<>([this] { pChankBar->setValue(qMin(pChankBar->value() + 1, pChankBar->maximum())); });
    const auto progress = OnWindow<const TWorkContext::TProgress&>([this](const TWorkContext::TProgress& p) {
        ShowProgress(p, lbExtMessage, pBar, lbTimeLeft);
    });
    pBar->setRange(0, kBarSteps);
    pChankBar->show();
    pBar->show();
    auto left = std::make_shared<std::optional<int>>();
    main->RunWork(
        [main, device, passes, progress, left] {
            const TWorkContext::TProgressTo to(main->Work, progress);
            try {
                *left = passes->Run();
            } catch (const ECancelled&) {
                // What was not sent stays open: no value.
            }
        },
        [this, passes, left, count = device->Measurements()->Count()] { ShowUpload(*passes, *left, count); });
}

void TUploadFrame::ShowUpload(const TUploadPasses& passes, std::optional<int> left, int count)
{
    pBar->setValue(0);
    pBar->hide();
    pChankBar->hide();
    lbTimeLeft->clear();
    btnNext->setEnabled(true);
    if (!left) {
        // Nothing is erased or written to the device after a stop: what was not sent stays there.
        ShowStepMessage(QString("Отправка измерений прервана. Отправлено измерений: %1 из %2. Остальные сохранены на "
                                "компьютере и в памяти регистратора; они будут отправлены при следующем подключении.")
                            .arg(passes.Sent())
                            .arg(count),
                        "Нажмите кнопку \"Далее\", чтобы завершить работу программы.", mkWarning);
        Report(TOutcome::Stopped);
        return;
    }
    if (*left == 0) {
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
}
