#pragma once
// Wizard step 13: clears the device's measurement memory and the measurement files once every
// measurement has reached the service, and writes the reconciled card list into the device, on the work thread.
#include "uFrame.h"

class QProgressBar;

class TSyncFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TSyncFrame(TfrmMain* owner);

    void PrepareStep() override;
    void RunStep() override;

    QProgressBar* pBar;
};
