#include "BlockingCall.h"

#include <QCoreApplication>
#include <QList>
#include <QThread>
#include <QTimer>

namespace {
int g_depth = 0;
QList<std::function<void()>> g_held;

// Only the application's own thread runs window events while it waits: a call on another thread
// blocks that thread alone, as it should.
bool OnApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void RunHeld()
{
    // A held notice may itself start a blocking call; what comes in meanwhile waits again.
    while (g_depth == 0 && !g_held.isEmpty())
        g_held.takeFirst()();
}
}

namespace BlockingCall {

TScope::TScope() : m_counted(OnApplicationThread())
{
    if (m_counted)
        ++g_depth;
}

TScope::~TScope()
{
    if (m_counted && --g_depth == 0 && !g_held.isEmpty())
        QTimer::singleShot(0, QCoreApplication::instance(), RunHeld);
}

void WhenIdle(std::function<void()> notice)
{
    g_held.append(std::move(notice));
    if (g_depth == 0)
        RunHeld();
}

}
