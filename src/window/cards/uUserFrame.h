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
    // Makes the plan in TheDevice's card list on the work thread, then shows it in the grid and
    // sets CardsChanged.
    void RunStep() override;

    // Grid columns.
    enum { colCard, colDevice, colServer, colAction, colId };

    QTreeWidget* grpList;
    QProgressBar* pBar;

private:
    // After the work, on the window's thread; count is 0 when there is neither a card on the
    // device nor an active card on the service.
    void ShowPlan(int count, bool changed, const QVector<TCardPlanRow>& rows);
    void ShowRows(const QVector<TCardPlanRow>& rows);
};
