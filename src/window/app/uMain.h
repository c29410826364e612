#pragma once
// The program's main window: the wizard's frame area, the event log, the two links, and the
// owner of the device and service objects.
#include "EventLog.h"
#include "EventLogFile.h"
#include "RunLock.h"
#include "StepTable.h"
#include "road/Outcome.h"
#include "log/WorkContext.h"
#include "log/WorkThread.h"
#include "uFrame.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QMap>
#include <QWidget>
#include <memory>
#include <exception>
#include <functional>
#include <optional>

class TDevice;
class TLinkLabel;
class TLogView;
class TPortWatcher;
class TServiceWrapper;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Without a watcher the window watches the system's serial ports itself.
    TfrmMain(const TStepTable& steps, TPortWatcher* watcher = nullptr);
    ~TfrmMain() override;
    // At its default size where the screen holds it with its title bar, smaller where it does
    // not; centred.
    void PlaceOnScreen();
    // The size the window starts at in this room (the screen less the desktop's panels and the
    // window's title bar); never below the smallest size it can be made.
    static QSize StartSize(const QSize& room);

    // --- the wizard engine
    void GoToStep(TStep step);
    // Shows the step held in NextStep.
    void GoNext();
    void ActivateFrame(TOrdFrame* frame);
    TOrdFrame* Frame(TStep step) const { return m_frames.value(step); }
    // The step a frame was made for; none for a frame the engine did not make, which is on no
    // step of the road.
    std::optional<TStep> StepOf(const TOrdFrame* frame) const;
    // A frame's outcome: NextStep becomes the step the road leads to from the frame's step.
    void Report(const TOrdFrame* frame, TOutcome outcome);
    // A press of a step's "Далее" at the time given by its input event: false while it is part of
    // the click taken last, true (and taken) when it is a click of its own.
    bool TakeNextPress(quint64 timestamp);
    // A step's work has ended: a close that waited for it takes effect now.
    void WorkEnded();
    // A step's work goes to the work thread, and the step's RunStep (or its button's handler)
    // returns; then runs on the window's thread once it has ended. What the work throws is the
    // step's failure, as if RunStep had thrown it; for work handed over by a button, as if the
    // handler had thrown it (the error box). The registrator goes over to the work thread with
    // the work and comes back after it.
    void RunWork(std::function<void()> work, std::function<void()> then);
    // True while a step's work runs on the work thread.
    bool Working() const { return m_worker.Busy(); }

    TOrdFrame* CurrentFrame = nullptr;
    // The step that btnNext opens; while a step is prepared and run, until it reports, its own.
    TStep NextStep = TStep::Start;

    // --- the event log
    void LogMessage(const QString& text, int kind);
    void ClearLog();
    // The device's trace handler: only errors reach the log.
    void DeviceLog(QObject* sender, bool isError, const QString& text);

    // --- serial ports plugged in and removed
    void PortArrived(const QString& port);
    void PortRemoved(const QString& port);

    // The icon at an index of the program's image list (the order of LogMessage kinds first).
    QIcon Icon(int index) const { return imgList.value(index); }

    // True once the program has been ended through its end step or by closing the window.
    bool Ended() const { return m_ended; }

    QString DataFolder;
    bool CardsChanged = false;
    TDevice* TheDevice = nullptr;
    // The registrator this window works with, for no other run to take meanwhile: from the
    // search that identified it to the next search, or the window's end.
    TRunLock RunLock{TRunLock::TRun::Window};
    std::unique_ptr<TServiceWrapper> TheService;

    // The rows of the run, which the work below the window writes into as well.
    TEventLog Events;
    // The context of the steps' work: its rows go to Events, its pause lets the window's events
    // run, and "Прервать" or a close asks it to stop.
    TWorkContext Work{Events};
    TLogView* log;
    // The log's rows, also in a file for support.
    TEventLogFile LogFile;
    TLinkLabel* Label2;
    TLinkLabel* Label4;
    QList<QIcon> imgList;

signals:
    void ProgramEnded();
    // A step's work on the work thread has ended, and the step has shown what it came to.
    void WorkFinished();
    // The registrator's own port went away; the device search is shown next.
    void RegistratorRemoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool OtherThanTheRegistrator(const QString& port) const;
    void PlaceFrame(TOrdFrame* frame) const;
    void ShowFrame(TStep step);
    void EndProgram();
    void FreeProcessObjects();
    // The "Помощь" link: the help page in the browser, or where to find the help.
    void OpenHelp();
    // A close while work is under way: asked about (work the owner may stop) or put off until the
    // uncuttable unit has ended; true when the window closes now.
    bool CloseNow();
    // What follows a step's work, on the window's thread: the failure it threw (null when none)
    // routed by the road, the button enabled, a waiting close done.
    void StepEnded(TOrdFrame* running, std::exception_ptr failure, bool deviceReleased);
    // The wizard after the registrator's port went: the device search, unless it shows already.
    void ShowRemoval();

    const TStepTable& m_steps;
    QMap<TStep, TOrdFrame*> m_frames;
    QImage Background;
    bool m_ended = false;
    // The owner closed the window during work that had to stop or finish first.
    bool m_closeWhenDone = false;
    TWorkThread m_worker;
    std::optional<quint64> m_lastNextPress;
    // The registrator's port, removed while the work thread had the device: it is released when
    // the work has unwound.
    QString m_removedDuringWork;
    // A step's RunStep is under way (the engine's cursor is up).
    bool m_runningStep = false;
};
