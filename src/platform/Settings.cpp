#include "Settings.h"

#include <QSettings>

namespace {
const char* const kMakerSite = "https://www.zorvel3.ru";

QString ValueOr(const QString& name, const QString& fallback)
{
    const QString v = Settings::Value(name);
    return v.isEmpty() ? fallback : v;
}
}

namespace Settings {

QString Organization() { return QStringLiteral("Zorvel3"); }
QString Application() { return QStringLiteral("Registrator"); }

QString Value(const QString& name)
{
    QSettings s(Organization(), Application());
    return s.value(name).toString();
}

void SetValue(const QString& name, const QString& value)
{
    QSettings s(Organization(), Application());
    s.setValue(name, value);
}

QString HelpAddress() { return ValueOr("HelpAddress", QString(kMakerSite) + "/help"); }
QString HomeAddress() { return ValueOr("HomeAddress", QString(kMakerSite) + "/"); }
QString DownloadAddress() { return ValueOr("DownloadAddress", QString(kMakerSite) + "/assets/files/setup.exe"); }
QString ServiceHost() { return ValueOr("ServiceHost", QStringLiteral("service.zorvel3.ru")); }

}
