/*
 * Uploads the open measurements of a list in repeated passes, until the service refuses none or
 * the passes run out. Run hooks the service's callbacks, and each SendPass totals the bytes to
 * move, checks a file against its header's digest, uploads it, and journals and marks what was
 * accepted. The chunk callbacks fire inside UploadFile and share m_left and m_current with the
 * pass, so the progress row keeps moving during one long call. Sent measurements leave the list
 * only between passes, through DropSent.
 */
#include "UploadPasses.h"

#include "EventLog.h"
#include "Exception.h"
#include "MeasureDownload.h"
#include "MessageKind.h"
#include "SentJournal.h"
#include "ServiceWrap.h"
#include "uMeaStates.h"
#include "uMeasure.h"
#include "log/WorkContext.h"

#include <QFileInfo>

namespace {
// The service accepted the file: its reply begins with "OK", in capitals.
bool Accepted(const QString& reply) { return reply.startsWith(QLatin1String("OK")); }
}

TUploadPasses::TUploadPasses(TMeaList& list, TServiceWrapper& service, const QString& dataFolder, TWorkContext& work)
    : m_list(list), m_service(service), m_dataFolder(dataFolder), m_work(work)
{
}

void TUploadPasses::HookService()
{
    m_service.OnUploadStart = [this](TServiceWrapper*, const QString& fileName, int chunks) {
        m_work.Log().Add("Передача файла:" + fileName, mkInfo);
        if (OnFileStarted)
            OnFileStarted(chunks);
    };
    m_service.OnChunkSent = [this](TServiceWrapper*, const QString&, int, int size) {
        if (OnChunkSent)
            OnChunkSent();
        // The bytes are counted before the row is reported, since Moved reads its numbers from
        // m_left.
        m_left.Moved(size);
        Moved(m_current);
        // After a whole chunk: the owner's stop ends the file's upload here.
        m_work.StopPoint();
    };
    m_service.OnChunksDone = [this](TServiceWrapper*) { m_work.Log().Add("Файл измерения передан", mkInfo); };
    m_service.OnProcessed = [this](TServiceWrapper*, const QString& reply) {
        m_work.Log().Add("Обработка на сервере: " + reply, mkInfo);
    };
    m_service.OnWait = [this] { m_work.Pause(); };
}

// Keeps the text as well as reporting it: the chunk handler knows only sizes and repeats the
// current measurement's row from m_current.
void TUploadPasses::Moved(const QString& text)
{
    m_current = text;
    m_work.Progress({m_left.Done(), m_left.Total(), "байт", text, m_left.Text()});
}

int TUploadPasses::Run()
{
    // The service's handlers point into this object: they must not outlive it.
    struct Unhook {
        // Created before HookService runs, so the handlers are cleared on a normal return and on
        // every exception alike.
        TServiceWrapper& service;
        ~Unhook()
        {
            service.OnUploadStart = nullptr;
            service.OnChunkSent = nullptr;
            service.OnChunksDone = nullptr;
            service.OnProcessed = nullptr;
            service.OnWait = nullptr;
        }
    } unhook{m_service};
    HookService();
    const TWorkContext::TCuttable cuttable(m_work, "отправку измерений");

    // The set holds for one Run only: a file found changed earlier is checked afresh in the next.
    m_changed.clear();
    m_accepted = 0;
    try {
        // Starting from the list's count means an empty list makes no pass at all. With refusals
        // of 2, 1 and 1, the third pass ends the loop at MaxPasses, without announcing another
        // try.
        for (int pass = 1, refused = m_list.Count(); refused > 0; ++pass) {
            refused = SendPass();
            if (refused == 0 || pass == MaxPasses)
                break;
            m_work.Log().Add("Повторная отправка...", mkInfo);
        }
    } catch (const ECancelled&) {
        // The exception skipped the DropSent at the end of SendPass, so what was accepted before
        // the stop is taken out here.
        DropSent();
        m_work.Log().Add("Отправка измерений прервана.", mkWarning);
        throw;
    }
    if (m_list.Count() == 0) {
        m_work.Log().Add("Измерения отправлены.", mkInfo);
        return 0;
    }
    for (int i = 0; i < m_list.Count(); ++i) {
        const TMeasure* m = m_list.Items(i);
        // A changed file already got its own warning row in FileAsRead.
        if (!m_changed.contains(m))
            m_work.Log().Add(QString("Измерение %1 от %2 не принято сервером.").arg(m->CardName, MeasureText(*m)), mkWarning);
    }
    m_work.Log().Add("Измерения отправлены не полностью.", mkWarning);
    return m_list.Count();
}

