/*
 * Routes the stop signals to one handler of the program and offers what that handler may call.
 * Install keeps the handler in a global, which OnSignal reads at each signal.
 */
#include "StopSignals.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {
constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGTERM};

StopSignals::THandler g_handler = nullptr;

void OnSignal(int)
{
    // The handler's own calls may change errno, and the interrupted code may be just about to read
    // it.
    const int savedErrno = errno;
    if (g_handler)
        g_handler();
    errno = savedErrno;
}
}

namespace StopSignals {

void Install(THandler handler)
{
    // Set before sigaction, so that a signal arriving at once already finds the handler.
    g_handler = handler;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A wait that a signal breaks into goes on: the work decides at its safe points.
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
}

void WriteError(const char* const* texts, int count)
{
    for (int i = 0; i < count; ++i) {
        const char* text = texts[i];
        for (size_t left = strlen(text); left > 0;) {
            const ssize_t n = write(STDERR_FILENO, text, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            // A write may take only part of the text; the rest goes out in the next round.
            text += n;
            left -= size_t(n);
        }
    }
}

void ExitNow(int code) { _exit(code); }

void ShieldChild(QProcess& process)
{
    process.setChildProcessModifier([] {
        // Ignored signals stay ignored across exec.
        signal(SIGINT, SIG_IGN);
        // SIGTERM is left alone, so the child can still be asked to terminate.
        signal(SIGHUP, SIG_IGN);
    });
}

}
