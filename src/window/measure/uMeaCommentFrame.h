#pragma once
// Wizard step 23: asks, measurement by measurement, how the user felt before it; the comment
// travels with the file to the service.
#include "uFrame.h"

class QCheckBox;
class QPlainTextEdit;

class TMeaCommentFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TMeaCommentFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;
    // btnNext's handler while the step asks.
    void NextComment();

    QPlainTextEdit* memo;
    QCheckBox* cbComment;

private:
    void ShowPrompt();
    // The typed text becomes the current measurement's comment; an empty box leaves it as it is.
    void KeepComment();
    void Finish(const QString& logText);

    int m_total = 0;
    int m_current = 0;
};
