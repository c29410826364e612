#pragma once
// The whole wizard as zorvel3-demo runs it, in the test's process: the emulated registrator on
// its cable, the local service, a local time server, the window and the demo's autopilot, which
// presses "Далее", logs in and answers the boxes. A probe looks at every point where the
// window's events run and acts once, at the point a test names.
#include "AutoPilot.h"
#include "DemoWorld.h"
#include "Dispatch.h"
#include "LogEcho.h"
#include "StepTable.h"
#include "TestSupport.h"
#include "uINIImage.h"
#include "uMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace WizardRun {

// For the whole test process: settings of its own, short pauses, the
// error boxes taken, and the flash programmer given.
inline void PrepareProcess(const QString& programmer)
{
    TestSupport::IsolateAndSpeedUp();
    SetErrorBoxHandler([](const QString&) {});
    TIniImager::SetProgrammerPath(programmer);
}

// What the probe sees of the emulator between two looks.
struct TLineWatch {
    int Commands = 0;
    qint64 Bytes = 0;
    int NewCommands = 0;
    qint64 NewBytes = 0;
    quint8 Last = 0;

    void Look(RegSim::RegistratorSim& sim)
    {
        const int commands = sim.CommandCount();
        const qint64 bytes = sim.BytesSent();
        NewCommands = commands - Commands;
        NewBytes = bytes - Bytes;
        Commands = commands;
        Bytes = bytes;
        Last = sim.LastCommand();
    }
    // Byte writes answer one status byte each; reads send their data besides. One block's data
    // between two looks is reading: a slow build (sanitizers) may read no more than that. Work on
    // the work thread goes on between two looks: a byte write as the last command is writing.
    bool Writing() const { return (NewCommands >= 8 && NewBytes == NewCommands) || (NewCommands > 0 && Last == RegSim::Command::WriteByte); }
    bool Reading() const { return NewBytes > 4 * qint64(NewCommands) && NewBytes >= 512; }
};

inline QStringList LogRows(const TfrmMain& main, const QString& kind = QString())
{
    QStringList rows;
    for (int i = 0; i < main.Events.Rows().size(); ++i)
        if (kind.isEmpty() || TEventLog::KindText(main.Events.Rows()[i].Kind) == kind)
            rows << main.Events.Rows()[i].Text;
    return rows;
}

inline bool Logged(const TfrmMain& main, const QString& start)
{
    for (const QString& row : LogRows(main))
        if (row.startsWith(start))
            return true;
    return false;
}

inline bool ModalBoxSays(const QString& text)
{
    const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->text() == text;
}

// A point where events run: true at the first one that is the one meant.
using TPoint = std::function<bool(const TfrmMain&, const TLineWatch&)>;

// The point is in the given step.
inline TPoint At(TStep step, TPoint more)
{
    return [step, more](const TfrmMain& main, const TLineWatch& line) {
        return main.CurrentFrame && main.CurrentFrame == main.Frame(step) && more(main, line);
    };
}

// Tells whether a step's frame is on screen: set as the engine shows or hides it, before the
// step's work begins, so that the work thread may ask at any time.
class TStepShown : public QObject {
public:
    TStepShown(const TfrmMain& main, TStep step, std::atomic<bool>& shown) : m_main(main), m_step(step), m_shown(shown)
    {
        qApp->installEventFilter(this);
    }
    ~TStepShown() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched == m_main.Frame(m_step))
            m_shown.store(event->type() == QEvent::Show);
        return false;
    }

private:
    const TfrmMain& m_main;
    const TStep m_step;
    std::atomic<bool>& m_shown;
};

class TRun {
    // The run's settings, data and the service's record, removed with the run; it outlives
    // everything below.
    QTemporaryDir m_folder;
    // The work thread reads these until the window has gone.
    std::atomic<bool> m_stepShown{false};
    std::atomic<bool> m_acted{false};

public:
    // The local parts may fail to start: a test checks Started() first.
    // comment and feedback: what the autopilot types in those steps (empty: nothing).
    explicit TRun(const RegSim::Options& emulator = {}, const QString& comment = {}, const QString& feedback = {})
        : m_comment(comment), m_feedback(feedback)
    {
        TDemoOptions options;
        options.Auto = true;
        options.Folder = m_folder.path();
        World = std::make_unique<TDemoWorld>(options, emulator);
        m_started = World->Start(&m_error);
        if (m_started)
            OpenWindow();
    }
    ~TRun()
    {
        m_probe.stop();
        m_stepWatch.reset();
    }

    bool Started() const { return m_started; }
    QString Error() const { return m_error; }

    // Shows the window; from now on the autopilot drives and the probe looks.
    void Go(TPoint point, std::function<void()> action)
    {
        m_probe.setInterval(0);
        QObject::connect(&m_probe, &QTimer::timeout, [this, point, action] { Look(point, action); });
        m_probe.start();
        Main->show();
    }

    // Shows the window; from now on the autopilot drives, and while the step is shown the probe
    // looks at every pause of the work on the work thread, which waits until the probe has looked
    // (and acted): what the action does lands in the work under way, never after it. The action
    // must not wait for the work to end.
    void GoAtWorkPause(TStep step, TPoint point, std::function<void()> action)
    {
        m_stepWatch = std::make_unique<TStepShown>(*Main, step, m_stepShown);
        Main->Work.OnPause = [this, point, action] {
            if (!m_stepShown.load() || m_acted.load())
                return;
            QMetaObject::invokeMethod(
                Main.get(), [this, point, action] { Look(point, action); }, Qt::BlockingQueuedConnection);
        };
        Main->show();
    }

    // Shows the window without a probe: the autopilot drives.
    void Show() { Main->show(); }

    // The program started once more on the same world (registrator, service, settings and data
    // folder), as the owner does after a run that ended early; the cable is plugged in first.
    bool Again(QString* error)
    {
        Pilot.reset();
        m_echo.reset();
        m_stepWatch.reset();
        Main.reset();
        if (World->Cable()->Port().isEmpty() && !World->Cable()->PlugIn(error))
            return false;
        OpenWindow();
        Show();
        return true;
    }

    std::unique_ptr<TDemoWorld> World;
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TAutoPilot> Pilot;
    TLineWatch Line;
    bool Acted = false;

private:
    void Look(const TPoint& point, const std::function<void()>& action)
    {
        if (Acted)
            return;
        Line.Look(*World->Emulator());
        if (!point(*Main, Line))
            return;
        Acted = true;
        m_acted.store(true);
        action();
    }

    void OpenWindow()
    {
        Main = std::make_unique<TfrmMain>(ProgramSteps(), World->Watcher());
        Main->DataFolder = World->DataFolder();
        m_echo = std::make_unique<TLogEcho>(Main->Events);
        TAutoPilot::Settings settings;
        settings.Drive = true;
        settings.Login = TDemoWorld::DemoLogin();
        settings.Password = TDemoWorld::DemoPassword();
        settings.Comment = m_comment;
        settings.Feedback = m_feedback;
        Pilot = std::make_unique<TAutoPilot>(*Main, settings,
                                             [this](bool held) { World->Emulator()->SetMenuHeld(held); });
        QObject::connect(m_echo.get(), &TLogEcho::RowAdded, Pilot.get(), &TAutoPilot::LogRow);
    }

    const QString m_comment;
    const QString m_feedback;
    bool m_started = false;
    QString m_error;
    std::unique_ptr<TLogEcho> m_echo;
    QTimer m_probe;
    std::unique_ptr<TStepShown> m_stepWatch;
};

}
