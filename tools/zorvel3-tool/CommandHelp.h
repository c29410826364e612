#pragma once
// The help of zorvel3-tool: one table that every command's --help, the usage lines of its
// errors and the overview of the whole tool are printed from.
#include <QStringList>
#include <QTextStream>

namespace CommandHelp {

// Answers --help (or -h) anywhere in args, for the deepest command that args name, and --version
// as the first word. Returns true when it has answered on out; the tool then exits with 0.
bool Answer(const QStringList& args, QTextStream& out);

// "Использование: zorvel3-tool COMMAND SYNOPSIS" of a command such as "device read", for an error message.
QString UsageLine(const QString& command);

}
