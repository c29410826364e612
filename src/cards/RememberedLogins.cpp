#include "RememberedLogins.h"

#include "Keyring.h"
#include "Settings.h"

#include <QSettings>

namespace {
const QString kGroup = QStringLiteral("users");
// Logins are upper case, so this name never meets one (and on Windows it is the key's own
// default value).
const QString kLastLogin = QStringLiteral("Default");

struct TUsersGroup {
    QSettings settings{Settings::Organization(), Settings::Application()};
    TUsersGroup() { settings.beginGroup(kGroup); }
};
}

namespace RememberedLogins {

bool Exists() { return !TUsersGroup().settings.childKeys().isEmpty(); }

QStringList Logins()
{
    QStringList logins = TUsersGroup().settings.childKeys();
    logins.removeAll(kLastLogin);
    return logins;
}

QString LastLogin() { return TUsersGroup().settings.value(kLastLogin).toString(); }

QString Password(const QString& login)
{
    if (login.isEmpty() || !Logins().contains(login))
        return QString();
    return Keyring::ReadPassword(login).value_or(QString());
}

void Remember(const QString& login, const QString& password)
{
    if (login.isEmpty())
        return;
    {
        TUsersGroup users;
        users.settings.setValue(login, QString());
        users.settings.setValue(kLastLogin, login);
    }
    Keyring::WritePassword(login, password);
}

void Forget(const QString& login)
{
    if (login.isEmpty())
        return;
    if (Exists())
        TUsersGroup().settings.remove(login);
    // Also a password whose login the settings lost must not stay behind.
    Keyring::DeletePassword(login);
}

}
