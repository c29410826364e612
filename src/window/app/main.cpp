// The program: one main window that leads the owner of the registrator through the wizard.
#include "Dispatch.h"
#include "StepTable.h"
#include "ToolkitTranslation.h"
#include "uMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setOrganizationName("Zorvel3");
    LoadToolkitTranslation();
    // Lets the desktop match the window to the installed menu entry (zorvel3.desktop).
    QGuiApplication::setDesktopFileName("zorvel3");
    TfrmMain frmMain(ProgramSteps());
    frmMain.PlaceOnScreen();
    frmMain.show();
    return frmMain.Ended() ? 0 : app.exec();
}
