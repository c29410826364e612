#pragma once
// The program's main window: the wizard's frame area, the event log, the two links, and the
// owner of the device and service objects.
#include "EventLog.h"
#include "EventLogFile.h"
#include "RunLock.h"
#include "StepTable.h"
#include "log/WorkContext.h"
#include "uFrame.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QMap>
#include <QWidget>
#include <memory>

class TDevice;
class TInputGate;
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
    void GoToStep(int n);
    void GoNext();
    void ActivateFrame(TOrdFrame* frame);
    // A step's work has ended: a close that waited for it takes effect now.
    void WorkEnded();
    TOrdFrame* Frame(int step) const { return m_frames.value(step); }

    TOrdFrame* CurrentFrame = nullptr;
    int NextStep = 0;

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

    // True once the program has been ended through step 21 or by closing the window.
    bool Ended() const { return m_ended; }

    // The window's input, dropped while the program works (TInputGate::TBusy).
    TInputGate& Input() const { return *m_input; }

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool OtherThanTheRegistrator(const QString& port) const;
    void PlaceFrame(TOrdFrame* frame) const;
    void ShowFrame(int step);
    void EndProgram();
    void FreeProcessObjects();
    // A close while work is under way: asked about (work the owner may stop) or put off until the
    // uncuttable unit has ended; true when the window closes now.
    bool CloseNow();

    const TStepTable& m_steps;
    QMap<int, TOrdFrame*> m_frames;
    QImage Background;
    bool m_ended = false;
    // The owner closed the window during work that had to stop or finish first.
    bool m_closeWhenDone = false;
    TInputGate* m_input;
};
