#pragma once
// Step 22: this program does not fit the service's interface version. Offers the download of
// the current program and leads to the closing step.
#include "StepCursor.h"
#include "uFrame.h"

class QCheckBox;

class TWSVerFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TWSVerFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    // The handler of "Далее": the download page when cbLoad is ticked, then the closing step.
    void OpenDownload();

    QCheckBox* cbLoad;

private:
    TStepCursor m_cursor;
};
