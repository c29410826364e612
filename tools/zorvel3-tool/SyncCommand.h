#pragma once
// zorvel3-tool sync: the wizard's whole road without its window, on the same classes: the device
// search, the service check, the owner's login, the card plan, the measurements read, rated and
// sent, the memory cleared, the cards written, the clock set and the device updated.
#include <QStringList>
#include <QTextStream>

// args are the words after "sync". The event log's rows go to out, progress to err when that is
// a terminal. Exit code: 0 everything was delivered, 1 something was not (the log says what),
// 2 a usage error.
int RunSyncCommand(const QStringList& args, QTextStream& out, QTextStream& err);
