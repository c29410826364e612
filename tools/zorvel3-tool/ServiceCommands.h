#pragma once
// zorvel3-tool service ...: the web service through the program's own TServiceWrapper.
#include <QStringList>
#include <QTextStream>

// Returns the process exit code: 0 on success, 1 when the service fails, 2 on a usage error.
int RunServiceCommand(const QStringList& args, QTextStream& out, QTextStream& err);