// Computes the file's digest anew and compares it with the one in the header. A digest that cannot
// be computed (EException) is handled like a mismatch, with the exception's message as the reason
// in the row.
bool TUploadPasses::FileAsRead(TMeasure& measure)
{
    QString reason;
    try {
        if (TMeasureDownload::FileDigest(measure.FileName) == measure.FileDigest())
            return true;
        reason = QStringLiteral("изменен после загрузки из прибора");
    } catch (const EException& e) {
        reason = e.Message();
    }
    // What the service would get is not the measurement; its memory must stay until it is.
    m_changed.insert(&measure);
    m_work.Log().Add(QString("Файл измерения %1 от %2 не отправлен (%3): измерение будет заново загружено из прибора при "
                      "следующем подключении.")
                  .arg(measure.CardName, MeasureText(measure), reason),
              mkWarning);
    return false;
}

int TUploadPasses::SendPass()
{
    // The count holds for the whole pass because nothing is deleted from the list until the loop
    // is over.
    const int count = m_list.Count();
    // Totals just the files this pass will try, by the same test as the loop below; a missing file
    // adds 0.
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i)
        if (IsOpenState(m_list.Items(i)->State()) && !m_changed.contains(m_list.Items(i)))
            bytes += QFileInfo(m_list.Items(i)->FileName).size();
    m_left.Start(bytes);
    Moved(QString());
    TSentJournal journal(m_dataFolder);
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        TMeasure* m = m_list.Items(i);
        if (!IsOpenState(m->State()) || m_changed.contains(m))
            continue;
        // The position is the one in the list, skipped entries included: with the second of three
        // left out, the rows read 1 and 3 of 3. Card name and time go in through one arg call, so
        // a percent sign in the name is not taken for a place marker.
        const QString text = QString("%1 из %2, отправка измерения %3 от %4 ...")
                                 .arg(i + 1)
                                 .arg(m_list.Count())
                                 .arg(m->CardName, MeasureText(*m));
        m_work.StopPoint();
        Moved(text);
        m_work.Pause();
        if (OnCheck)
            OnCheck();
        if (!FileAsRead(*m)) {
            // Start counted this file's bytes, and they will not be moved now.
            m_left.Dropped(QFileInfo(m->FileName).size());
            Moved(text);
            continue;
        }
        // Measures how far this one upload advances Done. For a file of 1000 bytes, an advance of
        // 600 leaves 400 to drop; an advance of 1200, with chunks sent again, leaves none, as qMax
        // stops at 0.
        const qint64 doneBefore = m_left.Done();
        const QString reply = m_service.UploadFile(m->FileName, m->Comment);
        // Chunks sent again count towards the rate, not twice towards the bar.
        m_left.Dropped(qMax<qint64>(0, QFileInfo(m->FileName).size() - (m_left.Done() - doneBefore)));
        Moved(text);
        if (Accepted(reply)) {
            m_work.Log().Add(text + reply, mkInfo);
            // On the disk before the write-back: if that is lost, the next visit finds the entry
            // and the file is not sent twice.
            const TSentJournal::TEntry entry = TSentJournal::EntryOf(*m->Device(), *m);
            // A journal that cannot be written costs only a warning: the service already has the
            // file, so the measurement must still be marked sent.
            try {
                journal.Add(entry);
            } catch (const EException& e) {
                m_work.Log().Add(e.Message(), mkWarning);
            }
            m->SetState(msSent);
            m->WriteHeader();
            // Counted after WriteHeader, so a write-back that throws is not included in Sent.
            ++m_accepted;
        } else {
            m_work.Log().Add(text + reply, mkWarning);
            // Counts the service's refusals alone. A changed file does not count, as another pass
            // could not help it.
            ++refused;
        }
    }
    DropSent();
    return refused;
}

void TUploadPasses::DropSent()
{
    // Runs backwards so that a deletion does not shift the entries still to be looked at.
    for (int i = m_list.Count() - 1; i >= 0; --i)
        if (m_list.Items(i)->State() == msSent)
            m_list.Delete(i);
}
