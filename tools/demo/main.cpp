// zorvel3-demo: the program itself, with the emulated registrator on a pseudo-terminal, the local
// web service and a local time server in place of the outside world, in a profile of its own.
#include "AutoPilot.h"
#include "DemoWorld.h"
#include "Dispatch.h"
#include "LogEcho.h"
#include "StepTable.h"
#include "SyncRun.h"
#include "ToolkitTranslation.h"
#include "uMain.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace {
void Say(const QString& text)
{
    std::printf("zorvel3-demo: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Writes down what the world holds and where; the exit code of the run, 1 when that fails.
int Finish(TDemoWorld& world, int code)
{
    QString error;
    if (!world.SaveRecord(&error)) {
        std::fprintf(stderr, "zorvel3-demo: %s\n", error.toUtf8().constData());
        code = 1;
    }
    Say("measurement files (FLAC): " + world.DataFolder());
    if (world.Service())
        Say("what the web service received: " + world.RecordFolder());
    return code;
}

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
}

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TDemoOptions options;
    QString error, help;
    if (!ParseDemoOptions(arguments, options, error, help)) {
        if (!help.isEmpty()) {
            std::printf("%s", help.toUtf8().constData());
            return 0;
        }
        std::fprintf(stderr, "zorvel3-demo: %s\n", error.toUtf8().constData());
        return 2;
    }
    if ((options.Auto || options.Sync) && !HasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The demo keeps no password anywhere: with no session bus the keyring cannot be reached, so
    // nothing of the user's keyring is read or written, and "remember me" remembers the login only.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvel3-demo");

    QApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setOrganizationName("Zorvel3");
    LoadToolkitTranslation();

    TDemoWorld world(options);
    if (!world.Start(&error)) {
        std::fprintf(stderr, "zorvel3-demo: %s\n", error.toUtf8().constData());
        return 1;
    }
    const QString login = options.Login.isEmpty() ? TDemoWorld::DemoLogin() : options.Login;
    const QString password = options.Login.isEmpty() ? TDemoWorld::DemoPassword() : options.Password;
    Say("folder of the demo: " + world.Folder());
    if (world.Emulator())
        Say("emulated registrator on " + world.Cable()->Port());
    if (world.Service()) {
        Say("local web service: " + world.Service()->WsdlAddress().toString());
        Say("owner's login: " + login + ", password: " + password);
    }

    int code = 0;
    if (options.Sync) {
        TSyncRun sync(world, options);
        QObject::connect(&sync, &TSyncRun::Finished, &app, [&code](int result) {
            Say(QString("zorvel3-tool sync ended with %1").arg(result));
            code = result;
            QCoreApplication::exit(result);
        });
        sync.Start(login, password);
        app.exec();
        return Finish(world, code);
    }

    TfrmMain frmMain(ProgramSteps(), world.Watcher());
    frmMain.DataFolder = world.DataFolder();
    TLogEcho echo(frmMain.Events);

    TAutoPilot::Settings pilotSettings;
    pilotSettings.Drive = options.Auto;
    pilotSettings.Login = login;
    pilotSettings.Password = password;
    pilotSettings.Comment = options.Comment;
    pilotSettings.Feedback = options.Feedback;
    pilotSettings.ScreenshotFolder = options.Screenshots;
    TAutoPilot pilot(frmMain, pilotSettings, [&world](bool held) {
        if (!world.Emulator())
            return;
        world.Emulator()->SetMenuHeld(held);
        Say(held ? "the registrator's MENU button is held" : "the registrator's MENU button is released");
    });
    QObject::connect(&echo, &TLogEcho::RowAdded, &pilot, &TAutoPilot::LogRow);
    QObject::connect(&pilot, &TAutoPilot::Finished, &app, [&code](int result, const QString& why) {
        Say(why);
        code = result;
        QCoreApplication::exit(result);
    });
    if (options.PullCable)
        world.Cable()->PullDuringDownload(frmMain, 2000);

    frmMain.PlaceOnScreen();
    frmMain.show();
    if (!frmMain.Ended())
        app.exec();

    return Finish(world, code);
}
