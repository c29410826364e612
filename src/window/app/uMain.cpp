#include "uMain.h"

#include "BlockingCall.h"
#include "Clock.h"
#include "Dispatch.h"
#include "Exception.h"
#include "InputGate.h"
#include "Locations.h"
#include "LinkLabel.h"
#include "LogView.h"
#include "OpenAddress.h"
#include "PortWatcher.h"
#include "Resources.h"
#include "ServiceWrap.h"
#include "Settings.h"
#include "road/Road.h"
#include "uAbout.h"
#include "uDevice.h"
#include "StepWait.h"

#include <QApplication>
#include <QMessageBox>
#include <QCloseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>

namespace {

// The window's size as first shown, and where the step frames and the log sit in it; a larger
// window gives its extra width to the frames and the log and its extra height to the log.
const QSize kDefaultSize(796, 595);
const QRect kFrameArea(148, 140, 617, 280);
const QRect kLogArea(148, 424, 617, 147);
// A shorter window first gives up the gap between the links and the frames, then log rows: at
// 150 % a 1366 x 768 screen holds the window with its title bar and the desktop's panel.
const int kShortestHeight = 460;
const int kGapTop = 112, kGap = 20;
// Where the background picture is stretched: a column inside the white areas, a row inside the log.
const QPoint kStretchAt(700, 500);

// How far a window of this height moves the frames up, and how much it adds to the log's height.
struct TVerticalFit {
    int Cut;
    int LogExtra;
};
TVerticalFit VerticalFit(int height)
{
    const int extra = height - kDefaultSize.height();
    const int cut = qBound(0, -extra, kGap);
    return {cut, extra + cut};
}

const char* const kIconNames[] = {"INFOICON", "ERRORICON", "STOPICON", "CANCELICON",
                                  "OKICON", "REMOVEICON", "ADDICON", "HEARTICON",
                                  "PROCICON", "TRANSICON", "WAWICON", "USERCARDICON"};

}

TfrmMain::TfrmMain(const TStepTable& steps, TPortWatcher* watcher) : m_steps(steps), m_input(new TInputGate(this))
{
    Clock::EndWaits(false);
    setWindowTitle(ApplicationTitle);
    // The same heart as the menu entry's icon, for the title bar and the task bar.
    setWindowIcon(Resources::Icon("HEARTICON"));
    resize(kDefaultSize);
    setMinimumSize(StartSize(QSize()));
    setAttribute(Qt::WA_OpaquePaintEvent);   // the background picture covers the whole client area
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);

    Label2 = new TLinkLabel("Помощь", this);
    Label2->move(528, 98);
    connect(Label2, &TLinkLabel::clicked, this, [this] { Dispatch([this] { OpenHelp(); }); });
    Label4 = new TLinkLabel("О Программе", this);
    Label4->move(592, 98);
    connect(Label4, &TLinkLabel::clicked, this, [this] {
        Dispatch([this] {
            auto* about = new TfrmAbout(this);
            about->show();
            // Opened from the keyboard too: the box takes the keys, and Esc closes it.
            about->activateWindow();
        });
    });

    // Creation as the window's own: background, image list, no process objects yet, data folder,
    // then the welcome step, current before the window is first shown.
    Background = Resources::Picture("bgr");
    for (const char* name : kIconNames)
        imgList.append(Resources::Icon(name));
    DataFolder = Locations::DataFolder();
    log = new TLogView(Events, imgList, this);
    // Every row is in the file as it comes, whoever wrote it.
    Events.OnAdded = [this](const TEventRow& row) { LogFile.Write(row.Time, TEventLog::KindText(row.Kind), row.Text); };
    log->setGeometry(kLogArea);
    Work.OnPause = StepWait::Events;
    Work.OnCuttable = [this](bool underWay) {
        if (CurrentFrame)
            CurrentFrame->ShowStop(underWay);
    };

    if (!watcher) {
        auto* system = new TUdevPortWatcher(this);
        system->Start();
        watcher = system;
    }
    // Notices come through the event queue, as window messages do, also in the middle of a
    // step's work while it lets pending events run; a web-service call holds them back until it
    // has returned, as a blocking call would.
    const auto notice = [this](void (TfrmMain::*handler)(const QString&)) {
        return [this, handler](const QString& port) {
            BlockingCall::WhenIdle([self = QPointer<TfrmMain>(this), handler, port] {
                if (!self)
                    return;
                const TInputGate::TBusy busy(self->Input());
                Dispatch([&] { (self->*handler)(port); });
            });
        };
    };
    connect(watcher, &TPortWatcher::Arrived, this, notice(&TfrmMain::PortArrived), Qt::QueuedConnection);
    connect(watcher, &TPortWatcher::Removed, this, notice(&TfrmMain::PortRemoved), Qt::QueuedConnection);

    GoToStep(TStep::Start);
}

