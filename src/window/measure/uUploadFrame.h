#pragma once
// Wizard step 11: sends the file of every open measurement with its comment to the service and
// marks each accepted one as sent in the device (TUploadPasses), on the work thread; shows the
// progress.
#include "uFrame.h"

#include <optional>

class QLabel;
class QProgressBar;
class TUploadPasses;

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

private:
    // What the upload came to, once the work thread has ended it: the measurements the service
    // still refuses, none after a stop.
    void ShowUpload(const TUploadPasses& passes, std::optional<int> left, int count);
};
