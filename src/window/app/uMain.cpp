#include "uMain.h"

#include "Clock.h"
#include "Dispatch.h"
#include "Exception.h"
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

#include <QApplication>
#include <QMessageBox>
#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleHints>
#include <QThread>
#include <algorithm>
#include <iterator>

namespace {

// The window's size as first shown, and where the step frames, the log, the links and the step's
// pictures sit in it at that size.
const QSize kDefaultSize(796, 595);
const QRect kFrameArea(148, 140, 617, 280);
const QRect kLogArea(148, 424, 617, 147);
const QPoint kHelpAt(528, 98), kAboutAt(592, 98);
const QPoint kCaptionAt(164, 46);
const QRect kStepPictureArea(0, 60, 136, 180);
// A larger window gives its extra width to the frames and the log, and its extra height half to
// the frames (whose lists grow) and half to the log: these rows and this column are repeated.
const int kFrameStretchRow = 380, kLogStretchRow = 500, kStretchColumn = 700;

// The log's header and a row: a log that keeps less is hidden, for a sliver would read as a fault.
const int kShortestLog = 32;

// Rows of the default layout that a shorter window leaves out, in the order they go: the gap
// under the links, log rows down to its header and one row, the header's title band, the space
// between the step's caption and the links, the frames' room above their buttons (their lists
// give way), the margin under the log, and last the log itself. At its shortest the window, its
// title bar and the desktop's panel fit a 1366 x 768 screen at 200 %.
struct TCut {
    int At, Size;
};
const TCut kRowCuts[] = {{112, 20},
                         {kLogArea.y() + kShortestLog, kLogArea.height() - kShortestLog},
                         {0, 42},
                         {84, 12},
                         {368, 16},
                         {kLogArea.bottom() + 1, 18},
                         {kFrameArea.bottom() + 1, kLogArea.y() - kFrameArea.bottom() - 1 + kShortestLog}};
// A narrower window leaves out the left column's art, down to its border beside the panel; the
// step's picture shrinks into what is left.
const TCut kColumnCuts[] = {{4, 140}};
const int kSmallestPicture = 32;
// The room kept for the title bar and the borders while the window manager has not framed the
// window yet: a title bar of 37 pixels as a common desktop draws it at 200 %, and thin borders.
const QSize kFrameAllowance(8, 40);

// How one axis of the default layout maps onto the window's: the bands left out, or the rows (or
// columns) repeated to fill a larger window.
class TAxisFit {
public:
    TAxisFit(int defaultLength, int length, const TCut* cuts, int cutCount, QList<int> stretches)
        : m_default(defaultLength)
    {
        int extra = length - defaultLength;
        for (int i = 0; i < cutCount && extra < 0; ++i) {
            const int size = qMin(cuts[i].Size, -extra);
            m_edits.append({cuts[i].At, size, 0});
            extra += size;
        }
        // The extra is shared out evenly; the last stretch takes what the division leaves.
        for (int i = 0; extra > 0 && i < stretches.size(); ++i) {
            const int share = i + 1 == stretches.size() ? extra : extra / int(stretches.size() - i);
            m_edits.append({stretches[i], 0, share});
            extra -= share;
        }
        std::sort(m_edits.begin(), m_edits.end(), [](const TEdit& a, const TEdit& b) { return a.At < b.At; });
    }
    // Where a place of the default layout is in the window; a place left out goes where its
    // band began.
    int operator()(int at) const
    {
        int mapped = at;
        for (const TEdit& e : m_edits)
            mapped += -qBound(0, at - e.At, e.Removed) + (at > e.At ? e.Repeated : 0);
        return mapped;
    }
    // The length this axis lost to cuts.
    int Cut() const
    {
        int cut = 0;
        for (const TEdit& e : m_edits)
            cut += e.Removed;
        return cut;
    }
    // The source ranges [From, To) of the default layout and the window's ranges [At, End) they
    // are drawn over.
    struct TBand {
        int From, To, At, End;
    };
    QList<TBand> Bands() const
    {
        QList<TBand> bands;
        int from = 0;
        for (const TEdit& e : m_edits) {
            bands.append({from, e.At, (*this)(from), (*this)(e.At)});
            if (e.Removed) {
                from = e.At + e.Removed;
            } else {
                bands.append({e.At, e.At + 1, (*this)(e.At), (*this)(e.At) + 1 + e.Repeated});
                from = e.At + 1;
            }
        }
        bands.append({from, m_default, (*this)(from), (*this)(m_default)});
        return bands;
    }

private:
    struct TEdit {
        int At, Removed, Repeated;
    };
    int m_default;
    QList<TEdit> m_edits;
};

TAxisFit Rows(int height)
{
    return TAxisFit(kDefaultSize.height(), height, kRowCuts, int(std::size(kRowCuts)), {kFrameStretchRow, kLogStretchRow});
}
TAxisFit Columns(int width)
{
    return TAxisFit(kDefaultSize.width(), width, kColumnCuts, int(std::size(kColumnCuts)), {kStretchColumn});
}

// A rectangle of the default layout as it is in a window of this size.
QRect Fit(const QRect& area, const TAxisFit& columns, const TAxisFit& rows)
{
    return QRect(QPoint(columns(area.left()), rows(area.top())), QPoint(columns(area.right() + 1) - 1, rows(area.bottom() + 1) - 1));
}
QPoint Fit(const QPoint& at, const TAxisFit& columns, const TAxisFit& rows) { return {columns(at.x()), rows(at.y())}; }

const char* const kIconNames[] = {"INFOICON", "ERRORICON", "STOPICON", "CANCELICON",
                                  "OKICON", "REMOVEICON", "ADDICON", "HEARTICON",
                                  "PROCICON", "TRANSICON", "WAWICON", "USERCARDICON"};

}

