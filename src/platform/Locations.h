#pragma once
// Where the program's own files are on this system: the flash programmer it runs, the data
// folder with a folder per registrator in it, and the folder of its log files.
#include <QString>

namespace Locations {

// The flash programmer "bsl". Installed, it lives in the private folder libexec/zorvel3 of the
// installation (a generic name has no place among the user's commands); in a build tree it lies
// beside the program. programFolder is the folder of the running program file; without it, the
// running program's. When neither file is there, the installed path, for errors to name.
QString FlashProgrammer(const QString& programFolder = QString());

// The program's manual page as installed (share/man/man1/zorvel3.1.gz of the installation, from
// the folder of the running program file, or of programFolder); empty when there is none.
QString Guide(const QString& programFolder = QString());

// The folder where the measurements' FLAC files are kept until the device is cleared:
// Zorvel3/data/ in the user's data folder ($XDG_DATA_HOME, or ~/.local/share), with a final slash.
QString DataFolder();

// The folder of one registrator's files in a data folder (which ends with a separator): its
// serial number, every character but Latin letters, digits, "-" and "_" written as %XX of its
// UTF-8 bytes ("%" alone for no serial number), with a final slash. Two registrators never share
// one, and no serial number names a folder outside the data folder.
QString DeviceFolder(const QString& dataFolder, const QString& serial);

// The folder of the event log files: Zorvel3 in the user's state folder ($XDG_STATE_HOME, or
// ~/.local/state when that is unset or not an absolute path).
QString LogFolder();

}
