/*
 * A wizard frame that customises only its run.
 */
#pragma once
#include "uFrame.h"

// The welcome step (0).
class TInitFrame : public TOrdFrame {
    Q_OBJECT
public:
    using TOrdFrame::TOrdFrame;
    // Called at every activation, also when already current.
    void RunStep() override;
};
