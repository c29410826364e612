#include "uFrame.h"

#include "Dispatch.h"
#include "FocusFrame.h"
#include "Resources.h"
#include "uMain.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>

namespace {

// "Далее" is the default button of every step: the focus on it must show on its own.
class TNextButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPushButton::paintEvent(event);
        PaintFocusFrame(this, rect().adjusted(4, 4, -4, -4));
    }
};

QLabel* MessagePicture(QWidget* parent, const QString& name)
{
    auto* picture = new QLabel(parent);
    picture->setGeometry(8, 0, 64, 64);
    picture->setPixmap(QPixmap::fromImage(Resources::Picture(name)));
    picture->setAttribute(Qt::WA_TranslucentBackground);
    picture->hide();
    return picture;
}

QLabel* MessageLabel(QWidget* parent, int left, int top, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->move(left, top);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QFont PixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Sets the text of a wrapping label and makes it as tall as the text needs at the given width.
void SetWrappedText(QLabel* label, const QString& text, int width)
{
    label->setText(text);
    label->resize(width, qMax(label->heightForWidth(width), 1));
}

}

TOrdFrame::TOrdFrame(TfrmMain* owner) : QFrame(owner), m_main(owner)
{
    setGeometry(148, 140, 617, 280);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    lbMainMessage = MessageLabel(this, 87, 1, PixelFont("Arial", 17, true), QColor(96, 96, 96));
    imgInfo = MessagePicture(this, "info");
    imgError = MessagePicture(this, "error");
    imgWarn = MessagePicture(this, "warning");
    lbExtMessage = MessageLabel(this, 88, 152, PixelFont("MS Sans Serif", 13, false), Qt::black);

    btnNext = new TNextButton(QStringLiteral("Далее"), this);
    btnNext->setGeometry(518, 251, 91, 25);
    btnNext->setDefault(true);
    connect(btnNext, &QPushButton::clicked, this, [this] {
        // A copy: the handler may hand the button over to another handler while it runs.
        const std::function<void()> handler = m_nextHandler;
        if (!handler)
            return;
        Dispatch(handler);
        m_main->WorkEnded();
    });
    // Enter presses the default button, as in a dialog.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            if (btnNext->isVisible() && btnNext->isEnabled())
                btnNext->click();
        });
    }
    btnStop = new QPushButton(QStringLiteral("Прервать"), this);
    btnStop->setGeometry(418, 251, 91, 25);
    btnStop->hide();
    connect(btnStop, &QPushButton::clicked, this, [this] {
        btnStop->setEnabled(false);
        m_main->Work.Cancel();
    });
    // Enter reaches the shortcut above only while the keyboard focus is inside the frame; a
    // working step disables the button and the focus drops out of the frame with it.
    btnNext->installEventFilter(this);
    RestoreNextHandler();
}

bool TOrdFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == btnNext && event->type() == QEvent::EnabledChange && btnNext->isEnabled())
        TakeFocus();
    // Quick clicks meant for one page (the owner's impatience, a bouncing mouse button) would
    // each press the "Далее" of the page that the one before it opened, past pages never read:
    // a press that comes within a double click's time of the one taken is part of that click.
    if (watched == btnNext && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        && !m_main->TakeNextPress(static_cast<const QMouseEvent*>(event)->timestamp()))
        return true;
    return QFrame::eventFilter(watched, event);
}

void TOrdFrame::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    TakeFocus();
}

void TOrdFrame::TakeFocus()
{
    if (!isVisible() || isAncestorOf(window()->focusWidget()))
        return;
    // The step's fields in the order they were made, then "Далее"; the focus goes to the first
    // field the step shows (a login, a comment), else to "Далее".
    QWidget* first = nullptr;
    QWidget* last = nullptr;
    for (QWidget* w = nextInFocusChain(); w != this && isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w == btnNext || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        last = w;
        if (!first && w->isVisibleTo(this) && w->isEnabled())
            first = w;
    }
    if (last)
        setTabOrder(last, btnNext);
    (first ? first : btnNext)->setFocus(Qt::TabFocusReason);
}

void TOrdFrame::resizeEvent(QResizeEvent* event)
{
    // "Далее" keeps its place at the bottom right corner, where it is from step to step.
    const QSize change = size() - m_laidOut;
    for (QPushButton* button : {btnNext, btnStop})
        button->move(button->pos() + QPoint(change.width(), change.height()));
    for (QWidget* widget : std::as_const(m_bottomRow))
        widget->move(widget->x(), widget->y() + change.height());
    for (QWidget* widget : std::as_const(m_growing))
        widget->resize(widget->size() + change);
    m_laidOut = size();
    QFrame::resizeEvent(event);
}

void TOrdFrame::Grows(QWidget* widget) { m_growing.append(widget); }

void TOrdFrame::KeepsToBottom(QWidget* widget) { m_bottomRow.append(widget); }

void TOrdFrame::ShowStepMessage(const QString& main, const QString& ext, int kind)
{
    if (kind >= mkInfo && kind <= mkError) {
        imgInfo->setVisible(kind == mkInfo);
        imgWarn->setVisible(kind == mkWarning);
        imgError->setVisible(kind == mkError);
    }
    SetWrappedText(lbMainMessage, main, 470);
    SetWrappedText(lbExtMessage, ext, 470);
    repaint();
}

void TOrdFrame::ShowStop(bool shown)
{
    btnStop->setEnabled(true);
    btnStop->setVisible(shown);
    if (shown)
        btnStop->setFocus(Qt::OtherFocusReason);
}

void TOrdFrame::RunStep() {}

void TOrdFrame::PrepareStep() {}

void TOrdFrame::PaintCaption(QPainter& canvas, const QPoint& captionAt, const QRect& pictureArea) const
{
    canvas.drawImage(captionAt, CaptionPicture);
    if (!pictureArea.isEmpty())
        canvas.drawImage(QRect(pictureArea.topLeft(), StepPicture.size().scaled(pictureArea.size(), Qt::KeepAspectRatio)),
                         StepPicture);
}

void TOrdFrame::LoadCaptionImages(const QString& captionName, const QString& pictureName)
{
    CaptionPicture = Resources::Picture(captionName);
    StepPicture = Resources::Picture(pictureName);
    m_main->update();
}

void TOrdFrame::SetNextHandler(std::function<void()> handler)
{
    m_nextHandler = std::move(handler);
    m_waitsInStep = true;
}

void TOrdFrame::RestoreNextHandler()
{
    m_nextHandler = [main = m_main] { main->GoNext(); };
    m_waitsInStep = false;
}

void TOrdFrame::Report(TOutcome outcome) { m_main->Report(this, outcome); }

bool TOrdFrame::IsNextStep() const { return m_main->StepOf(this) == m_main->NextStep; }

void TOrdFrame::PressNext()
{
    // As the toolkit's programmatic click: the handler runs even while the button is disabled
    // (a working step keeps it disabled), and its exceptions go to the caller.
    const std::function<void()> handler = m_nextHandler;
    if (handler)
        handler();
}
