#pragma once
// Wizard step 24: shows every measurement with its verdict, then keeps only the open ones for
// the comment and upload steps.
#include "uFrame.h"

class TGroupListView;

class TMeaReportFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TMeaReportFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    // The columns of grpList; colSignal holds the picture of the measurement's two channels.
    enum { colStart, colDuration, colVerdict, colSignal };
    TGroupListView* grpList;
};
