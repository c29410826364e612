/*
 * Reads and writes the program's named settings through QSettings and supplies a built-in default
 * for the addresses it uses. Each call opens its own QSettings on the same organization and
 * application pair, so no state is held here and a value stored by SetValue is there for the next
 * read. The single addresses go through ValueOr, while the server list is read directly, as it is
 * a list and not a string.
 */
#include "Settings.h"

#include <QSettings>

namespace {
const char* const kMakerSite = "https://www.zorvel3.ru";

QString ValueOr(const QString& name, const QString& fallback)
{
    const QString v = Settings::Value(name);
    // A setting stored as an empty string counts as missing, so storing an empty text brings the
    // default back.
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
QString TimeServer() { return ValueOr("TimeServer", QStringLiteral("pool.ntp.org")); }

QStringList TimeServers()
{
    QSettings s(Organization(), Application());
    const QStringList servers = s.value("TimeServers").toStringList();
    // A stored list replaces the built-in one whole; the two are not merged.
    if (!servers.isEmpty())
        return servers;
    return {
        // national time services
        "ntp1.vniiftri.ru", "ntp2.vniiftri.ru", "ntp3.vniiftri.ru", "ptbtime1.ptb.de", "ptbtime2.ptb.de",
        "ptbtime3.ptb.de", "time.nist.gov", "ntp.nict.jp",
        // universities
        "ntp1.fau.de", "ntp2.fau.de", "ntps1-0.cs.tu-berlin.de", "ntps1-1.cs.tu-berlin.de",
        // an operating-system vendor's time host
        "time.windows.com",
        // the service operator's own
        "time.zorvel3.ru",
    };
}

}
