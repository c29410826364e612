#include "InputGate.h"

#include "StepWait.h"

#include <QCoreApplication>
#include <QEvent>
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
    --m_gate.m_busy;
}

bool TInputGate::InWindow(QObject* watched) const
{
    if (auto* shortcut = qobject_cast<QShortcut*>(watched))
        watched = shortcut->parent();
    if (auto* widget = qobject_cast<QWidget*>(watched))
        return widget->window() == m_window;
    if (auto* window = qobject_cast<QWindow*>(watched))
        return window == m_window->windowHandle();
    return false;
}

bool TInputGate::eventFilter(QObject* watched, QEvent* event)
{
    return m_busy > 0 && IsInput(event->type()) && InWindow(watched);
}
