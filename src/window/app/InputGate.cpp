/*
 * Swallows user input aimed at one window while a count of live TBusy objects is above zero. The
 * filter sits on the application object, so it sees an event before the receiver does. An event is
 * dropped when three checks agree: it is of an input type, it belongs to the window, and it is not
 * meant for an admitted control.
 */
#include "InputGate.h"

#include "StepWait.h"

#include <QCoreApplication>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

namespace {
bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}
}

TInputGate::TInputGate(QWidget* window) : QObject(window), m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

TInputGate::TBusy::TBusy(TInputGate& gate) : m_gate(gate) { ++m_gate.m_busy; }

TInputGate::TBusy::~TBusy()
{
    // Input that a blocking call held back is delivered by the next round of events: that
    // round still counts as busy.
    if (m_gate.m_busy == 1)
        StepWait::Events();
    // Lowered only after the events have run, or the filter would let them through. With two
    // nested, the inner one takes 2 to 1 and runs no events; the outer one runs them at 1, then
    // reaches 0.
    --m_gate.m_busy;
}

bool TInputGate::InWindow(QObject* watched) const
{
    // A shortcut is not a widget, so its parent decides which window it belongs to.
    if (auto* shortcut = qobject_cast<QShortcut*>(watched))
        watched = shortcut->parent();
    if (auto* widget = qobject_cast<QWidget*>(watched))
        return widget->window() == m_window;
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window == m_window->windowHandle();
    return false;
}

void TInputGate::Admit(QWidget* control) { m_admitted.append(control); }

// Mouse input comes to the window first and then to the control under the pointer, keys to the
// control with the focus.
bool TInputGate::ForAdmitted(QObject* watched, QEvent* event) const
{
    QObject* target = watched;
    if (watched == m_window->windowHandle()) {
        if (const auto* mouse = dynamic_cast<const QMouseEvent*>(event))
            target = m_window->childAt(mouse->position().toPoint());
        else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            target = QApplication::focusWidget();
    }
    // The match is exact: a child inside an admitted control does not count. A deleted control
    // leaves a null QPointer, which is skipped.
    for (const QPointer<QWidget>& control : m_admitted)
        if (control && control->isVisible() && control->isEnabled() && control == target)
            return true;
    return false;
}

bool TInputGate::eventFilter(QObject* watched, QEvent* event)
{
    return m_busy > 0 && IsInput(event->type()) && InWindow(watched) && !ForAdmitted(watched, event);
}
