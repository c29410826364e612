#pragma once
// Step 18: the user's remarks to the makers, sent to the web service; when this run's event log
// holds an error, the whole log goes with them. Leads to the closing step.
#include "uFrame.h"

class QPlainTextEdit;

class TFeedbackFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TFeedbackFrame(TfrmMain* owner);
    void PrepareStep() override;

    // The handler of "Далее" while the message is unsent.
    void btnNextClick();

    QPlainTextEdit* memo;
};
