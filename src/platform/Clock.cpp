#include "Clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cmath>

namespace {
std::atomic<double> g_scale{1.0};
thread_local qint64 t_sleptNs = 0;
}

namespace Clock {

int Scaled(int ms)
{
    if (ms <= 0)
        return 0;
    const double scaled = std::ceil(ms * g_scale.load());
    return scaled < 1.0 ? 1 : int(scaled);
}

void Sleep(int ms)
{
    const int real = Scaled(ms);
    if (real <= 0)
        return;
    QElapsedTimer timer;
    timer.start();
    QThread::msleep(ulong(real));
    t_sleptNs += timer.nsecsElapsed();
}

qint64 SleptNs() { return t_sleptNs; }

void SetScale(double factor) { g_scale.store(factor > 0 ? factor : 1.0); }

}
