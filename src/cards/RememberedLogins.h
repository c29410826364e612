#pragma once
// The logins remembered on this computer for the current user: the settings group "users"
// holds one value per login and the last login authorized with "remember me"; each login's
// password lives only in the user's keyring, under the login as its key. Nothing here ever
// puts a password into the settings.
#include <QString>
#include <QStringList>

namespace RememberedLogins {

// False on a first start: the group has never been written.
bool Exists();
QStringList Logins();
// The last login authorized while "remember me" was ticked; it may name a forgotten login.
QString LastLogin();
// The remembered password of a remembered login; empty when there is none or the keyring
// cannot give it.
QString Password(const QString& login);
// Remembers the login as the last one, and its password when the keyring takes it.
void Remember(const QString& login, const QString& password);
// Forgets the login and its password; the last login stays as it is. Creates nothing.
void Forget(const QString& login);

}
