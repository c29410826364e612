#pragma once
// zorvel3-demo run as a process, offscreen and without a display, as the tests see it.
#include <QProcessEnvironment>
#include <QStringList>

struct TDemoOutcome {
    int ExitCode = -1;      // -1 when it did not start, crashed or had to be killed
    QString Output;         // standard output and error together
};

// Runs the demo with the arguments and the environment changed by env (on top of this
// process's own), feeding it input on standard input; kills it after timeoutMs.
TDemoOutcome RunDemo(const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment(),
                     const QByteArray& input = QByteArray(), int timeoutMs = 600000);
