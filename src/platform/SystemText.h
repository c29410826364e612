#pragma once
// The reasons the system gives for a failure, in the program's language whatever the locale:
// the owner reads them in the log and in the tool's messages beside the program's own words.
#include <QString>

class QFileDevice;

namespace SystemText {

// The words for a system error number (errno), to follow a colon; empty for 0 and for the
// program's own codes below 0. A number the program does not expect keeps the system's words,
// with the number.
QString OfCode(int code);

// Qt's words for a failure: Qt words a system error as the system does and keeps no number, so
// the number is found back from the words; other words stay Qt's.
QString OfQt(const QString& qtText);

// Why a file's last operation failed, Qt's or a system call's on its descriptor: called at once
// after the failure, as errno may tell it.
QString OfFile(const QFileDevice& file);

}
