#pragma once
#include "uFrame.h"

// The closing step (20): its button ends the program.
class TGoodbyeFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TGoodbyeFrame(TfrmMain* owner);
    void RunStep() override;
};
