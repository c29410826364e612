// zorvel3-tool: the program's device and service operations from the command line, for support,
// scripting and checks. No windows: it runs on the same libraries as the wizard.
#include "CommandHelp.h"
#include "DeviceCommands.h"
#include "ReleaseCommands.h"
#include "ServiceCommands.h"
#include "TimeCommands.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Zorvel3");
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (CommandHelp::Answer(args, out))
        return 0;
    const QString group = args.isEmpty() ? QString() : args.takeFirst();
    if (group == "device")
        return RunDeviceCommand(args, out, err);
    if (group == "release")
        return RunReleaseCommand(args, out, err);
    if (group == "service")
        return RunServiceCommand(args, out, err);
    if (group == "time")
        return RunTimeCommand(args, out, err);
    err << (group.isEmpty() ? QString("zorvel3-tool: a command is needed")
                            : "zorvel3-tool: unknown command " + group)
        << " (zorvel3-tool --help lists the commands)\n";
    return 2;
}
