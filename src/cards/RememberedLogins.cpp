#include "RememberedLogins.h"

#include "Keyring.h"
#include "Settings.h"

#include <QList>
#include <QPair>
#include <QSettings>
#include <algorithm>

namespace {
using RememberedLogins::TKeyringOutcome;

const QString kGroup = QStringLiteral("users");
// Logins are upper case, so this name never meets one (and on Windows it is the key's own
// default value).
const QString kLastLogin = QStringLiteral("Default");

// A settings key takes "/" and "\" for group separators: in a login they are written
// percent-encoded, and so is "%" itself, so that every login reads back as it was written.
const QList<QPair<QChar, QString>> kEncoded = {{'%', "%25"}, {'/', "%2F"}, {'\\', "%5C"}};

QString KeyOf(const QString& login)
{
    QString key;
    for (const QChar c : login) {
        const auto encoded = std::find_if(kEncoded.begin(), kEncoded.end(), [c](const auto& e) { return e.first == c; });
        key += encoded == kEncoded.end() ? QString(c) : encoded->second;
    }
    return key;
}

QString LoginOf(const QString& key)
{
    QString login;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QString code = key.mid(i, 3).toUpper();
        const auto encoded = std::find_if(kEncoded.begin(), kEncoded.end(), [&code](const auto& e) { return e.second == code; });
        if (encoded == kEncoded.end()) {
            login += key[i];
        } else {
            login += encoded->first;
            i += 2;
        }
    }
    return login;
}

TKeyringOutcome Outcome(bool gaveUpBefore, bool done)
{
    if (gaveUpBefore)
        return TKeyringOutcome::NotAsked;
    return done ? TKeyringOutcome::Done : TKeyringOutcome::Failed;
}

struct TUsersGroup {
    QSettings settings{Settings::Organization(), Settings::Application()};
    TUsersGroup() { settings.beginGroup(kGroup); }
};
}

namespace RememberedLogins {

bool Exists() { return !TUsersGroup().settings.childKeys().isEmpty(); }

QStringList Logins()
{
    QStringList logins;
    for (const QString& key : TUsersGroup().settings.childKeys())
        if (key != kLastLogin)
            logins << LoginOf(key);
    return logins;
}

QString LastLogin() { return TUsersGroup().settings.value(kLastLogin).toString(); }

QString Password(const QString& login)
{
    if (login.isEmpty() || !Logins().contains(login))
        return QString();
    return Keyring::ReadPassword(login).value_or(QString());
}

TKeyringOutcome Remember(const QString& login, const QString& password)
{
    if (login.isEmpty())
        return TKeyringOutcome::Done;
    {
        TUsersGroup users;
        users.settings.setValue(KeyOf(login), QString());
        users.settings.setValue(kLastLogin, login);
    }
    const bool gaveUp = Keyring::GaveUp();
    return Outcome(gaveUp, Keyring::WritePassword(login, password));
}

TKeyringOutcome Forget(const QString& login)
{
    if (login.isEmpty())
        return TKeyringOutcome::Done;
    const bool remembered = Logins().contains(login);
    if (remembered)
        TUsersGroup().settings.remove(KeyOf(login));
    // Also a password whose login the settings lost must not stay behind.
    const bool gaveUp = Keyring::GaveUp();
    const TKeyringOutcome outcome = Outcome(gaveUp, Keyring::DeletePassword(login));
    // Only a login remembered here had its password given to the keyring: for any other, a
    // keyring that cannot be reached keeps nothing of it, and the owner needs no warning.
    return remembered ? outcome : TKeyringOutcome::Done;
}

}
