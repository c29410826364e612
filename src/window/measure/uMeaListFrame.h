#pragma once
// Wizard step 9: reads the headers of every stored measurement (TListRead) and lists them by card.
#include "uFrame.h"

class QProgressBar;
class TGroupListView;

class TMeaListFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TMeaListFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    TGroupListView* grpList;
    QProgressBar* pBar;
};
