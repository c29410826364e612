#pragma once
// The hourglass a step shows while it works, from PrepareStep into RunStep: pushed once, taken
// away once, and never left behind when the work fails in between.
#include <QApplication>

class TStepCursor {
public:
    TStepCursor() = default;
    TStepCursor(const TStepCursor&) = delete;
    TStepCursor& operator=(const TStepCursor&) = delete;
    ~TStepCursor() { Restore(); }

    void Wait()
    {
        if (!m_shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_shown = true;
    }
    void Restore()
    {
        if (m_shown)
            QApplication::restoreOverrideCursor();
        m_shown = false;
    }

private:
    bool m_shown = false;
};
