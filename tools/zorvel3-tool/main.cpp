// zorvel3-tool: the program's device and service operations from the command line, for support,
// scripting and checks. No windows: it runs on the same libraries as the wizard.
#include "DeviceCommands.h"
#include "ReleaseCommands.h"
#include "ServiceCommands.h"
#include "TimeCommands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {
const char* const kUsage =
    "usage: zorvel3-tool device info [--port PATH] [--trace]\n"
    "       zorvel3-tool device cards [--port PATH] [--trace]\n"
    "       zorvel3-tool device read [--port PATH] [--trace] ADDRESS COUNT\n"
    "       zorvel3-tool device set-clock [--port PATH] [--server HOST[:PORT]]\n"
    "       zorvel3-tool time [--server HOST[:PORT]]\n"
    "       zorvel3-tool device update [--port PATH] [--trace] FILE\n"
    "       zorvel3-tool release show FILE\n"
    "       zorvel3-tool device download [--port PATH] --out DIR\n"
    "       zorvel3-tool service [--wsdl URL] COMMAND ...   (zorvel3-tool service --help)\n";
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Zorvel3");
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString group = args.isEmpty() ? QString() : args.takeFirst();
    if (group == "device")
        return RunDeviceCommand(args, out, err);
    if (group == "release")
        return RunReleaseCommand(args, out, err);
    if (group == "service")
        return RunServiceCommand(args, out, err);
    if (group == "time")
        return RunTimeCommand(args, out, err);
    err << kUsage;
    return group == "--help" || group == "-h" ? 0 : 2;
}