TfrmMain::TfrmMain(const TStepTable& steps, TPortWatcher* watcher) : m_steps(steps)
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
    Label2->move(kHelpAt);
    connect(Label2, &TLinkLabel::clicked, this, [this] { Dispatch([this] { OpenHelp(); }); });
    Label4 = new TLinkLabel("О Программе", this);
    Label4->move(kAboutAt);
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
    log->setGeometry(kLogArea);
    // Every row is in the file as it comes, whoever wrote it.
    Events.OnAdded = [this](const TEventRow& row) { LogFile.Write(row.Time, TEventLog::KindText(row.Kind), row.Text); };
    Work.OnCuttable = [this](bool underWay) {
        QMetaObject::invokeMethod(this, [this, underWay] {
            if (CurrentFrame)
                CurrentFrame->ShowStop(underWay);
        });
    };

    if (!watcher) {
        auto* system = new TUdevPortWatcher(this);
        system->Start();
        watcher = system;
    }
    // Notices come through the event queue, as window messages do.
    const auto notice = [this](void (TfrmMain::*handler)(const QString&)) {
        return [this, handler](const QString& port) { Dispatch([&] { (this->*handler)(port); }); };
    };
    connect(watcher, &TPortWatcher::Arrived, this, notice(&TfrmMain::PortArrived), Qt::QueuedConnection);
    connect(watcher, &TPortWatcher::Removed, this, notice(&TfrmMain::PortRemoved), Qt::QueuedConnection);

    GoToStep(TStep::Start);
}

TfrmMain::~TfrmMain()
{
    // The work under way stops at its next safe point, or its waits end, before the device and
    // the service it uses go.
    Work.Cancel();
    m_worker.Stop();
    FreeProcessObjects();
}

