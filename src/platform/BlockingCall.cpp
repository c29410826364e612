#include "BlockingCall.h"

#include <QCoreApplication>
#include <QList>
#include <QTimer>

namespace {
int g_depth = 0;
QList<std::function<void()>> g_held;

void RunHeld()
{
    // A held notice may itself start a blocking call; what comes in meanwhile waits again.
    while (g_depth == 0 && !g_held.isEmpty())
        g_held.takeFirst()();
}
}

namespace BlockingCall {

TScope::TScope() { ++g_depth; }

TScope::~TScope()
{
    if (--g_depth == 0 && !g_held.isEmpty())
        QTimer::singleShot(0, QCoreApplication::instance(), RunHeld);
}

void WhenIdle(std::function<void()> notice)
{
    g_held.append(std::move(notice));
    if (g_depth == 0)
        RunHeld();
}

}
