#pragma once
// The owner's password as a command takes it from its command line.
#include <QString>
#include <QTextStream>

// "-" reads the password from standard input: asked for on err and typed unseen at a terminal,
// else the first line. Any other text is the password itself, and err warns that the other
// users of the computer can read it in the list of processes.
QString PasswordOption(const QString& given, QTextStream& err);
