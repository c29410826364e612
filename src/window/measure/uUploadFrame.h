#pragma once
// Wizard step 11: sends the file of every open measurement with its comment to the service and
// marks each accepted one as sent in the device (TUploadPasses); shows the progress.
#include "uFrame.h"

class QLabel;
class QProgressBar;

class TUploadFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TUploadFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    // One bar over the bytes of every file of a pass, with the time it still takes beneath.
    QProgressBar* pBar;
    QProgressBar* pChankBar;
    QLabel* lbTimeLeft;
};
