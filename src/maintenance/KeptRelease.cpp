#include "KeptRelease.h"

#include "Exception.h"
#include "FileSync.h"
#include "uINIImage.h"

#include <QDir>
#include <QFile>
#include <QUrl>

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
        return TIniImager::ParseVersion(QString::fromLatin1(text));
    } catch (const EConvertError&) {
        return 0;
    }
}
}

TKeptRelease::TKeptRelease(const QString& folder) : m_folder(folder) {}

void TKeptRelease::Write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_folder + name;
    if (!QDir().mkpath(m_folder))
        throw EException(KeepError(path, QStringLiteral("папка не создается")));
    QString error;
    if (!FileSync::Replace(path, bytes, error))
        throw EException(KeepError(path, error));
}

void TKeptRelease::Keep(const TMarker& marker, const QString& releaseText)
{
    Write(ReleaseName(), releaseText.toUtf8());
    Write(MarkerName(), "serial=" + QUrl::toPercentEncoding(marker.Serial) + "\nold=" + TIniImager::VersionText(marker.OldVersion).toLatin1()
                            + "\nnew=" + TIniImager::VersionText(marker.NewVersion).toLatin1() + "\ntime="
                            + marker.Time.toUTC().toString(Qt::ISODate).toLatin1() + "\n");
}

std::optional<TKeptRelease::TMarker> TKeptRelease::Marker() const
{
    QFile file(m_folder + MarkerName());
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
    return marker;
}

QString TKeptRelease::ReleaseText() const
{
    QFile file(m_folder + ReleaseName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TKeptRelease::Drop()
{
    for (const QString& name : {MarkerName(), ReleaseName()}) {
        QFile file(m_folder + name);
        if (file.exists() && !file.remove())
            throw EException(QStringLiteral("Не удалось удалить файл %1: %2").arg(file.fileName(), file.errorString()));
    }
}
