/*
 * Runs the wizard step that downloads the measurements from the device, showing progress block by
 * block. PrepareStep must come first: it counts the measurements into m_count and sets up the
 * screen, and RunStep relies on that count. The download works on the window's own thread, so its
 * callbacks both move the bar and let window events through. Each way through the step that ends
 * without an exception chooses the following one through NextStep.
 */
#include "uMeasureFrame.h"

#include "Exception.h"
#include "MeasureDownload.h"
#include "StepText.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeaStates.h"
#include "uMeasure.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
const int kReportStep = 24;
const int kCardWriteStep = 13;
const int kClockStep = 14;
// A trace text longer than this is the report of one 512-byte block read.
const int kBlockTraceLength = 512;

// Tracing on and the step's progress handler on the device for as long as it lives; the
// handler there before comes back afterwards, however the work ends.
class TTraceProgress {
public:
    // The earlier handler is saved in the initialiser list, before the body replaces it.
    TTraceProgress(TDevice* device, std::function<void(QObject*, bool, const QString&)> handler)
        : m_device(device), m_before(device->OnTrace)
    {
        m_device->OnTrace = std::move(handler);
        m_device->TraceEnabled = true;
    }
    ~TTraceProgress()
    {
        // Tracing ends up off whatever it was before; only the handler is restored.
        m_device->TraceEnabled = false;
        m_device->OnTrace = m_before;
    }
    // A copy would restore the handler a second time, possibly in the middle of the work.
    TTraceProgress(const TTraceProgress&) = delete;
    TTraceProgress& operator=(const TTraceProgress&) = delete;

private:
    TDevice* m_device;
    std::function<void(QObject*, bool, const QString&)> m_before;
};
}

TMeasureFrame::TMeasureFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    lbExtMessage->move(lbExtMessage->x(), 160);
    // The frame is the bar's parent and deletes it.
    pBar = new QProgressBar(this);
    pBar->setGeometry(32, 182, 553, 19);
}

void TMeasureFrame::PrepareStep()
{
    LoadCaptionImages("meaLoadCaption", "monitor");
    Main()->LogMessage("Загрузка измерений из прибора....", mkInfo);
    TDevice* device = Main()->TheDevice;
    // A missing device counts as no measurements, so the wizard goes on to the card-writing step
    // instead of failing here.
    m_count = device ? device->Measurements()->Count() : 0;
    if (m_count > 0) {
        // Stays disabled during the download, because events are processed there and a click could
        // otherwise change the step in mid-work.
        btnNext->setEnabled(false);
        lbExtMessage->clear();
        // A provisional range; OnReadStart sets the real one for each measurement.
        pBar->setRange(0, 256);
        pBar->setValue(0);
        pBar->show();
    } else {
        ShowStepMessage("В памяти регистратора не обнаружено ни одного измерения.", "Нажмите кнопку \"Далее\"",
                        mkWarning);
        pBar->hide();
        btnNext->setEnabled(true);
        Main()->NextStep = kCardWriteStep;
    }
}

void TMeasureFrame::RunStep()
{
    // PrepareStep has already shown the message and chosen the next step.
    if (m_count == 0)
        return;
    TfrmMain* main = Main();
    TDevice* device = main->TheDevice;
    // The device was there when PrepareStep counted its measurements, but may have gone since.
    if (!device)
        throw EException("Устройство не найдено.");
    TDevice::TOperation op(device);
    const QString folder = main->DataFolder;
    // mkpath creates missing parent folders too and succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        // Nothing was stored, so nothing may be erased: the device memory is left as it is.
        main->LogMessage("Невозможно создать каталог " + folder, mkError);
        ShowStepMessage("Невозможно создать каталог.", "Нажмите кнопку \"Далее\"", mkError);
        main->NextStep = kClockStep;
        return;
    }
    ShowStepMessage("Производится передача измерений из прибора в компьютер. Эта процедура займёт некоторое "
                    "время, подождите, пожалуйста.",
                    "Дождитесь окончания загрузки данных.", mkInfo);
    lbExtMessage->show();
    pBar->show();
    {
        // The handler sees every trace text but moves the bar only for block reports: a text of
        // 600 characters is one step, a short command trace none. The enclosing block puts the old
        // handler back before the closing messages are shown.
        const TTraceProgress trace(device, [this](QObject*, bool, const QString& text) {
            if (text.size() > kBlockTraceLength) {
                pBar->setValue(pBar->value() + 1);
                QCoreApplication::processEvents();
            }
        });
        const TDevice::TIdleEvents idle(device);
        TMeasureDownload download(device, folder);
        download.OnIdle = [] { QCoreApplication::processEvents(); };
        download.OnLog = [main](const QString& text, int kind) { main->LogMessage(text, kind); };
        download.OnReadStart = [this](const TMeasure& m) {
            // The block count is unsigned 32-bit while the bar takes int: 3000000000 blocks would
            // turn negative, so they are cut to INT_MAX.
            pBar->setRange(0, int(qMin<quint32>(m.BlockCount(), INT_MAX)));
            pBar->setValue(0);
            QCoreApplication::processEvents();
        };
        download.OnReadEnd = [this](const TMeasure&) {
            // Fills the bar even when fewer block traces arrived than the header's block count
            // promised.
            pBar->setValue(pBar->maximum());
            QCoreApplication::processEvents();
        };
        TMeaList* list = device->Measurements();
        for (int i = 0; i < m_count; ++i) {
            TMeasure* m = list->Items(i);
            const QString text = QString("%1 из %2, измерение %3 от %4").arg(i + 1).arg(m_count).arg(m->CardName, MeasureText(*m));
            main->LogMessage(text, mkInfo);
            SetExtText(lbExtMessage, text);
            // The name is set before Visit; the upload later opens the file through this same
            // field.
            m->FileName = download.NextFileName(*m);
            QCoreApplication::processEvents();
            download.Visit(*m);
        }
    }
    btnNext->setEnabled(true);
    pBar->setValue(0);
    pBar->hide();
    main->LogMessage("Загрузка измерений из памяти прибора завершена.", mkInfo);
    ShowStepMessage("Передача измерений из прибора в компьютер завершена успешно.", "Нажмите кнопку \"Далее\"",
                    mkInfo);
    main->NextStep = kReportStep;
}