void TfrmMain::FreeProcessObjects()
{
    if (TheDevice)
        TDevice::Release(TheDevice);
    TheService.reset();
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
    // The road goes on from a step once its work has ended.
    if (m_ended || m_worker.Busy())
        return;
    // The end of the road, or a close that waited for a unit to finish: nothing more is shown.
    if (NextStep == TStep::End || m_closeWhenDone) {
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
    TOrdFrame* running = CurrentFrame;
    std::exception_ptr failure;
    // The window's events do not run under a step's own run: only the step itself can let its
    // device go meanwhile (the search does, to open another).
    TDevice* const device = TheDevice;
    Work.Renew();
    m_runningStep = true;
    try {
        running->RunStep();
    } catch (...) {
        failure = std::current_exception();
    }
    m_runningStep = false;
    const bool released = device && TheDevice != device;
    // The step's work goes on on the work thread, and the window takes the owner's input
    // meanwhile ("Прервать", a close); what follows the work comes when it has ended.
    if (m_worker.Busy()) {
        // A step shown from inside this one (its PressNext) may own the work: this showing has
        // ended, and its cursor goes now; the one left is that work's, put back when it ends.
        if (running != CurrentFrame)
            QApplication::restoreOverrideCursor();
        QApplication::changeOverrideCursor(Qt::BusyCursor);
        return;
    }
    StepEnded(running, failure, released);
}

void TfrmMain::RunWork(std::function<void()> work, std::function<void()> then)
{
    // Handed over by a step's button rather than by its showing, the work has no cursor of the
    // engine's yet; StepEnded takes either away.
    if (!m_runningStep) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        Work.Renew();
    }
    const bool fromButton = !m_runningStep;
    TOrdFrame* running = CurrentFrame;
    TDevice* device = TheDevice;
    QThread* window = thread();
    if (device)
        device->MoveToThread(m_worker.Thread());
    m_worker.Run(
        [work = std::move(work), device, window] {
            const TDevice::TGoesBack back(device, window);
            work();
        },
        [this, running, fromButton, then = std::move(then)](std::exception_ptr failure) {
            // A button's work fails as the button's handler would: in the error box, the wizard
            // staying where it is.
            const bool failed = failure != nullptr;
            if (failed && fromButton) {
                Dispatch([failure] { std::rethrow_exception(failure); });
                failure = nullptr;
            }
            bool released = false;
            if (!m_removedDuringWork.isEmpty() && TheDevice) {
                TDevice::Release(TheDevice, TDevice::TRelease::Lost);
                released = true;
                emit RegistratorRemoved();
            }
            if (!failed && !released) {
                try {
                    then();
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            StepEnded(running, failure, released);
            if (!m_removedDuringWork.isEmpty()) {
                m_removedDuringWork.clear();
                ShowRemoval();
            }
            emit WorkFinished();
        });
}

void TfrmMain::StepEnded(TOrdFrame* running, std::exception_ptr failure, bool deviceReleased)
{
    // The button of the frame current at the end and the cursor are put back however this ends,
    // also when the step that a failure is routed to fails in its own preparation. A step that
    // the work's end moved on to may have handed work over itself: its button waits for that.
    struct Restore {
        TfrmMain* main;
        ~Restore()
        {
            if (main->CurrentFrame && !main->m_worker.Busy())
                main->CurrentFrame->btnNext->setEnabled(true);
            QApplication::restoreOverrideCursor();
        }
    } restore{this};
    // The failure is routed from the step NextStep holds when it fails, which may be the
    // successor the frame has just reported. The exception ends here; what the user sees is the
    // failing step's own message and then the target step's.
    std::optional<TOutcome> outcome;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ECancelled&) {
            // Stopped by a close at a step that does not end on a stop itself: the window closes below.
        } catch (const EExceptionWebService&) {
            outcome = TOutcome::ServiceFailed;
        } catch (const EException& e) {
            // A device failure names what failed: the row is the user's only record of it.
            if (!e.Message().isEmpty())
                LogMessage(e.Message(), mkError);
            outcome = TOutcome::DeviceFailed;
        } catch (...) {
            outcome = TOutcome::DeviceFailed;
        }
    }
    // Work that ended without a failure after its device had gone did not reach the device.
    if (!outcome && deviceReleased)
        outcome = TOutcome::DeviceFailed;
    const TStep target = outcome ? TRoad::Next(NextStep, *outcome) : NextStep;
    if (target != NextStep) {
        running->RestoreNextHandler();
        running->btnNext->setEnabled(true);
        GoToStep(target);
    }

    WorkEnded();
}

