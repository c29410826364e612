/*
 * Drives one demo process from start to exit, blocking the caller, and gathers its output and exit
 * code.
 */
#include "DemoProcess.h"

#include <QProcess>

TDemoOutcome RunDemo(const QStringList& arguments, const QProcessEnvironment& env, const QByteArray& input,
                     int timeoutMs)
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert("QT_QPA_PLATFORM", "offscreen");
    all.remove("DISPLAY");
    all.remove("WAYLAND_DISPLAY");
    // Applied last, so the caller's values win even over the display settings above.
    for (const QString& name : env.keys())
        all.insert(name, env.value(name));
    QProcess demo;
    demo.setProcessEnvironment(all);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(ZORVEL3_DEMO, arguments);
    TDemoOutcome outcome;
    if (!demo.waitForStarted())
        return outcome;
    demo.write(input);
    // Sends end of input; a demo reading to the end would otherwise wait until the timeout.
    demo.closeWriteChannel();
    if (!demo.waitForFinished(timeoutMs)) {
        demo.kill();
        demo.waitForFinished();
    }
    outcome.Output = QString::fromUtf8(demo.readAll());
    // A killed process reports CrashExit, so ExitCode stays -1.
    if (demo.exitStatus() == QProcess::NormalExit)
        outcome.ExitCode = demo.exitCode();
    return outcome;
}
