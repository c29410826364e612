/*
 * Plans how the cards on the device and on the service are to be reconciled and shows the plan in
 * a grid. PrepareStep locks btnNext and resets the progress bar; RunStep then runs TCardPlan on
 * the work thread, collecting its count, change flag and rows in a shared result. ShowPlan takes
 * that result on the window's thread, stores the flag in the main window's CardsChanged, fills the
 * grid or explains that there are no cards, and unlocks btnNext. CardsChanged is what the later
 * card write goes by.
 */
#include "uUserFrame.h"

#include "CardPlan.h"
#include "Exception.h"
#include "FitColumns.h"
#include "ListRead.h"
#include "ServiceWrap.h"
#include "uMain.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Indexes in the main window's image list.
const int kCancelIcon = 3;
const int kOkIcon = 4;
// Shown for a card that is blocked on the service.
const int kWawIcon = 10;
const int kUserCardIcon = 11;
}

TUserFrame::TUserFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    grpList = new QTreeWidget(this);
    grpList->setGeometry(0, 88, 617, 153);
    grpList->setHeaderLabels({"Карта", "На приборе", "На сервере", "Действие с картой", "ID"});
    // In the order of the column enum, which is also the order of the header labels; the sum of
    // 610 fits the grid's width of 617.
    const int widths[] = {100, 120, 120, 230, 40};
    for (int c = colCard; c <= colId; ++c)
        grpList->setColumnWidth(c, widths[c]);
    grpList->headerItem()->setTextAlignment(colId, Qt::AlignCenter);
    grpList->setRootIsDecorated(false);
    grpList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grpList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grpList->setFocusPolicy(Qt::NoFocus);
    grpList->setIconSize(QSize(16, 16));
    // Stays hidden until ShowPlan has a plan with cards to show.
    grpList->hide();

    pBar = new QProgressBar(this);
    pBar->setGeometry(8, 253, 300, 19);
    pBar->setTextVisible(false);
    pBar->hide();
    Grows(grpList);
    KeepsToBottom(pBar);
}

void TUserFrame::PrepareStep()
{
    LoadCaptionImages("syncListCaption", "list");
    lbExtMessage->hide();
    btnNext->setEnabled(false);
    pBar->hide();
    pBar->setValue(0);
    ShowStepMessage("Производится синхронизация списка карт, привязанных к прибору. Данные карт, которые более не "
                    "привязаны к прибору или блокированы, будут удалены без сохранения.",
                    "Нажмите кнопку \"Далее\"", mkInfo);
}

void TUserFrame::RunStep()
{
    TfrmMain* main = Main();
    if (!IsNextStep())
        return;
    TDevice* const device = main->TheDevice;
    TServiceWrapper* const service = main->TheService.get();
    // A plan needs both sides, so the step ends here before CardsChanged or the grid is touched.
    if (!device || !service)
        throw EException(QString());
    // Reset before the work: if the plan fails, ShowPlan does not set it, and a true left from an
    // earlier pass would make the sync step write cards.
    main->CardsChanged = false;
    grpList->clear();
    // Called from the work thread but run on the window's. At 3 of 10 the bar is visible and shows
    // 3; at 10 of 10 it is hidden and set back to 0 for the next use.
    const auto progress = OnWindow<int, int>([this](int loaded, int total) {
        pBar->setMaximum(total);
        pBar->setValue(loaded);
        pBar->setVisible(loaded < total);
        if (loaded == total)
            pBar->setValue(0);
    });
    struct TResult {
        int Count = 0;
        bool Changed = false;
        QVector<TCardPlanRow> Rows;
    };
    // Shared by both functions below: the work fills it, and the window reads it only after the
    // work is done.
    auto result = std::make_shared<TResult>();
    main->RunWork(
        [device, service, log = &main->Events, work = &main->Work, progress, result] {
            TCardPlan plan(*device, *service, *log);
            plan.OnProgress = progress;
            // Run comes first, as the change flag and the rows describe the plan it makes.
            result->Count = plan.Run();
            result->Changed = plan.CardsChanged();
            result->Rows = plan.Rows();
            // The measurements are not read on this road: the log says what stays on the device.
            if (result->Count == 0)
                TListRead(*device, *work).Skip();
        },
        [this, result] { ShowPlan(result->Count, result->Changed, result->Rows); });
}

void TUserFrame::ShowPlan(int count, bool changed, const QVector<TCardPlanRow>& rows)
{
    Main()->CardsChanged = changed;
    ShowRows(rows);
    FitColumns(grpList, colAction);
    // With no cards the empty grid stays hidden and the message label takes over.
    grpList->setVisible(count != 0);
    if (count != 0) {
        Report(TOutcome::Done);
    } else {
        pBar->hide();
        lbExtMessage->show();
        ShowStepMessage("К прибору не привязано ни одной активной карты пользователя. Привязку можно выполнить через "
                        "Ваш раздел на веб-сайте проекта \"Zorvel\".",
                        "Нажмите кнопку \"Далее\"", mkWarning);
        Report(TOutcome::NoCards);
    }
    // Unlocked for either outcome: having no cards is a warning, not a dead end.
    btnNext->setEnabled(true);
}

void TUserFrame::ShowRows(const QVector<TCardPlanRow>& rows)
{
    TfrmMain* main = Main();
    for (const TCardPlanRow& plan : rows) {
        // Built with the grid as parent, the row is appended to it and owned by it; the clear() in
        // RunStep deletes the rows of an earlier plan.
        auto* row = new QTreeWidgetItem(grpList);
        row->setText(colCard, plan.Name);
        row->setIcon(colCard, main->Icon(kUserCardIcon));
        row->setText(colDevice, plan.DeviceText());
        row->setIcon(colDevice, main->Icon(plan.OnDevice ? kOkIcon : kCancelIcon));
        row->setText(colServer, plan.ServerText());
        // Any state other than active or blocked gets the cancel icon.
        row->setIcon(colServer, main->Icon(plan.State == csActive    ? kOkIcon
                                           : plan.State == csBlocked ? kWawIcon
                                                                     : kCancelIcon));
        row->setText(colAction, plan.ActionText());
        row->setText(colId, QString::number(plan.Number));
        row->setTextAlignment(colId, Qt::AlignCenter);
    }
}
