#pragma once
// Wizard step 11: sends the file of every open measurement with its comment to the service and
// marks each accepted one as sent in the device.
#include "TimeLeft.h"
#include "uFrame.h"

class QLabel;
class QProgressBar;

class TUploadFrame : public TOrdFrame {
    Q_OBJECT
public:
    // Passes over the measurements still refused before the step gives up on them.
    static constexpr int MaxPasses = 3;

    explicit TUploadFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    // One bar over the bytes of every file of a pass, with the time it still takes beneath.
    QProgressBar* pBar;
    QProgressBar* pChankBar;
    QLabel* lbTimeLeft;

private:
    void ShowMoved();
    TTimeLeft m_left;

    // One pass over the list; returns how many measurements are left in it.
    int SendPass();
};
