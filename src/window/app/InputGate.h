#pragma once
// While the program works on the window's thread, what the user does in the window is dropped.
// A click or a key that came while a step worked (held back by a blocking call, or queued
// behind the work) would otherwise act when the work ends, on a screen the user has not read:
// a press of "Далее" would skip it, keys would land in a box the step is about to empty.
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

class TInputGate : public QObject {
    Q_OBJECT
public:
    // Watches the input of the window and its children; message boxes and other windows that
    // the work opens take their input as usual.
    explicit TInputGate(QWidget* window);

    // The window is busy for as long as one lives; they may nest. When the last one ends, the
    // input that came meanwhile is taken from the queue and dropped before the window listens
    // again.
    class TBusy {
    public:
        explicit TBusy(TInputGate& gate);
        ~TBusy();
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;

    private:
        TInputGate& m_gate;
    };

    bool Busy() const { return m_busy > 0; }

    // A control that takes the owner's input while the window is busy: the stop of long work.
    void Admit(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool InWindow(QObject* watched) const;
    bool ForAdmitted(QObject* watched, QEvent* event) const;

    QWidget* m_window;
    QList<QPointer<QWidget>> m_admitted;
    int m_busy = 0;
};
