#include "uMain.h"

#include "BlockingCall.h"
#include "Dispatch.h"
#include "LinkLabel.h"
#include "OpenAddress.h"
#include "PortWatcher.h"
#include "Resources.h"
#include "ServiceWrap.h"
#include "Settings.h"
#include "uAbout.h"
#include "uDevice.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTreeWidget>

namespace {

// The window's size as first shown, and where the step frames and the log sit in it; a larger
// window gives its extra width to the frames and the log and its extra height to the log.
const QSize kDefaultSize(796, 595);
const QRect kFrameArea(148, 140, 617, 280);
const QRect kLogArea(148, 424, 617, 147);
// Room for the frames and a few rows of the log: at 150 % a 1366 x 768 screen holds the window.
const int kShortestHeight = 470;
// Where the background picture is stretched: a column inside the white areas, a row inside the log.
const QPoint kStretchAt(700, 500);

const char* const kKindTexts[] = {"Инфо", "Предупреждение", "Ошибка"};

const char* const kIconNames[] = {"INFOICON", "ERRORICON", "STOPICON", "CANCELICON",
                                  "OKICON", "REMOVEICON", "ADDICON", "HEARTICON",
                                  "PROCICON", "TRANSICON", "WAWICON", "USERCARDICON"};

// The user's short date and long time, as the system's regional settings give them now.
QString LocalDateTimeText()
{
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // Qt's long time format names the time zone; the log shows the clock time only.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(now.date(), QLocale::ShortFormat) + " " + locale.toString(now.time(), timeFormat.trimmed());
}

QString PerUserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Zorvel3/data/";
}

}

TfrmMain::TfrmMain(const TStepTable& steps, TPortWatcher* watcher) : m_steps(steps)
{
    setWindowTitle(ApplicationTitle);
    // The same heart as the menu entry's icon, for the title bar and the task bar.
    setWindowIcon(Resources::Icon("HEARTICON"));
    resize(kDefaultSize);
    setMinimumSize(kDefaultSize.width(), kShortestHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);   // the background picture covers the whole client area
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);

    Label2 = new TLinkLabel("Помощь", this);
    Label2->move(528, 98);
    connect(Label2, &TLinkLabel::clicked, this, [] { Dispatch([] { OpenAddress(Settings::HelpAddress()); }); });
    Label4 = new TLinkLabel("О Программе", this);
    Label4->move(592, 98);
    connect(Label4, &TLinkLabel::clicked, this, [this] { Dispatch([this] { (new TfrmAbout(this))->show(); }); });

    log = new QTreeWidget(this);
    log->setGeometry(148, 424, 617, 147);
    log->setHeaderLabels({"Тип сообщения", "Действие", "Время"});
    // Wide enough for "Предупреждение" beside its icon in the bundled fonts.
    log->setColumnWidth(0, 135);
    log->setColumnWidth(1, 265);
    log->setColumnWidth(2, 150);
    // A wider log gives its room to the messages, not to the time.
    log->header()->setStretchLastSection(false);
    log->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    log->setRootIsDecorated(false);
    log->setSelectionBehavior(QAbstractItemView::SelectRows);
    log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    log->setFrameShape(QFrame::NoFrame);
    log->setFocusPolicy(Qt::NoFocus);
    log->setIconSize(QSize(16, 16));
    log->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Support asks for the log's words; the owner copies the rows rather than retype them.
    auto* copy = new QAction("Копировать", log);
    copy->setEnabled(false);
    connect(copy, &QAction::triggered, this, &TfrmMain::CopySelectedLogRows);
    connect(log, &QTreeWidget::itemSelectionChanged, copy, [this, copy] { copy->setEnabled(!log->selectedItems().isEmpty()); });
    log->addAction(copy);
    log->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Creation as the window's own: background, image list, no process objects yet, data folder,
    // then the welcome step, current before the window is first shown.
    Background = Resources::Picture("bgr");
    for (const char* name : kIconNames)
        imgList.append(Resources::Icon(name));
    DataFolder = PerUserDataFolder();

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
                if (self)
                    Dispatch([&] { (self->*handler)(port); });
            });
        };
    };
    connect(watcher, &TPortWatcher::Arrived, this, notice(&TfrmMain::PortArrived), Qt::QueuedConnection);
    connect(watcher, &TPortWatcher::Removed, this, notice(&TfrmMain::PortRemoved), Qt::QueuedConnection);

    GoToStep(0);
}

TfrmMain::~TfrmMain() { FreeProcessObjects(); }

void TfrmMain::FreeProcessObjects()
{
    if (TheDevice)
        TDevice::Release(TheDevice);
    TServiceWrapper::Release(TheService);
}

// ---------------------------------------------------------------- engine

void TfrmMain::GoToStep(int n)
{
    if (n >= 0)
        NextStep = n;
    if (NextStep == 21) {
        EndProgram();
        return;
    }
    if (m_steps.find(NextStep) == m_steps.end())
        return;
    ShowFrame(NextStep);
}

void TfrmMain::GoNext() { GoToStep(-1); }

