/*
 * Stores an update's release text and its marker as two files in one folder, and finds, reads and
 * deletes them again. The marker decides whether a release counts as kept: Keep writes it last and
 * Drop removes it first, so a step that fails in between does not leave a fresh marker without its
 * release. MarkerIn is the single reader behind Marker, All and Drop. Failed writes and removals
 * throw, while failed reads come back as an empty result.
 */
#include "KeptRelease.h"

#include "Exception.h"
#include "FileSync.h"
#include "Locations.h"
#include "PrivateFiles.h"
#include "ReleaseFile.h"
#include "SystemText.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <algorithm>

namespace {
QString KeepError(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось сохранить файл обновления %1: %2").arg(path, reason);
}

// A version the marker cannot give reads as 0: a marker read in part still says that an update
// was under way.
quint16 ParseVersion(const QByteArray& text)
{
    try {
        // Text without a dot already gives 0 there; the catch is for parts that are not numbers,
        // as in "1.x".
        return TReleaseFile::ParseVersion(QString::fromLatin1(text));
    } catch (const EConvertError&) {
        return 0;
    }
}
}

TKeptRelease::TKeptRelease(const QString& dataFolder, const QString& serial)
    : TKeptRelease(dataFolder, Locations::DeviceFolder(dataFolder, serial), serial)
{
}

TKeptRelease::TKeptRelease(const QString& dataFolder, const QString& folder, const QString& serial)
    : m_dataFolder(dataFolder), m_folder(folder), m_serial(serial)
{
}

QList<TKeptRelease> TKeptRelease::All(const QString& dataFolder)
{
    QStringList folders;
    const QStringList names =
        QDir(dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names)
        folders << dataFolder + name + '/';
    // The data folder goes last, so that at equal marker times the stable sort below leaves a
    // registrator's own folder ahead of it.
    folders << dataFolder;
    QList<std::pair<QDateTime, TKeptRelease>> found;
    for (const QString& folder : folders)
        if (const std::optional<TMarker> marker = MarkerIn(folder))
            found.append({marker->Time, TKeptRelease(dataFolder, folder, marker->Serial)});
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<TKeptRelease> kept;
    for (const auto& [time, release] : found)
        kept << release;
    return kept;
}

void TKeptRelease::Write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_folder + name;
    // The data folder is made first because the registrator's folder lies inside it.
    if (!PrivateFiles::MakeFolder(m_dataFolder) || !PrivateFiles::MakeFolder(m_folder))
        throw EException(KeepError(path, QStringLiteral("папка не создается")));
    QString error;
    if (!FileSync::Replace(path, bytes, error))
        throw EException(KeepError(path, error));
}

void TKeptRelease::Keep(const TMarker& marker, const QString& releaseText)
{
    Write(ReleaseName(), releaseText.toUtf8());
    // The serial number is percent-encoded so that "=" or a line break in it cannot upset the line
    // format: "A=1" is stored as "A%3D1". MarkerIn decodes it.
    Write(MarkerName(), "serial=" + QUrl::toPercentEncoding(marker.Serial) + "\nold=" + TReleaseFile::VersionText(marker.OldVersion).toLatin1()
                            + "\nnew=" + TReleaseFile::VersionText(marker.NewVersion).toLatin1() + "\ntime="
                            + marker.Time.toUTC().toString(Qt::ISODate).toLatin1() + "\n");
}

std::optional<TKeptRelease::TMarker> TKeptRelease::Marker() const { return MarkerIn(m_folder); }

std::optional<TKeptRelease::TMarker> TKeptRelease::MarkerIn(const QString& folder)
{
    QFile file(folder + MarkerName());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    TMarker marker;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        const QByteArray name = line.left(eq), value = line.mid(eq + 1);
        if (eq < 0)
            continue;
        if (name == "serial")
            marker.Serial = QUrl::fromPercentEncoding(value);
        else if (name == "old")
            marker.OldVersion = ParseVersion(value);
        else if (name == "new")
            marker.NewVersion = ParseVersion(value);
        else if (name == "time")
            marker.Time = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
    }
    // A file that opens gives a marker even when no line was understood; the fields then keep
    // their defaults.
    return marker;
}

QString TKeptRelease::ReleaseText() const
{
    QFile file(m_folder + ReleaseName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TKeptRelease::Drop()
{
    DropIn(m_folder);
    if (m_folder == m_dataFolder)
        return;
    // The release in the data folder may belong to another registrator, so it goes only when its
    // marker names this serial number.
    const std::optional<TMarker> earlier = MarkerIn(m_dataFolder);
    if (earlier && earlier->Serial == m_serial)
        DropIn(m_dataFolder);
}

void TKeptRelease::DropIn(const QString& folder)
{
    // If the release cannot be removed after the marker, it stays on the disk but All no longer
    // lists it. A file that is already missing is passed over, so Drop can be repeated.
    for (const QString& name : {MarkerName(), ReleaseName()}) {
        QFile file(folder + name);
        if (file.exists() && !file.remove())
            throw EException(QStringLiteral("Не удалось удалить файл %1: %2").arg(file.fileName(), SystemText::OfFile(file)));
    }
}
