#pragma once
// zorvel3-tool time and device set-clock: the time servers asked as the clock step asks them,
// with the same log lines.
#include <QStringList>
#include <QTextStream>

class TDevice;

// args are the words after "time". Returns 0 when a server answered, 1 when none did, 2 for a
// usage error.
int RunTimeCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// Sets the device clock from the first server that answers (the configured list when server is
// empty) and clears the alarm. Returns as RunTimeCommand; device failures throw.
int SetDeviceClock(TDevice& device, const QString& server, QTextStream& out, QTextStream& err);

// Whether a --server value is HOST or HOST:PORT; says why not on err.
bool CheckServerOption(const QString& server, QTextStream& err);
