#pragma once
// The one clock behind every fixed pause and timeout of the program. The program always asks
// for the real durations; tests shrink the pauses all at once with SetScale so they run fast.
// Timeouts, which wait for another party (the device, a server), have a scale of their own: a
// shrunk timeout makes a run depend on how soon that party gets the processor, so tests shrink
// it only where nothing is meant to answer.
#include <QtGlobal>

namespace Clock {
// The real length, in milliseconds, of a program pause of ms milliseconds.
int Scaled(int ms);
// The real length, in milliseconds, of a program timeout of ms milliseconds.
int Timeout(int ms);
// Blocks the calling thread for Scaled(ms).
void Sleep(int ms);
// The time, in nanoseconds, that the application's main thread has spent in Sleep: the fixed
// pauses, for probes of the window's event loop that must tell them from other blocking work.
qint64 SleptNs();
// 1.0 in the program; tests set a smaller factor. Durations never scale below 1 ms.
void SetScale(double factor);
void SetTimeoutScale(double factor);

// Once the program ends (its window is closed), every wait it runs gives up: Sleep returns at
// once, and the time query and the flash programmer's run stop at their next look. Any thread
// may ask. A window that starts a program (tests make many in one process) allows waits again.
void EndWaits(bool ended = true);
bool WaitsEnded();
}
