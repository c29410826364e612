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

    // Restores the cursor when the scope ends, however it ends.
    class TRestoreAtExit {
    public:
        explicit TRestoreAtExit(TStepCursor& cursor) : m_cursor(cursor) {}
        ~TRestoreAtExit() { m_cursor.Restore(); }
        TRestoreAtExit(const TRestoreAtExit&) = delete;
        TRestoreAtExit& operator=(const TRestoreAtExit&) = delete;

    private:
        TStepCursor& m_cursor;
    };

private:
    bool m_shown = false;
};