bool TfrmMain::TakeNextPress(quint64 timestamp)
{
    const quint64 interval = quint64(qMax(0, QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    if (m_lastNextPress && timestamp >= *m_lastNextPress && timestamp - *m_lastNextPress < interval)
        return false;
    m_lastNextPress = timestamp;
    return true;
}

void TfrmMain::WorkEnded()
{
    // A close asked during the work of a step that the one ending has led to waits for that work.
    if (m_closeWhenDone && !m_worker.Busy())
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
    // Work on the work thread ends at its next exchange with the device, or as its wait ends,
    // before the device goes.
    if (m_worker.Busy()) {
        Work.Cancel();
        if (TheDevice)
            TheDevice->PortGone();
        m_worker.Stop();
        // What the work logged as it unwound joins the log and its file before the program ends.
        QCoreApplication::sendPostedEvents(&Events, QEvent::MetaCall);
    }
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
    const QSize smallest = kDefaultSize - QSize(Columns(0).Cut(), Rows(0).Cut());
    return kDefaultSize.boundedTo(room).expandedTo(smallest);
}

void TfrmMain::PlaceOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Placed before it is first shown, the window has no title bar yet to measure.
    const QSize framed = frameGeometry().size() - size();
    const QSize decorations = framed.isEmpty() ? kFrameAllowance : framed;
    resize(StartSize(available.size() - decorations));
    // A window's place is that of its frame.
    const QSize outer = size() + decorations;
    move(available.x() + (available.width() - outer.width()) / 2, available.y() + (available.height() - outer.height()) / 2);
}

void TfrmMain::PlaceFrame(TOrdFrame* frame) const
{
    frame->setGeometry(Fit(kFrameArea, Columns(width()), Rows(height())));
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    const TAxisFit columns = Columns(width()), rows = Rows(height());
    log->setGeometry(Fit(kLogArea, columns, rows));
    log->setVisible(log->height() >= kShortestLog);
    Label2->move(Fit(kHelpAt, columns, rows));
    Label4->move(Fit(kAboutAt, columns, rows));
    for (TOrdFrame* frame : std::as_const(m_frames))
        PlaceFrame(frame);
    QWidget::resizeEvent(event);
}

void TfrmMain::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    // The picture in bands: the bands a smaller window leaves out are left out of the picture as
    // well, and the stretch rows and column are widened, so that the panel around the frames and
    // the log follows them.
    const TAxisFit columns = Columns(width()), rows = Rows(height());
    for (const TAxisFit::TBand& r : rows.Bands())
        for (const TAxisFit::TBand& c : columns.Bands()) {
            const QRect target(QPoint(c.At, r.At), QPoint(c.End - 1, r.End - 1));
            if (target.isValid() && c.To > c.From && r.To > r.From)
                canvas.drawImage(target, Background, QRect(QPoint(c.From, r.From), QPoint(c.To - 1, r.To - 1)));
        }
    // The header's trace and grid would show as flat bands when stretched: they repeat instead,
    // one heartbeat of the trace at a time, from where the header's title band now starts.
    const int beat = 104, header = 42;
    const int x = columns(kStretchColumn), extraWidth = columns(kStretchColumn + 1) - x - 1;
    const int top = rows(header) - header;
    canvas.save();
    canvas.setClipRect(QRect(x, 0, extraWidth + 1, top + header));
    for (int left = x; extraWidth > 0 && left <= x + extraWidth; left += beat)
        canvas.drawImage(QPoint(left, top), Background, QRect(kStretchColumn - beat, 0, beat, header));
    canvas.restore();
    if (CurrentFrame) {
        // The step's picture shrinks into a narrowed left column, and is left out where it would
        // be too small to make out.
        const QRect pictureArea = Fit(kStepPictureArea, columns, rows);
        CurrentFrame->PaintCaption(canvas, Fit(kCaptionAt, columns, rows),
                                   pictureArea.width() >= kSmallestPicture ? pictureArea : QRect());
    }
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
    // The work thread has the registrator: a port that comes meanwhile is another one.
    if (OtherThanTheRegistrator(port) || m_worker.Busy())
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
    // The work thread may have the device: its next exchange fails, and the rest follows the
    // work, which the wizard does not leave before it has ended.
    if (m_worker.Busy()) {
        if (TheDevice)
            TheDevice->PortGone();
        m_removedDuringWork = port;
        return;
    }
    const bool registrator = TheDevice && TheDevice->PortName() == port;
    if (TheDevice)
        TDevice::Release(TheDevice, TDevice::TRelease::Lost);
    if (registrator)
        emit RegistratorRemoved();
    ShowRemoval();
}

void TfrmMain::ShowRemoval()
{
    // One pulled cable brings the wizard here twice: through the failing step's work, then
    // through this notice. The search step that waits for a search already shows what the
    // notice would show; shown again, it would invite a second, failing search.
    if (CurrentFrame && CurrentFrame == Frame(TStep::DeviceSearch) && CurrentFrame->WaitsInStep())
        return;
    GoToStep(TRoad::Next(NextStep, TOutcome::PortChanged));
}