TfrmMain::~TfrmMain() { FreeProcessObjects(); }

void TfrmMain::FreeProcessObjects()
{
    if (TheDevice)
        TDevice::Release(TheDevice);
    TServiceWrapper::Release(TheService);
}

void TfrmMain::OpenHelp()
{
    const QString address = Settings::HelpAddress();
    if (OpenAddress(address))
        return;
    // Without a browser the owner still learns where the help is.
    QString where = "Справку не удалось открыть в браузере. Она находится по адресу " + address;
    const QString guide = Locations::Guide();
    if (!guide.isEmpty())
        where += "; руководство к программе на этом компьютере: " + guide + " (команда man zorvel3)";
    LogMessage(where + ".", mkWarning);
}

// ---------------------------------------------------------------- engine

void TfrmMain::GoToStep(TStep step)
{
    // The work that was under way when the program ended unwinds without showing more steps.
    if (m_ended)
        return;
    NextStep = step;
    GoNext();
}

void TfrmMain::GoNext()
{
    if (m_ended)
        return;
    // The owner closed the window while a unit had to finish: it has, and nothing more is shown.
    if (m_closeWhenDone) {
        EndProgram();
        return;
    }
    if (NextStep == TStep::End) {
        EndProgram();
        return;
    }
    if (m_steps.find(NextStep) == m_steps.end())
        return;
    ShowFrame(NextStep);
}

std::optional<TStep> TfrmMain::StepOf(const TOrdFrame* frame) const
{
    for (auto made = m_frames.cbegin(); made != m_frames.cend(); ++made)
        if (made.value() == frame)
            return made.key();
    return std::nullopt;
}

void TfrmMain::Report(const TOrdFrame* frame, TOutcome outcome)
{
    if (const std::optional<TStep> step = StepOf(frame))
        NextStep = TRoad::Next(*step, outcome);
}

void TfrmMain::ShowFrame(TStep step)
{
    TOrdFrame* frame = m_frames.value(step);
    if (frame) {
        frame->PrepareStep();
    } else {
        frame = m_steps.at(step)(this);
        frame->hide();
        PlaceFrame(frame);
        m_frames.insert(step, frame);
        frame->PrepareStep();
    }
    ActivateFrame(frame);
}

