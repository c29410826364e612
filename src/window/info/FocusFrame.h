#pragma once
// The keyboard focus as one sign on every control that Tab reaches: a dotted frame in the
// control's text colour. Styles differ: Fusion draws a focused "Далее" just like the default
// button it always is, and a label not at all.
class QRect;
class QWidget;

// Draws the frame at the given place inside the widget while the widget has the focus; called
// at the end of its paint event.
void PaintFocusFrame(QWidget* widget, const QRect& frame);
