#pragma once
// zorvel3-tool device ...: what the registrator holds, and raw reads of its memory.
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

class TDevice;
class TEventLog;
class TRunLock;

// args are the words after "device". Returns the process exit code: 0 done, 1 a device error
// (its message on err), 2 a usage error.
int RunDeviceCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// A version word as major.minor with the word itself beside, for example 3.2 (0x0302).
QString VersionText(qint64 word);
// The device on the port given, or the one the search finds (as step 1 does); opened, raising
// errors. Throws EException when none opens. With a log, the device's errors and the rows of the
// search step go there, as the wizard logs them.
std::unique_ptr<TDevice> OpenDevice(const QString& port, bool trace, QTextStream& err, TEventLog* log = nullptr);

// Takes the opened registrator's lock for this run of the tool (TRunLock) in the data folder, before
// anything is written to it; throws EException naming the run that works with it. A lock that
// cannot be made goes to warn, and the command goes on.
void LockDevice(TRunLock& lock, TDevice& device, const QString& dataFolder, const std::function<void(const QString&)>& warn);
