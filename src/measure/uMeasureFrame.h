#pragma once
// Wizard step 10: reads every open measurement out of the registrator into a FLAC file in the
// data folder and records the outcome in its header.
#include "uFrame.h"

class QProgressBar;

class TMeasureFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TMeasureFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    QProgressBar* pBar;

private:
    int m_count = 0;
};
