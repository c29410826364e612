#pragma once
// zorvel3-tool device download: every measurement the registrator holds into FLAC files, with the
// download step's writer, names and tags. It never writes to the device.
#include <QStringList>
#include <QTextStream>

// args are the words after "download". Returns 0 done, 1 a device or file error, 2 a usage error.
int RunDownloadCommand(const QStringList& args, QTextStream& out, QTextStream& err);
