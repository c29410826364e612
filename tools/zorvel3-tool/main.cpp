// zorvel3-tool: the program's device and service operations from the command line, for support,
// scripting and checks. No windows: it runs on the same libraries as the wizard.
#include "CommandHelp.h"
#include "DeviceCommands.h"
#include "ReleaseCommands.h"
#include "ServiceCommands.h"
#include "SyncCommand.h"
#include "TimeCommands.h"
#include "ToolStop.h"
#include "ToolkitTranslation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char* argv[])
{
    // The road draws the name pictures of the cards it adds, which takes the fonts of a GUI
    // application; it never shows a window, so it needs no display.
    bool drawsCards = argc > 1 && qstrcmp(argv[1], "sync") == 0;
    for (int i = 1; i < argc; ++i)
        drawsCards = drawsCards && qstrcmp(argv[i], "--help") != 0 && qstrcmp(argv[i], "-h") != 0;
    if (drawsCards)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        drawsCards ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName("Zorvel3");
    // The reasons Qt gives for a failed file, port or connection reach the tool's messages.
    LoadToolkitTranslation();
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (CommandHelp::Answer(args, out))
        return 0;
    const QString group = args.isEmpty() ? QString() : args.takeFirst();
    ToolStop::Install();
    if (group == "device")
        return ToolStop::Finish(RunDeviceCommand(args, out, err), err);
    if (group == "release")
        return ToolStop::Finish(RunReleaseCommand(args, out, err), err);
    if (group == "service")
        return ToolStop::Finish(RunServiceCommand(args, out, err), err);
    if (group == "sync")
        return ToolStop::Finish(RunSyncCommand(args, out, err), err);
    if (group == "time")
        return ToolStop::Finish(RunTimeCommand(args, out, err), err);
    err << (group.isEmpty() ? QString("zorvel3-tool: не указана команда")
                            : "zorvel3-tool: неизвестная команда " + group)
        << " (список команд: zorvel3-tool --help)\n";
    return 2;
}
