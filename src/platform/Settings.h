#pragma once
// The per-user settings of the program: organisation "Zorvel3", application "Registrator"
// (~/.config/Zorvel3/Registrator.conf here; the registry key Software\Zorvel3\Registrator on Windows).
// Each address the program opens or calls is a setting with a built-in default.
#include <QString>
#include <QStringList>

namespace Settings {
QString Organization();   // "Zorvel3"
QString Application();    // "Registrator"

// A string value of the settings root; empty when missing.
QString Value(const QString& name);
void SetValue(const QString& name, const QString& value);

QString HelpAddress();       // value "HelpAddress", default the maker's help page
QString HomeAddress();       // value "HomeAddress", default the maker's home page
QString DownloadAddress();   // value "DownloadAddress", default the installer's download page
QString ServiceHost();       // value "ServiceHost", default host of the web service
QString TimeServer();        // value "TimeServer", default a public time-server pool host
// Value "TimeServers": the time servers the clock step asks, first to last, each HOST or
// HOST:PORT; by default 13 public servers, then the service operator's own.
QStringList TimeServers();
}
