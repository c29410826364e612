#pragma once
// Wizard step 9: reads the headers of every stored measurement (TListRead) and lists them by card.
// The headers are read on the work thread; each row is shown as it comes.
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

private:
    // After the work, on the window's thread: what was found, and the outcome.
    void ShowList(qint32 stored, bool complete);
};
