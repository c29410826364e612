/*
 * Brings each open measurement from the device to a stored file or a final verdict. Visit drives
 * the steps: it looks for an earlier file, asks the sent-journal, checks the duration and the
 * stored file, and only then reads, judges and stores the samples. The measurement's state carries
 * the decision from step to step, and the header goes back to the device last. An exception on the
 * way therefore skips that write.
 */
#include "MeasureDownload.h"

#include "Exception.h"
#include "EventLog.h"
#include "MessageKind.h"
#include "log/WorkContext.h"
#include "Md5.h"
#include "SignalCheck.h"
#include "SignalSketch.h"
#include "uDevice.h"
#include "uMeaStates.h"
#include "uMeasure.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {
// A separator in a card name would otherwise point the file into another folder.
QString FileSafe(QString text)
{
    return text.replace('/', '_').replace('\\', '_');
}
}

QByteArray TMeasureDownload::FileDigest(const QString& path)
{
    const Md5Digest digest = DigestOfFile(path);
    return QByteArray(reinterpret_cast<const char*>(digest.data()), int(digest.size()));
}

TMeasureDownload::TMeasureDownload(TDevice* device, const QString& folder, const QString& dataFolder,
                                   TWorkContext& work)
    : m_device(device), m_work(work), m_folder(folder), m_dataFolder(dataFolder)
{
    if (dataFolder.isEmpty())
        return;
    // Without a data folder the journal stays empty and Visit skips its check.
    m_journal.emplace(dataFolder);
    m_journal->OnLog = [this](const QString& text, int kind) {
        m_work.Log().Add(text, kind);
    };
}

QString TMeasureDownload::NextFileName(const TMeasure& measure)
{
    QString time = MeasureText(measure);
    time.replace(':', '.').replace(' ', '_');
    const QString stem = m_folder + FileSafe(measure.CardName) + "_" + FileSafe(time);
    QString name = stem + ".flac";
    // For a stem given three times the names end in ".flac", "_2.flac" and "_3.flac". Each call
    // uses up a name, so a second call for the same measurement returns a different one.
    for (int k = 2; m_names.contains(name); ++k)
        name = stem + "_" + QString::number(k) + ".flac";
    m_names.insert(name);
    return name;
}

QByteArray TMeasureDownload::ReadSamples(TMeasure& measure)
{
    QByteArray samples;
    samples.reserve(int(measure.BlockCount()) * 512);
    QBuffer stream(&samples);
    stream.open(QIODevice::WriteOnly);
    measure.ReadData(stream, &m_work);
    return samples;
}

TFlacTags TMeasureDownload::Tags(const TMeasure& measure)
{
    TFlacTags tags;
    tags.Title = MeasureText(measure);
    tags.Artist = measure.CardName;
    // NULs go before the cut, so the eight characters kept are real ones.
    tags.Album = QString(m_device->SerialNumber()).remove(QChar('\0')).left(8);
    tags.TrackNumber = QString::number(measure.CardNumber());
    return tags;
}

QByteArray TMeasureDownload::Store(const TMeasure& measure, const QByteArray& samples)
{
    TFlacWriter::Write(measure.FileName, samples, Tags(measure), [this] { m_work.Pause(); });
    // Taken from the finished file on disk, which is what StoredIntact later compares.
    return FileDigest(measure.FileName);
}

bool TMeasureDownload::StoredIntact(const TMeasure& measure) const
{
    if (!QFileInfo(measure.FileName).isFile())
        return false;
    return measure.FileDigest() == FileDigest(measure.FileName);
}

void TMeasureDownload::TakeEarlierFile(const TMeasure& measure) const
{
    const QString earlier = m_dataFolder + QFileInfo(measure.FileName).fileName();
    const QFileInfo file(earlier);
    // Nothing is moved without a data folder, onto itself, through a symbolic link or over a file
    // already in place.
    if (m_dataFolder.isEmpty() || earlier == measure.FileName || !file.isFile() || file.isSymLink()
        || QFileInfo::exists(measure.FileName))
        return;
    // Another device's measurement of the same card and start, or the user's own file, has
    // another digest: it stays where it is, and this measurement is read out again.
    try {
        if (FileDigest(earlier) != measure.FileDigest())
            return;
    } catch (const EException&) {
        // An earlier file that cannot be read counts as no match and does not stop the visit.
        return;
    }
    // Moved, it is found, sent and in the end deleted as this device's own files are.
    QFile::rename(earlier, measure.FileName);
}

void TMeasureDownload::Visit(TMeasure& measure)
{
    // Comes before the state check, so files of measurements that are no longer open are moved
    // too.
    TakeEarlierFile(measure);
    const quint16 before = measure.State();
    if (!IsOpenState(before))
        return;
    if (m_journal && m_journal->Holds(*m_device, measure)) {
        // The service accepted this very file; only the header's write-back was lost.
        measure.SetState(msSent);
        m_work.Log().Add(QString("Измерение %1 от %2 уже принято сервером, в приборе оно отмечено как отправленное.")
                      .arg(measure.CardName, MeasureText(measure)),
                  mkInfo);
        measure.WriteHeader();
        return;
    }
    // 350 and 400 seconds pass, 349 and 401 do not. A bad duration skips the steps below up to the
    // header write.
    if (measure.Duration() < ShortestDuration || measure.Duration() > LongestDuration) {
        measure.SetState(msBadDuration);
    } else if (before != msNew && before != msLoaded) {
        // A state this program does not know would keep the measurement open with no file to
        // send, run after run: it is read out afresh like a new one.
        m_work.Log().Add(QString("Измерение в неизвестном состоянии %1 загружается заново.").arg(before), mkWarning);
        measure.SetState(msNew);
    }
    // A missing or altered file sends the measurement through the full read below.
    if (measure.State() == msLoaded && !StoredIntact(measure))
        measure.SetState(msNew);
    if (measure.State() == msLoaded)
        return;

    if (measure.State() == msNew) {
        const QByteArray samples = ReadSamples(measure);
        // The verdict becomes the state: msNew means the signal passed, and any other state keeps
        // the file from being written.
        measure.SetState(JudgeSignal(samples));
        measure.Sketch = SignalSketch::Make(samples, measure.State());
        if (measure.State() == msNew) {
            // The digest is set before msLoaded, so the header never names a file as loaded
            // without its digest.
            measure.SetFileDigest(Store(measure, samples));
            measure.SetState(msLoaded);
        }
    }
    if (measure.State() != before)
        measure.WriteHeader();
}
