/*
 * Runs the sync tool as a child process and plays the user's part at the registrator. Start builds
 * the arguments and environment from the demo's world and hands over the password; Echo then
 * prints the output line by line and watches for the menu prompts. The outcome leaves through
 * Finished, either from the process ending or from its failure to start.
 */
#include "SyncRun.h"

#include "DemoOptions.h"
#include "DemoWorld.h"
#include "Settings.h"
#include "UpdateMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {
// Installed, the tool lies beside the demo; in the build tree it is copied there.
QString ToolPath() { return QDir(QCoreApplication::applicationDirPath()).filePath("zorvel3-tool"); }
}

TSyncRun::TSyncRun(TDemoWorld& world, const TDemoOptions& options, QObject* parent)
    : QObject(parent), m_world(world), m_options(options)
{
    // Error output joins standard output, so Echo sees both in one stream.
    m_tool.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_tool, &QProcess::readyReadStandardOutput, this, &TSyncRun::Echo);
    connect(&m_tool, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Takes what is still unread before listeners hear of the end, since they may quit the
        // event loop.
        Echo();
        emit Finished(status == QProcess::NormalExit ? code : 1);
    });
    connect(&m_tool, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash is reported by the finished signal as well; passing it on here would emit
        // Finished twice.
        if (error != QProcess::FailedToStart)
            return;
        std::printf("zorvel3-demo: %s: %s\n", qPrintable(ToolPath()), qPrintable(m_tool.errorString()));
        emit Finished(1);
    });
}

void TSyncRun::Start(const QString& login, const QString& password)
{
    QStringList args{"sync", "--login", login, "--password", "-", "--data", m_world.DataFolder()};
    args << "--port" << (m_options.UsesEmulator() ? m_world.Cable()->Port() : m_options.Device);
    args << "--wsdl" << Settings::Value("WSDL");
    args << "--time-server" << Settings::TimeServer();
    if (!m_options.Comment.isEmpty())
        args << "--comment" << m_options.Comment;
    // The tool's settings and log files stay in the demo's folder, as the window's do.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables are set for the child only; the demo's own environment is unchanged.
    env.insert("XDG_CONFIG_HOME", QDir(m_world.Folder()).filePath("settings"));
    env.insert("XDG_STATE_HOME", QDir(m_world.Folder()).filePath("state"));
    m_tool.setProcessEnvironment(env);
    m_tool.start(ToolPath(), args);
    // The password goes on standard input, never on a command line that others can read.
    m_tool.write(password.toUtf8() + '\n');
}

void TSyncRun::Echo()
{
    m_pending += m_tool.readAllStandardOutput();
    // Output arrives in arbitrary pieces. A line cut in the middle stays in m_pending until its
    // newline comes, so a prompt split over two reads is still recognised.
    for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
        if (!m_world.Emulator())
            continue;
        if (line.endsWith(UpdateMessages::HoldMenu)) {
            m_world.Emulator()->SetMenuHeld(true);
            std::printf("zorvel3-demo: the registrator's MENU button is held\n");
            // The button is held before this empty line answers the tool, so the tool goes on only
            // with the emulator ready.
            m_tool.write("\n");
        } else if (line.endsWith(UpdateMessages::ReleaseMenu)) {
            m_world.Emulator()->SetMenuHeld(false);
            std::printf("zorvel3-demo: the registrator's MENU button is released\n");
        }
    }
}
