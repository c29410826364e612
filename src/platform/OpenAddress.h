#pragma once
// The shell's "open" for web addresses: hands an address to the user's browser or mail program.
// Only http, https and mailto addresses are opened; anything else could start a program.
#include <QString>
#include <functional>

bool IsOpenableAddress(const QString& address);

// Returns false, opening nothing, for an address of any other scheme. The address goes on fully
// percent-encoded; a mailto address keeps only its recipient, subject and body.
bool OpenAddress(const QString& address);

// Tests see the addresses handed on instead of starting a browser; the handler tells whether a
// browser took the address.
void SetOpenAddressHandler(std::function<bool(const QString&)> handler);
