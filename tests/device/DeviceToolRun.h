#pragma once
// Runs one `zorvel3-tool device` command in process and keeps what it printed.
#include "DeviceCommands.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

struct TDeviceToolRun {
    int Code;
    QString Out;
    QString Err;
};

inline TDeviceToolRun RunDeviceTool(const QStringList& args)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code = RunDeviceCommand(args, outStream, errStream);
    outStream.flush();
    errStream.flush();
    return {code, out, err};
}
