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
// What the keyring made of a password it was to store or to forget.
enum class TKeyringOutcome {
    Done,
    Failed,     // the keyring cannot be reached, refused, or did not answer in time
    NotAsked,   // it did not answer in time earlier in this run, so it is not asked again
};

// Remembers the login as the last one, and its password when the keyring takes it.
TKeyringOutcome Remember(const QString& login, const QString& password);
// Forgets the login and its password; the last login stays as it is. Creates nothing. Done for
// a login that is not remembered, whatever the keyring made of it.
TKeyringOutcome Forget(const QString& login);

}
