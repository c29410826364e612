#include "uMeasureFrame.h"

#include "Exception.h"
#include "MeasureDownload.h"
#include "StepText.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeaStates.h"
#include "uMeasure.h"
#include "StepWait.h"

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
const qint64 kBlockBytes = 512;

// Tracing on and the step's progress handler on the device for as long as it lives; the
// handler there before comes back afterwards, however the work ends.
class TTraceProgress {
public:
    TTraceProgress(TDevice* device, std::function<void(QObject*, bool, const QString&)> handler)
        : m_device(device), m_before(device->OnTrace)
    {
        m_device->OnTrace = std::move(handler);
        m_device->TraceEnabled = true;
    }
    ~TTraceProgress()
    {
        m_device->TraceEnabled = false;
        m_device->OnTrace = m_before;
    }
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
    pBar = new QProgressBar(this);
    pBar->setGeometry(32, 182, 553, 19);
    lbTimeLeft = new QLabel(this);
    lbTimeLeft->setGeometry(32, 206, 553, 16);
}

void TMeasureFrame::ShowMoved()
{
    pBar->setValue(int(m_left.Done() / kBlockBytes));
    lbTimeLeft->setText(m_left.Text());
    StepWait::Events();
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
        Main()->NextStep = kCardWriteStep;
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
    const QString folder = main->DataFolder;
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
    TMeaList* list = device->Measurements();
    qint64 blocks = 0;
    for (int i = 0; i < m_count; ++i)
        blocks += list->Items(i)->BlockCount();
    m_left.Start(blocks * kBlockBytes);
    pBar->setRange(0, int(qMin<qint64>(blocks, INT_MAX)));
    ShowMoved();
    {
        const TTraceProgress trace(device, [this](QObject*, bool, const QString& text) {
            if (text.size() > kBlockTraceLength) {
                m_left.Moved(kBlockBytes);
                ShowMoved();
            }
        });
        const TDevice::TIdle idle(device, StepWait::Events);
        TMeasureDownload download(device, folder);
        download.OnIdle = StepWait::Events;
        download.OnLog = [main](const QString& text, int kind) { main->LogMessage(text, kind); };
        for (int i = 0; i < m_count; ++i) {
            TMeasure* m = list->Items(i);
            const QString text = QString("%1 из %2, измерение %3 от %4").arg(i + 1).arg(m_count).arg(m->CardName, MeasureText(*m));
            main->LogMessage(text, mkInfo);
            SetExtText(lbExtMessage, text);
            m->FileName = download.NextFileName(*m);
            StepWait::Events();
            const qint64 doneBefore = m_left.Done();
            download.Visit(*m);
            // A measurement kept as it is, or read in fewer blocks than counted, is done too.
            m_left.Dropped(qMax<qint64>(0, m->BlockCount() * kBlockBytes - (m_left.Done() - doneBefore)));
            ShowMoved();
        }
    }
    btnNext->setEnabled(true);
    pBar->setValue(0);
    pBar->hide();
    lbTimeLeft->clear();
    main->LogMessage("Загрузка измерений из памяти прибора завершена.", mkInfo);
    ShowStepMessage("Передача измерений из прибора в компьютер завершена успешно.", "Нажмите кнопку \"Далее\"",
                    mkInfo);
    main->NextStep = kReportStep;
}
