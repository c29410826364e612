#pragma once
// Step 14: the device clock from a network time server, without the user. The servers are asked
// one after another; the first time received goes into the device. Then the step decides whether
// the update step is due and moves on by itself when the clock was set. The servers and the
// device are asked on the work thread.
#include "uFrame.h"

class TSetTimeFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TSetTimeFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    // The device clock was written during this run of the step.
    bool TimeSet = false;

private:
    // After the work, on the window's thread: the outcome, and on at once when the clock was set.
    void ShowClock(bool set, bool updateDue);
};
