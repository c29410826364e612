/*
 * Scales pauses and timeouts by two separate factors and carries out the pauses. The settings are
 * atomics, so any thread may change or read them without a lock.
 */
#include "Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cmath>

namespace {
std::atomic<double> g_scale{1.0};
std::atomic<double> g_timeoutScale{1.0};
std::atomic<bool> g_waitsEnded{false};
// Only the main thread's sleeps are counted (no thread_local: it would make the programs need
// the dynamic loader's TLS entry point).
std::atomic<qint64> g_mainSleptNs{0};

int ScaledBy(int ms, double scale)
{
    if (ms <= 0)
        return 0;
    // Rounds up, so a positive duration never becomes zero: 10 ms at 0.25 is 2.5 and gives 3.
    const double scaled = std::ceil(ms * scale);
    return scaled < 1.0 ? 1 : int(scaled);
}

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}

namespace Clock {

int Scaled(int ms) { return ScaledBy(ms, g_scale.load()); }

int Timeout(int ms) { return ScaledBy(ms, g_timeoutScale.load()); }

void Sleep(int ms)
{
    const int real = Scaled(ms);
    // The flag is looked at only before sleeping; a sleep already begun runs to its end.
    if (real <= 0 || WaitsEnded())
        return;
    QElapsedTimer timer;
    timer.start();
    QThread::msleep(ulong(real));
    // Adds the time measured, not the time asked for, as msleep may oversleep.
    if (OnMainThread())
        g_mainSleptNs += timer.nsecsElapsed();
}

qint64 SleptNs() { return g_mainSleptNs.load(); }

// Zero or a negative factor restores real time.
void SetScale(double factor) { g_scale.store(factor > 0 ? factor : 1.0); }

void SetTimeoutScale(double factor) { g_timeoutScale.store(factor > 0 ? factor : 1.0); }

void EndWaits(bool ended) { g_waitsEnded.store(ended); }

bool WaitsEnded() { return g_waitsEnded.load(); }

}
