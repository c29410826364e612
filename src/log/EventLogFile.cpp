#include "EventLogFile.h"

#include "Locations.h"
#include "PrivateFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace {
const char* const kPattern = "zorvel3-*.log";
}

TEventLogFile::TEventLogFile(const QString& folder) : m_folder(folder.isEmpty() ? Locations::LogFolder() : folder) {}

QString TEventLogFile::FileName() const { return m_file.isOpen() ? m_file.fileName() : QString(); }

void TEventLogFile::Write(const QString& time, const QString& kind, const QString& text)
{
    if (!m_file.isOpen() && !Open())
        return;
    // One row, one line: a text of several lines would read as several rows.
    QString line = time + '\t' + kind + '\t' + text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace('\n', ' ').replace('\r', ' ');
    m_file.write((line + '\n').toUtf8());
    m_file.flush();
}

bool TEventLogFile::Open()
{
    if (m_failed)
        return false;
    m_failed = true;
    // The log names the device, the owner's login and the cards: for the user's eyes only.
    if (!PrivateFiles::MakeFolder(m_folder))
        return false;
    RemoveOldest();
    // The start in UTC sorts the files by run whatever the zone; the process number keeps two
    // runs started in the same second apart.
    const QString name = QStringLiteral("zorvel3-%1-%2.log")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(QCoreApplication::applicationPid());
    m_file.setFileName(QDir(m_folder).filePath(name));
    if (!PrivateFiles::Open(m_file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    m_failed = false;
    return true;
}

// Leaves room for this run's file among the kept ones; other files of the folder stay.
void TEventLogFile::RemoveOldest()
{
    QDir folder(m_folder);
    const QStringList files = folder.entryList({QString::fromLatin1(kPattern)}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (int i = 0; i + Kept <= files.size(); ++i)
        folder.remove(files[i]);
}
