#include "SentJournal.h"

#include "Exception.h"
#include "FileLock.h"
#include "FileSync.h"
#include "PrivateFiles.h"
#include "uDevice.h"
#include "uMeasure.h"
#include "SystemText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cctype>
#include <cerrno>

namespace {
// The event log's kinds.
const int kWarning = 1;
const int kError = 2;
const int kDigestLength = 16;

QString JournalError(const QString& path, const QString& reason)
{
    return QString("Не удалось записать журнал отправленных измерений %1: %2").arg(path, reason);
}

bool IsHex(const QByteArray& text)
{
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}
}

bool TSentJournal::TEntry::operator==(const TEntry& other) const
{
    return Serial == other.Serial && Address == other.Address && Start == other.Start && Digest == other.Digest;
}

TSentJournal::TSentJournal(const QString& folder) : m_folder(folder) {}

QString TSentJournal::SerialOf(TDevice& device) { return device.SerialNumber().remove(QChar('\0')); }

TSentJournal::TEntry TSentJournal::EntryOf(TDevice& device, const TMeasure& measure)
{
    const QDateTime start = measure.StartTime();
    TEntry entry;
    entry.Serial = SerialOf(device);
    entry.Address = measure.Address();
    entry.Start = start.date().toString(Qt::ISODate) + "T" + start.time().toString(QStringLiteral("HH:mm:ss"));
    entry.Digest = measure.FileDigest();
    return entry;
}

QByteArray TSentJournal::Line(const TEntry& entry)
{
    return QUrl::toPercentEncoding(entry.Serial) + '\t' + QByteArray::number(entry.Address, 16).rightJustified(8, '0')
           + '\t' + entry.Start.toLatin1() + '\t' + entry.Digest.toHex() + '\n';
}

bool TSentJournal::Parse(const QByteArray& line, TEntry& entry)
{
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 4 || fields[0].isEmpty() || fields[1].size() != 8 || !IsHex(fields[1])
        || fields[3].size() != 2 * kDigestLength || !IsHex(fields[3]))
        return false;
    // Date and time apart: the device's clock knows no daylight saving, so its time may fall
    // into a gap of the computer's time zone.
    const QString start = QString::fromLatin1(fields[2]);
    if (start.size() != 19 || start[10] != QLatin1Char('T') || !QDate::fromString(start.left(10), Qt::ISODate).isValid()
        || !QTime::fromString(start.mid(11), QStringLiteral("HH:mm:ss")).isValid())
        return false;
    entry.Serial = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[0]));
    entry.Address = fields[1].toUInt(nullptr, 16);
    entry.Start = start;
    entry.Digest = QByteArray::fromHex(fields[3]);
    return true;
}

bool TSentJournal::ReadLines(QList<QByteArray>& lines, QString& error) const
{
    lines.clear();
    QFile file(Path());
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        error = SystemText::OfFile(file);
        return false;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = SystemText::OfFile(file);
        return false;
    }
    lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

void TSentJournal::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_entries.clear();
    if (!QFileInfo::exists(Path()))
        return;
    // Not in the middle of another run's append or rewrite. Without the lock (a folder it cannot
    // be made in) a line being written may read as damaged: a warning, nothing worse.
    TFileLock lock(m_folder + LockName());
    lock.Lock(true);
    QList<QByteArray> lines;
    QString error;
    if (!ReadLines(lines, error)) {
        // What cannot be read holds nothing: the measurement is sent again, which loses nothing.
        if (OnLog)
            OnLog(QString("Журнал отправленных измерений %1 не читается: %2").arg(Path(), error), kError);
        return;
    }
    for (int i = 0; i < lines.size(); ++i) {
        TEntry entry;
        if (Parse(lines[i], entry))
            m_entries << entry;
        else if (OnLog)
            OnLog(QString("Журнал отправленных измерений %1: строка %2 повреждена, она не учитывается.")
                      .arg(Path())
                      .arg(i + 1),
                  kWarning);
    }
}

void TSentJournal::Add(const TEntry& entry)
{
    TFileLock lock(m_folder + LockName());
    if (lock.Lock(true) != TFileLock::TResult::Taken)
        throw EException(JournalError(Path(), lock.ErrorString()));
    QByteArray line = Line(entry);
    QFile file(Path());
    const bool made = !file.exists();
    // A line cut short by an earlier failure must not run into this one.
    if (file.open(QIODevice::ReadOnly)) {
        if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
            line.prepend('\n');
        file.close();
    }
    // One write at the end of the file, whatever another run appended since.
    if (!PrivateFiles::Open(file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
        || file.write(line) != line.size() || !FileSync::ToDisk(file))
        throw EException(JournalError(Path(), SystemText::OfFile(file)));
    // A journal made now is on the disk only once its folder's entry is.
    if (made && !FileSync::FolderToDisk(m_folder))
        throw EException(JournalError(Path(), SystemText::OfCode(errno)));
    if (m_loaded)
        m_entries << entry;
}

bool TSentJournal::Holds(TDevice& device, const TMeasure& measure)
{
    Load();
    return !m_entries.isEmpty() && Contains(EntryOf(device, measure));
}

bool TSentJournal::Contains(const TEntry& entry)
{
    Load();
    return m_entries.contains(entry);
}

void TSentJournal::Forget(const QString& serial)
{
    // Without a journal there is nothing to forget: this device's entries come only from the run
    // that holds the device, and the entries another run adds meanwhile are not this device's.
    if (!QFileInfo::exists(Path()))
        return;
    // Appenders wait for the rewrite: a line appended between its read and its rename would be
    // lost with the file it went into.
    TFileLock lock(m_folder + LockName());
    if (lock.Lock(true) != TFileLock::TResult::Taken)
        throw EException(JournalError(Path(), lock.ErrorString()));
    QList<QByteArray> lines;
    QString error;
    if (!ReadLines(lines, error))
        throw EException(JournalError(Path(), error));
    QByteArray kept;
    bool dropped = false;
    for (const QByteArray& line : lines) {
        TEntry entry;
        if (Parse(line, entry) && entry.Serial != serial)
            kept += line + '\n';
        else
            dropped = true;
    }
    if (!dropped)
        return;
    m_loaded = false;
    if (kept.isEmpty()) {
        QFile file(Path());
        if (!file.remove())
            throw EException(JournalError(Path(), SystemText::OfFile(file)));
        return;
    }
    if (!FileSync::Replace(Path(), kept, error))
        throw EException(JournalError(Path(), error));
}
