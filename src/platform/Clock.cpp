#include "Clock.h"

#include <QThread>
#include <atomic>
#include <cmath>

namespace {
std::atomic<double> g_scale{1.0};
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
    if (real > 0)
        QThread::msleep(ulong(real));
}

void SetScale(double factor) { g_scale.store(factor > 0 ? factor : 1.0); }

}