void TfrmMain::ActivateFrame(TOrdFrame* frame)
{
    if (frame != CurrentFrame) {
        if (CurrentFrame)
            CurrentFrame->hide();
        CurrentFrame = frame;
        // Showing it gives the step the keyboard focus (its first field, else "Далее").
        frame->show();
        update();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The button of the frame current at the end and the cursor are put back however this ends,
    // also when the step that a failure is routed to fails in its own preparation.
    struct Restore {
        TfrmMain* main;
        ~Restore()
        {
            if (main->CurrentFrame)
                main->CurrentFrame->btnNext->setEnabled(true);
            QApplication::restoreOverrideCursor();
        }
    } restore{this};
    // Ends before the button is enabled again: what the user did meanwhile is dropped first.
    const TInputGate::TBusy busy(*m_input);
    repaint();
    StepWait::Events();

    // The step to run is the one shown now: a port notice handled just above may have opened
    // the device search in place of the frame given, and the hidden frame's work must not then
    // choose the next step behind the user's back.
    TOrdFrame* running = CurrentFrame;
    // The failure is routed from the step NextStep holds when it fails, which may be the
    // successor the frame has just reported. The exception ends here; what the user sees is the
    // failing step's own message and then the target step's.
    std::optional<TOutcome> failure;
    // The device this work began with stays alive until the work has unwound: a port removal
    // handled while it lets events run only marks it gone, and the work's next exchange with it
    // fails.
    const TDevice::THold device(TheDevice);
    Work.Renew();
    try {
        running->RunStep();
    } catch (const ECancelled&) {
        // Stopped by a close at a step that does not end on a stop itself: the window closes below.
    } catch (const EExceptionWebService&) {
        failure = TOutcome::ServiceFailed;
    } catch (const EException& e) {
        // A device failure names what failed: the row is the user's only record of it.
        if (!e.Message().isEmpty())
            LogMessage(e.Message(), mkError);
        failure = TOutcome::DeviceFailed;
    } catch (...) {
        failure = TOutcome::DeviceFailed;
    }
    // Work that ended without a failure after its device had gone did not reach the device.
    if (!failure && device.Released())
        failure = TOutcome::DeviceFailed;
    const TStep target = failure ? TRoad::Next(NextStep, *failure) : NextStep;
    if (target != NextStep) {
        running->RestoreNextHandler();
        running->btnNext->setEnabled(true);
        GoToStep(target);
    }

    repaint();
    StepWait::Events();
    WorkEnded();
}

void TfrmMain::WorkEnded()
{
    if (m_closeWhenDone)
        EndProgram();
}

void TfrmMain::EndProgram()
{
    if (m_ended)
        return;
    m_ended = true;
    // Whatever the program waits for now gives up, and the device's port closes at once: the
    // work under way fails at its next exchange and unwinds, and the process ends with it.
    Clock::EndWaits();
    if (TheDevice)
        TDevice::Release(TheDevice);
    emit ProgramEnded();
    QCoreApplication::quit();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!CloseNow()) {
        event->ignore();
        return;
    }
    EndProgram();
    event->accept();
}

