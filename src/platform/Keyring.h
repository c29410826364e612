#pragma once
// The user's keyring (the desktop's Secret Service): the one place where remembered passwords
// are kept. Every call is handed to a thread of the keyring's own, where the keyring library
// keeps its queue of jobs, and the calling thread waits for the answer, a few seconds at most.
// Callers are the work's thread and the command-line tool; the window's thread never waits on the
// keyring. Without a keyring, with a locked one or with an entry that cannot be read, the calls
// fail: the caller does not remember the password, and says so where the user asked for it. There
// is no fallback that would keep a password anywhere else.
#include <QString>
#include <optional>

namespace Keyring {

// The service under which the entries are kept, one per key.
QString Service();   // "Zorvel3"

// The password stored under key; none when there is none or the keyring cannot give it.
std::optional<QString> ReadPassword(const QString& key);
// True when the keyring has taken the password.
bool WritePassword(const QString& key, const QString& password);
// True when the entry is gone afterwards (also when there was none); false when the keyring
// fails, or is locked and so cannot reach the entry.
bool DeletePassword(const QString& key);

// How long one call may take before it is given up, in milliseconds of real time: a keyring
// that asks the user to unlock it, with nobody to answer, must not hold the program.
int TimeoutMs();
// After a call was given up, the keyring is not asked again in this run of the program.
bool GaveUp();

}
