#pragma once
// The signals by which a user or the system asks a program to stop: interrupt (Ctrl-C), hang-up
// and termination. A command-line run takes them as a request to stop at the next safe point,
// instead of dying in the middle of a write to the device.
class QProcess;

namespace StopSignals {

// handler runs, in the signal's context, for every such signal from now on. It may only do what
// is safe there: set lock-free atomics, WriteError, ExitNow.
using THandler = void (*)();
void Install(THandler handler);

// Writes the texts (UTF-8, ending with a null) one after another on standard error; safe in a
// signal handler.
void WriteError(const char* const* texts, int count);

// Ends the process at once with the code, without running anything more of it; safe in a signal
// handler.
[[noreturn]] void ExitNow(int code);

// The child that process starts takes no interrupt or hang-up from the terminal: a Ctrl-C meant
// for the program must not kill a programmer half way through the device's flash.
void ShieldChild(QProcess& process);

}
