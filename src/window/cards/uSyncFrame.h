#pragma once
// Wizard step 13: clears the device's measurement memory and the measurement files once every
// measurement has reached the service, and writes the reconciled card list into the device.
#include "uFrame.h"

class QProgressBar;
class TDevice;

class TSyncFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TSyncFrame(TfrmMain* owner);

    void PrepareStep() override;
    void RunStep() override;

    QProgressBar* pBar;

private:
    // Clears the memory and the files when nothing unsent or unread is in the device; else
    // says why both are kept.
    void ClearMeasurements(TDevice* device);
    void WriteCards(TDevice* device);
};
