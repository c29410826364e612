#pragma once
// The one clock behind every fixed pause and timeout of the program. The program always asks
// for the real durations; tests shrink them all at once with SetScale so they run fast.
#include <QtGlobal>

namespace Clock {
// The real length, in milliseconds, of a program duration of ms milliseconds.
int Scaled(int ms);
// Blocks the calling thread for Scaled(ms).
void Sleep(int ms);
// The time, in nanoseconds, that the application's main thread has spent in Sleep: the fixed
// pauses, for probes of the window's event loop that must tell them from other blocking work.
qint64 SleptNs();
// 1.0 in the program; tests set a smaller factor. Durations never scale below 1 ms.
void SetScale(double factor);

// Once the program ends (its window is closed), every wait it runs gives up: Sleep returns at
// once, and the time query and the flash programmer's run stop at their next look. Any thread
// may ask. A window that starts a program (tests make many in one process) allows waits again.
void EndWaits(bool ended = true);
bool WaitsEnded();
}
