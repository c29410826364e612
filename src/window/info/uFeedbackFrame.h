#pragma once
// Step 18: the user's remarks to the makers, sent to the web service; when this run's event log
// holds an error, the whole log goes with them. Leads to the closing step.
#include "uFrame.h"

class QLabel;
class QPlainTextEdit;
class TLinkLabel;

class TFeedbackFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TFeedbackFrame(TfrmMain* owner);
    void PrepareStep() override;

    // The handler of "Далее" while the message is unsent: the message goes from the work thread.
    void btnNextClick();
    // Opens a window that shows, read-only, the event log as it would go with the message now.
    QPlainTextEdit* ShowLog();

    QPlainTextEdit* memo;
    // Shown while the message is unsent and the log goes with it: says so, and offers the log.
    QLabel* lbLogNote;
    TLinkLabel* lnkShowLog;

private:
    // After the sending, on the window's thread; result as the service's UploadFeedback gave it.
    void ShowSent(int result);
    void ShowLogNote();
    void HideLogNote();
};
