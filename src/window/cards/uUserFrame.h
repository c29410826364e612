#pragma once
// Wizard step 7: reconciles the device's cards with the cards bound to the device on the
// service and shows the plan; nothing is written to the device here (step 13 does that).
#include "uFrame.h"

class QProgressBar;
class QTreeWidget;
struct TCardPlanRow;

class TUserFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TUserFrame(TfrmMain* owner);

    void PrepareStep() override;
    void RunStep() override;
    // Makes the plan in TheDevice's card list, the grid and CardsChanged; 0 when there is
    // neither a card on the device nor an active card on the service.
    int ReconcileCards();

    // Grid columns.
    enum { colCard, colDevice, colServer, colAction, colId };

    QTreeWidget* grpList;
    QProgressBar* pBar;

private:
    void ShowRows(const QVector<TCardPlanRow>& rows);
};
