/*
 * Runs the read-out of measurements into files and shows its progress. PrepareStep counts the
 * measurements and settles the empty case itself; otherwise RunStep makes the folder and starts
 * the reading on the work thread. Progress comes back through an OnWindow callback, and
 * ShowReadOut ends the step as stopped or done.
 */
#include "uMeasureFrame.h"

#include "Exception.h"
#include "MeasureRead.h"
#include "StepText.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeasure.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {
// A fixed scale, independent of the amount of data: ShowProgress converts the share done, so 3 of
// 12 units puts the bar at 250.
const int kBarSteps = 1000;
}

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
    // A missing device counts as zero measurements, so it takes the same path as an empty memory.
    // RunStep relies on this count.
    m_count = device ? device->Measurements()->Count() : 0;
    if (m_count > 0) {
        btnNext->setEnabled(false);
        lbExtMessage->clear();
        pBar->setRange(0, kBarSteps);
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
    // PrepareStep has already shown the message and reported NoMeasurements.
    if (m_count == 0)
        return;
    TfrmMain* main = Main();
    TDevice* device = main->TheDevice;
    if (!device)
        throw EException("Устройство не найдено.");
    // Shared by the work and the closing lambda, since ShowReadOut still asks the reader for its
    // count after the work has ended.
    auto read = std::make_shared<TMeasureRead>(*device, main->DataFolder, main->Work);
    // The folder is made before any work starts, so a failure ends the step here without reading
    // from the device.
    if (!read->MakeFolder()) {
        ShowStepMessage("Невозможно создать каталог.", "Нажмите кнопку \"Далее\"", mkError);
        Report(TOutcome::FolderFailed);
        return;
    }
    ShowStepMessage("Производится передача измерений из прибора в компьютер. Эта процедура займёт некоторое "
                    "время, подождите, пожалуйста.",
                    "Дождитесь окончания загрузки данных.", mkInfo);
    lbExtMessage->show();
    pBar->show();
    // Set on the work thread when the reading is cancelled, and passed to ShowReadOut once the
    // work is over.
    auto stopped = std::make_shared<bool>(false);
    const auto progress = OnWindow<const TWorkContext::TProgress&>([this](const TWorkContext::TProgress& p) {
        ShowProgress(p, lbExtMessage, pBar, lbTimeLeft);
    });
    main->RunWork(
        [device, read, stopped, progress, main] {
            const TWorkContext::TProgressTo to(main->Work, progress);
            // Only a cancellation is turned into a normal end of the step; any other exception
            // leaves the lambda and goes to RunWork.
            try {
                read->Run();
            } catch (const ECancelled&) {
                *stopped = true;
            }
        },
        [this, read, stopped] { ShowReadOut(*read, *stopped); });
}

void TMeasureFrame::ShowReadOut(const TMeasureRead& read, bool stopped)
{
    // The button was locked in PrepareStep; it is freed for both endings before they part.
    btnNext->setEnabled(true);
    pBar->setValue(0);
    pBar->hide();
    lbTimeLeft->clear();
    // The total in the message is m_count from PrepareStep, so a stop with 3 visited of 8 reads "3
    // из 8".
    if (stopped) {
        // The files read are complete and their headers say so; nothing else in the device changed.
        ShowStepMessage(QString("Чтение измерений прервано. Прочитано измерений: %1 из %2. Они сохранены на компьютере, "
                                "и при следующем подключении читать их заново не придётся. Остальные измерения "
                                "остались в памяти регистратора.")
                            .arg(read.Visited())
                            .arg(m_count),
                        "Нажмите кнопку \"Далее\", чтобы завершить работу программы.", mkWarning);
        Report(TOutcome::Stopped);
        return;
    }
    ShowStepMessage("Передача измерений из прибора в компьютер завершена успешно.", "Нажмите кнопку \"Далее\"",
                    mkInfo);
    Report(TOutcome::Done);
}
