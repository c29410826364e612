/*
 * Draws a dotted one-pixel frame inside a widget that has the focus.
 */
#include "FocusFrame.h"

#include <QPainter>
#include <QWidget>

void PaintFocusFrame(QWidget* widget, const QRect& frame)
{
    if (!widget->hasFocus())
        return;
    QPainter painter(widget);
    painter.setPen(QPen(widget->palette().color(widget->foregroundRole()), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more each way, so a width of 100 is passed as
    // 99.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}
