#include "uUploadFrame.h"

#include "Exception.h"
#include "SentJournal.h"
#include "ServiceWrap.h"
#include "StepText.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeaStates.h"
#include "uMeasure.h"
#include "StepWait.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
const int kUploadStep = 11;
const int kCardWriteStep = 13;
const int kBarSteps = 1000;

// The service accepted the file: its reply begins with "OK", in capitals.
bool Accepted(const QString& reply) { return reply.startsWith(QLatin1String("OK")); }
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

void TUploadFrame::ShowMoved()
{
    const qint64 total = qMax<qint64>(1, m_left.Total());
    pBar->setValue(int(qMin(m_left.Done(), total) * kBarSteps / total));
    lbTimeLeft->setText(m_left.Text());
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
    if (main->NextStep != kUploadStep)
        return;
    TDevice* device = main->TheDevice;
    if (!device)
        throw EException("Устройство не найдено.");
    TServiceWrapper* service = main->TheService.get();
    if (!service)
        throw EExceptionWebService("Нарушена связь с веб-службой. ");
    TDevice::TOperation op(device);
    service->OnUploadStart = [this, main](TServiceWrapper*, const QString& fileName, int chunks) {
        main->LogMessage("Передача файла:" + fileName, mkInfo);
        pChankBar->setRange(0, chunks);
        pChankBar->setValue(0);
    };
    service->OnChunkSent = [this](TServiceWrapper*, const QString&, int, int size) {
        pChankBar->setValue(qMin(pChankBar->value() + 1, pChankBar->maximum()));
        m_left.Moved(size);
        ShowMoved();
    };
    service->OnChunksDone = [this, main](TServiceWrapper*) {
        main->LogMessage("Файл измерения передан", mkInfo);
        pChankBar->setValue(0);
    };
    service->OnProcessed = [main](TServiceWrapper*, const QString& reply) {
        main->LogMessage("Обработка на сервере: " + reply, mkInfo);
    };
    pChankBar->show();
    pBar->show();

    TMeaList* list = device->Measurements();
    int left = list->Count();
    for (int pass = 1; left > 0; ++pass) {
        left = SendPass();
        if (left == 0 || pass == MaxPasses)
            break;
        main->LogMessage("Повторная отправка...", mkInfo);
    }
    pBar->setValue(0);
    pBar->hide();
    pChankBar->hide();
    lbTimeLeft->clear();
    if (left == 0) {
        ShowStepMessage("Измерения успешно отправлены.", "Нажмите кнопку \"Далее\"", mkInfo);
        main->LogMessage("Измерения отправлены.", mkInfo);
    } else {
        // What the service still refuses stays open in the device. The card write step comes
        // all the same, so that a card the service blocked leaves the device: it keeps the
        // memory while the list holds an unsent measurement.
        for (int i = 0; i < list->Count(); ++i) {
            const TMeasure* m = list->Items(i);
            main->LogMessage(QString("Измерение %1 от %2 не принято сервером.").arg(m->CardName, MeasureText(*m)),
                             mkWarning);
        }
        ShowStepMessage("Часть измерений не принята сервером. Они сохранены в памяти регистратора и будут "
                        "отправлены при следующем подключении.",
                        "Нажмите кнопку \"Далее\"", mkWarning);
        main->LogMessage("Измерения отправлены не полностью.", mkWarning);
    }
    main->NextStep = kCardWriteStep;
    btnNext->setEnabled(true);
}

int TUploadFrame::SendPass()
{
    TfrmMain* main = Main();
    TServiceWrapper* service = main->TheService.get();
    TMeaList* list = main->TheDevice ? main->TheDevice->Measurements() : nullptr;
    if (!list)
        throw EException("Устройство не найдено.");
    const int count = list->Count();
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i)
        if (IsOpenState(list->Items(i)->State()))
            bytes += QFileInfo(list->Items(i)->FileName).size();
    m_left.Start(bytes);
    pBar->setRange(0, kBarSteps);
    ShowMoved();
    TSentJournal journal(main->DataFolder);
    for (int i = 0; i < count; ++i) {
        TMeasure* m = list->Items(i);
        if (!IsOpenState(m->State()))
            continue;
        const QString text = QString("%1 из %2, отправка измерения %3 от %4 ...")
                                 .arg(i + 1)
                                 .arg(list->Count())
                                 .arg(m->CardName, MeasureText(*m));
        SetExtText(lbExtMessage, text);
        StepWait::Events();
        // A new service check or device search may have run meanwhile: their objects are new.
        if (main->TheService.get() != service)
            throw EExceptionWebService("Нарушена связь с веб-службой. ");
        if (!main->TheDevice)
            throw EException("Устройство не найдено.");
        const qint64 doneBefore = m_left.Done();
        const QString reply = service->UploadFile(m->FileName, m->Comment);
        // Chunks sent again count towards the rate, not twice towards the bar.
        m_left.Dropped(qMax<qint64>(0, QFileInfo(m->FileName).size() - (m_left.Done() - doneBefore)));
        ShowMoved();
        if (Accepted(reply)) {
            main->LogMessage(text + reply, mkInfo);
            // On the disk before the write-back: if that is lost, the next visit finds the entry
            // and the file is not sent twice.
            const TSentJournal::TEntry entry = TSentJournal::EntryOf(*m->Device(), *m);
            try {
                journal.Add(entry);
            } catch (const EException& e) {
                main->LogMessage(e.Message(), mkWarning);
            }
            m->SetState(msSent);
            m->WriteHeader();
        } else {
            main->LogMessage(text + reply, mkWarning);
        }
    }
    for (int i = count - 1; i >= 0; --i)
        if (list->Items(i)->State() == msSent)
            list->Delete(i);
    return list->Count();
}