void TfrmMain::ShowFrame(int step)
{
    TOrdFrame* frame = m_frames.value(step);
    if (frame) {
        frame->PrepareStep();
    } else {
        frame = m_steps.at(step)(this);
        frame->hide();
        frame->resize(width() - (kDefaultSize.width() - kFrameArea.width()), frame->height());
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
    repaint();
    QCoreApplication::processEvents();

    // The step to run is the one shown now: a port notice handled just above may have opened
    // the device search in place of the frame given, and the hidden frame's work must not then
    // choose the next step behind the user's back.
    TOrdFrame* running = CurrentFrame;
    // The failure is routed by the step number the frame holds when it fails, which may be the
    // successor it has just chosen. The exception ends here; what the user sees is the failing
    // step's own message and then the target step's.
    int target = -1;
    try {
        running->RunStep();
    } catch (const EExceptionWebService&) {
        if (NextStep != 3 && NextStep != 20)
            target = 3;
    } catch (...) {
        if (NextStep != 1 && NextStep != 20)
            target = 1;
    }
    if (target >= 0) {
        running->RestoreNextHandler();
        running->btnNext->setEnabled(true);
        GoToStep(target);
    }

    repaint();
    QCoreApplication::processEvents();
}

void TfrmMain::EndProgram()
{
    if (m_ended)
        return;
    m_ended = true;
    emit ProgramEnded();
    QCoreApplication::quit();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    EndProgram();
    event->accept();
}

void TfrmMain::PlaceOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize decorations = frameGeometry().size() - size();
    resize(kDefaultSize.boundedTo(available.size() - decorations).expandedTo(minimumSize()));
    move(available.center() - rect().center());
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    const QSize extra = size() - kDefaultSize;
    log->setGeometry(kLogArea.adjusted(0, 0, extra.width(), extra.height()));
    for (TOrdFrame* frame : std::as_const(m_frames))
        frame->resize(kFrameArea.width() + extra.width(), kFrameArea.height());
    QWidget::resizeEvent(event);
}

void TfrmMain::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    // The picture in nine pieces: the corners as drawn, the stretch column and row widened to
    // the window's size, so that the panel around the frames and the log follows them.
    // A window shorter than the default drops rows at the stretch row instead.
    const QSize extra = size() - kDefaultSize;
    const int w = Background.width(), h = Background.height();
    const int x = kStretchAt.x(), y = kStretchAt.y();
    const int xs[] = {0, x, x + 1, w};
    const int ys[] = {0, y, y + 1, h};
    const int tx[] = {0, x, x + 1 + extra.width(), w + extra.width()};
    const int ty[] = {0, y, y + 1 + extra.height(), h + extra.height()};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const QRect target(QPoint(tx[i], ty[j]), QPoint(tx[i + 1] - 1, ty[j + 1] - 1));
            if (target.isValid())
                canvas.drawImage(target, Background, QRect(QPoint(xs[i], ys[j]), QPoint(xs[i + 1] - 1, ys[j + 1] - 1)));
        }
    // The header's trace and grid would show as flat bands when stretched: they repeat instead,
    // one heartbeat of the trace at a time.
    const int beat = 104, header = 42;
    canvas.save();
    canvas.setClipRect(QRect(x, 0, extra.width() + 1, header));
    for (int left = x; left <= x + extra.width(); left += beat)
        canvas.drawImage(QPoint(left, 0), Background, QRect(x - beat, 0, beat, header));
    canvas.restore();
    if (CurrentFrame)
        CurrentFrame->PaintCaption(canvas);
}

// ---------------------------------------------------------------- event log

void TfrmMain::LogMessage(const QString& text, int kind)
{
    // The newest row stays in view, so an error is seen when it happens; an owner who has
    // scrolled up to read an earlier row is left where they are.
    const QScrollBar* bar = log->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    auto* row = new QTreeWidgetItem(log);
    row->setText(0, QString::fromUtf8(kKindTexts[qBound(0, kind, 2)]));
    row->setIcon(0, Icon(kind));
    row->setText(1, text);
    row->setToolTip(1, text);   // long messages are cut at the column's edge
    row->setText(2, LocalDateTimeText());
    LogFile.Write(row->text(2), row->text(0), text);
    if (following)
        log->scrollToBottom();
}

void TfrmMain::CopySelectedLogRows()
{
    QStringList lines;
    for (int i = 0; i < log->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = log->topLevelItem(i);
        if (row->isSelected())
            lines << row->text(0) + '\t' + row->text(1) + '\t' + row->text(2);
    }
    QApplication::clipboard()->setText(lines.join('\n') + '\n');
}

void TfrmMain::ClearLog() { log->clear(); }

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
    GoToStep(1);
    // The search runs at once, as if the user had pressed the button.
    if (CurrentFrame)
        CurrentFrame->PressNext();
}

void TfrmMain::PortRemoved(const QString& port)
{
    LogMessage("Порт [" + port + "] отключен", mkWarning);
    if (OtherThanTheRegistrator(port))
        return;
    if (TheDevice)
        TDevice::Release(TheDevice);
    GoToStep(1);
}
