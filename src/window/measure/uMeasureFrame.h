#pragma once
// Wizard step 10: reads every open measurement out of the registrator into a FLAC file in the
// data folder and records the outcome in its header (TMeasureRead), on the work thread; shows the progress.
#include "uFrame.h"

class QLabel;
class TMeasureRead;
class QProgressBar;

class TMeasureFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TMeasureFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    // One bar over every block of the read-out, with the time it still takes beneath it.
    QProgressBar* pBar;
    QLabel* lbTimeLeft;

private:
    // What the read-out came to, once the work thread has ended it.
    void ShowReadOut(const TMeasureRead& read, bool stopped);

    int m_count = 0;
};