bool TfrmMain::CloseNow()
{
    if (m_ended)
        return true;
    if (const char* unit = Work.UncuttableUnit()) {
        // Cut short, the unit would leave the device half written.
        const QString text = QString("Идёт %1. Программа закроется, когда эта работа закончится.").arg(QString::fromUtf8(unit));
        if (!m_closeWhenDone) {
            LogMessage(text, mkWarning);
            auto* box = new QMessageBox(QMessageBox::Information, ApplicationTitle, text, QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
        m_closeWhenDone = true;
        Work.Cancel();
        return false;
    }
    if (const char* work = Work.CuttableWork()) {
        auto* box = new QMessageBox(QMessageBox::Question, ApplicationTitle,
                                    QString("Прервать %1 и закрыть программу?").arg(QString::fromUtf8(work)),
                                    QMessageBox::Yes | QMessageBox::No, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->button(QMessageBox::Yes)->setText("Да");
        box->button(QMessageBox::No)->setText("Нет");
        box->setDefaultButton(QMessageBox::No);
        // The work goes on while the question waits; the answer acts on what is under way then.
        connect(box, &QMessageBox::finished, this, [this](int answer) {
            if (answer != QMessageBox::Yes)
                return;
            if (!Work.CuttableWork() && !Work.UncuttableUnit()) {
                EndProgram();
                return;
            }
            m_closeWhenDone = true;
            Work.Cancel();
        });
        box->open();
        return false;
    }
    return true;
}

QSize TfrmMain::StartSize(const QSize& room)
{
    return kDefaultSize.boundedTo(room).expandedTo(QSize(kDefaultSize.width(), kShortestHeight));
}

void TfrmMain::PlaceOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize decorations = frameGeometry().size() - size();
    resize(StartSize(available.size() - decorations));
    move(available.center() - rect().center());
}

void TfrmMain::PlaceFrame(TOrdFrame* frame) const
{
    frame->setGeometry(kFrameArea.x(), kFrameArea.y() - VerticalFit(height()).Cut,
                       kFrameArea.width() + width() - kDefaultSize.width(), kFrameArea.height());
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    const TVerticalFit fit = VerticalFit(height());
    log->setGeometry(kLogArea.adjusted(0, -fit.Cut, width() - kDefaultSize.width(), fit.LogExtra - fit.Cut));
    for (TOrdFrame* frame : std::as_const(m_frames))
        PlaceFrame(frame);
    QWidget::resizeEvent(event);
}

void TfrmMain::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    // The picture in bands: the stretch column and row widened to the window's size, so that the
    // panel around the frames and the log follows them; a shorter window leaves out the gap
    // under the links, then rows of the log.
    const int extraWidth = width() - kDefaultSize.width();
    const TVerticalFit fit = VerticalFit(height());
    const int w = Background.width(), h = Background.height();
    const int x = kStretchAt.x(), y = kStretchAt.y();
    struct TBand {
        int from, to, at, end;   // source rows or columns [from, to) drawn over [at, end)
    };
    const TBand columns[] = {{0, x, 0, x}, {x, x + 1, x, x + 1 + extraWidth}, {x + 1, w, x + 1 + extraWidth, w + extraWidth}};
    const int below = y - fit.Cut + 1 + fit.LogExtra;
    const TBand rows[] = {{0, kGapTop, 0, kGapTop},
                          {kGapTop + fit.Cut, y, kGapTop, y - fit.Cut},
                          {y, y + 1, y - fit.Cut, below},
                          {y + 1, h, below, below + h - y - 1}};
    for (const TBand& r : rows)
        for (const TBand& c : columns) {
            const QRect target(QPoint(c.at, r.at), QPoint(c.end - 1, r.end - 1));
            if (target.isValid())
                canvas.drawImage(target, Background, QRect(QPoint(c.from, r.from), QPoint(c.to - 1, r.to - 1)));
        }
    // The header's trace and grid would show as flat bands when stretched: they repeat instead,
    // one heartbeat of the trace at a time.
    const int beat = 104, header = 42;
    canvas.save();
    canvas.setClipRect(QRect(x, 0, extraWidth + 1, header));
    for (int left = x; left <= x + extraWidth; left += beat)
        canvas.drawImage(QPoint(left, 0), Background, QRect(x - beat, 0, beat, header));
    canvas.restore();
    if (CurrentFrame)
        CurrentFrame->PaintCaption(canvas);
}

// ---------------------------------------------------------------- event log

void TfrmMain::LogMessage(const QString& text, int kind) { Events.Add(text, kind); }

void TfrmMain::ClearLog() { Events.Clear(); }

void TfrmMain::DeviceLog(QObject*, bool isError, const QString& text)
{
    if (isError)
        LogMessage(text, mkError);
}

// ---------------------------------------------------------------- serial ports

// While the registrator is connected, another port coming or going (a USB-serial adapter, a
// phone) is only logged: it must not cut off the registrator's link in the middle of a card or
// firmware write.
bool TfrmMain::OtherThanTheRegistrator(const QString& port) const
{
    return TheDevice && TheDevice->Connected() && port != TheDevice->PortName();
}

void TfrmMain::PortArrived(const QString& port)
{
    LogMessage("Порт [" + port + "] подключен", mkInfo);
    if (OtherThanTheRegistrator(port))
        return;
    GoToStep(TRoad::Next(NextStep, TOutcome::PortChanged));
    // The search runs at once, as if the user had pressed the button.
    if (CurrentFrame)
        CurrentFrame->PressNext();
}

void TfrmMain::PortRemoved(const QString& port)
{
    LogMessage("Порт [" + port + "] отключен", mkWarning);
    if (OtherThanTheRegistrator(port))
        return;
    const bool registrator = TheDevice && TheDevice->PortName() == port;
    if (TheDevice)
        TDevice::Release(TheDevice, TDevice::TRelease::Lost);
    if (registrator)
        emit RegistratorRemoved();
    // One pulled cable brings the wizard here twice: through the failing step's work, then
    // through this notice. The search step that waits for a search already shows what the
    // notice would show; shown again, it would invite a second, failing search.
    if (CurrentFrame && CurrentFrame == Frame(TStep::DeviceSearch) && CurrentFrame->WaitsInStep())
        return;
    GoToStep(TRoad::Next(NextStep, TOutcome::PortChanged));
}
