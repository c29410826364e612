/*
 * Turns a stop signal into a cancel of the registered work, or an immediate exit when none is
 * registered. The handler, TStoppable and Finish share two atomics: the current work and a flag
 * that is never cleared.
 */
#include "ToolStop.h"

#include "log/WorkContext.h"
#include "platform/StopSignals.h"

#include <QTextStream>

#include <atomic>

namespace {
std::atomic<TWorkContext*> g_work{nullptr};
std::atomic<bool> g_asked{false};

void OnStopSignal()
{
    g_asked.store(true);
    TWorkContext* work = g_work.load();
    if (!work) {
        const char* const texts[] = {ToolStop::StoppedText, "\n"};
        StopSignals::WriteError(texts, 2);
        StopSignals::ExitNow(ToolStop::ExitCode);
    }
    work->Cancel();
    if (const char* unit = work->UncuttableUnit()) {
        const char* const texts[] = {"\nПодождите: идёт ", unit,
                                     ". Эту работу нельзя прервать, программа остановится, когда она закончится.\n"};
        StopSignals::WriteError(texts, 3);
    }
}
}

namespace ToolStop {

const char* const StoppedText = "Прервано.";

void Install() { StopSignals::Install(OnStopSignal); }

bool Asked() { return g_asked.load(); }

TStoppable::TStoppable(TWorkContext& work)
{
    // Stored before the flag is read, while the handler sets the flag before it reads the pointer:
    // at least one side sees a signal that lands in between.
    g_work.store(&work);
    // A signal that came before the work was registered stops it at its first safe point.
    if (g_asked.load())
        work.Cancel();
}

// One slot, not a stack: an outer TStoppable is not put back, so keep one alive at a time.
TStoppable::~TStoppable() { g_work.store(nullptr); }

int Finish(int code, QTextStream& err)
{
    if (!Asked())
        return code;
    err << StoppedText << "\n" << Qt::flush;
    return ExitCode;
}

}
