/*
 * Builds paths from the program's own folder, the user's data and state folders and a
 * registrator's serial number, checking the disk for the programmer and the manual page but
 * creating nothing.
 */
#include "Locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace Locations {

QString FlashProgrammer(const QString& programFolder)
{
    const QDir bin(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
    const QString installed = QDir::cleanPath(bin.filePath(QStringLiteral(ZORVEL3_PRIVATE_FROM_BIN "/bsl")));
    const QString beside = bin.filePath(QStringLiteral("bsl"));
    // The copy beside the program is taken only when the installed one cannot be run and this one
    // can.
    if (!QFileInfo(installed).isExecutable() && QFileInfo(beside).isExecutable())
        return beside;
    return installed;
}

QString Guide(const QString& programFolder)
{
    const QDir bin(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
    const QString page = QDir::cleanPath(bin.filePath(QStringLiteral(ZORVEL3_MANUAL_FROM_BIN "/man1/zorvel3.1.gz")));
    return QFileInfo(page).isFile() ? page : QString();
}

QString DataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Zorvel3/data/";
}

QString DeviceFolder(const QString& dataFolder, const QString& serial)
{
    // "." and "~" as well: neither "." nor ".." may name the folder.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(serial, QByteArray(), ".~"));
    // A serial number "A/1" gives "A%2F1/" and ".." gives "%2E%2E/", so neither leaves dataFolder.
    // The lone "%" for an empty one cannot clash, since a "%" in a serial number becomes "%25".
    return dataFolder + (name.isEmpty() ? QStringLiteral("%") : name) + '/';
}

QString LogFolder()
{
    // Tests keep every file of the program out of the user's folders, as Qt's test mode does
    // for its own locations.
    if (QStandardPaths::isTestModeEnabled())
        return QDir::homePath() + "/.qttest/state/Zorvel3";
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(state) ? state : QDir::homePath() + "/.local/state";
    return QDir::cleanPath(base) + "/Zorvel3";
}

}
