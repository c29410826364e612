#include "TestSupport.h"

#include "Clock.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

namespace TestSupport {

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("ZORVEL3_SCREENSHOTS", QDir::tempPath() + "/zorvel3-screenshots");
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    widget->grab().save(path);
    return path;
}

void IsolateAndSpeedUp(double clockScale)
{
    static QTemporaryDir home;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + "/settings");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/settings");
    Clock::SetScale(clockScale);
}

}
