/*
 * Turns a QLabel into a link that mouse and keyboard can follow. Both ways end in the clicked
 * signal, and entering or leaving with the mouse only swaps the text colour through the palette.
 */
#include "LinkLabel.h"

#include "FocusFrame.h"

#include <QKeyEvent>
#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent, bool bold, QColor normal, QColor hover)
    : QLabel(text, parent), m_normal(normal), m_hover(hover)
{
    QFont f = font();
    f.setBold(bold);
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    // From the keyboard only: a click on the link must not take the focus from the step's field.
    setFocusPolicy(Qt::TabFocus);
    SetColour(m_normal);
    adjustSize();
}

void TLinkLabel::SetColour(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void TLinkLabel::enterEvent(QEnterEvent* event)
{
    SetColour(m_hover);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    SetColour(m_normal);
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the link and released outside does not follow it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit clicked();
        // The key stops here; passed on, it could also act on the parent window.
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void TLinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // Drawn after the label, so that the text and background do not cover the frame.
    PaintFocusFrame(this, rect());
}
