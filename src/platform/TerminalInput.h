#pragma once
// Standard input as the command-line tool reads it: the lines a user types or a script feeds,
// and a password, which a terminal must not show.
#include <QString>
#include <optional>

namespace TerminalInput {

// The next line of standard input, without its line break; at the end of the input what came
// before it (empty when nothing did). Read a byte at a time, so that what follows the line stays
// for the next reader. None when no line came within timeoutMs; below 0 waits without a limit.
std::optional<QString> ReadLine(int timeoutMs = -1);

// A password from standard input. At a terminal the prompt goes to standard error and the line
// is read with the terminal's echo off; the echo comes back however the reading ends, also when
// a signal (interrupt, quit, hang-up, termination) ends the program meanwhile. Otherwise the
// next line, as ReadLine gives it.
QString ReadPassword(const QString& prompt);

}
