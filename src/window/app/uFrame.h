#pragma once
// The common face of every wizard step: a picture for the kind of message, a main and an extra
// message, and the Next button.
#include "MessageKind.h"
#include "road/Outcome.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <functional>

class QLabel;
class QPainter;
class QPushButton;
class TfrmMain;

class TOrdFrame : public QFrame {
    Q_OBJECT
public:
    // The engine calls PrepareStep right after constructing a frame.
    explicit TOrdFrame(TfrmMain* owner);

    virtual void ShowStepMessage(const QString& main, const QString& ext, int kind);
    virtual void RunStep();
    virtual void PrepareStep();
    // The step's caption at its place, and its picture scaled into the room given (none when empty).
    void PaintCaption(QPainter& canvas, const QPoint& captionAt, const QRect& pictureArea) const;

    void LoadCaptionImages(const QString& captionName, const QString& pictureName);

    // btnNext's click handler: a step's own while it needs the user inside the step, else GoNext.
    void SetNextHandler(std::function<void()> handler);
    void RestoreNextHandler();
    // True while btnNext has a handler of the step's own: the step waits for the user inside it.
    bool WaitsInStep() const { return m_waitsInStep; }
    // Presses btnNext from the program: runs whatever handler it has at this moment.
    void PressNext();

    TfrmMain* Main() const { return m_main; }
    // The handler, for the work thread to call: it runs on the window's thread, with copies of
    // the arguments.
    template <class... Args, class Handler>
    std::function<void(Args...)> OnWindow(Handler handler)
    {
        return [this, handler = std::move(handler)](Args... args) {
            QMetaObject::invokeMethod(this, [handler, args...] { handler(args...); });
        };
    }
    // What the step's work came to; the road chooses the step that btnNext opens.
    void Report(TOutcome outcome);
    // True while NextStep is still this frame's own step: its work has reported nothing since the
    // step was shown, also not in a showing nested in that work. False for a frame on no step.
    bool IsNextStep() const;

    QLabel* lbMainMessage;
    QLabel* imgInfo;
    QLabel* imgError;
    QLabel* imgWarn;
    QLabel* lbExtMessage;
    QPushButton* btnNext;
    // "Прервать": shown while work the owner may stop is under way (the read-out, the upload).
    QPushButton* btnStop;
    void ShowStop(bool shown);

    // A larger window gives a frame more room, a smaller one takes some away; the buttons keep to
    // the bottom right corner, and other widgets stay where they are unless named here.
    // A list or a text box that takes the room (or gives way).
    void Grows(QWidget* widget);
    // A widget in the row of the buttons: it keeps its distance from the bottom.
    void KeepsToBottom(QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The keyboard focus into the frame, unless it is there already.
    void TakeFocus();

private:
    QSize m_laidOut{617, 280};   // the size the widgets' places are reckoned for
    QList<QWidget*> m_growing;
    QList<QWidget*> m_bottomRow;
    TfrmMain* m_main;
    std::function<void()> m_nextHandler;
    bool m_waitsInStep = false;
    QImage CaptionPicture;
    QImage StepPicture;
};
