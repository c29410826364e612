#include "uUserFrame.h"

#include "CardTexts.h"
#include "Exception.h"
#include "FitColumns.h"
#include "ServiceWrap.h"
#include "uDevice.h"
#include "uMain.h"
#include "uUser.h"
#include "StepWait.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <vector>

namespace {
const int kCardStep = 7;
const int kMeasurementListStep = 9;
const int kClockStep = 14;

// Indexes in the main window's image list.
const int kCancelIcon = 3;
const int kOkIcon = 4;
const int kWawIcon = 10;
const int kUserCardIcon = 11;

const QString kActive = QStringLiteral("АКТИВНА");
const QString kNo = QStringLiteral("НЕТ");
const QString kAdded = QStringLiteral("добавляется новая карта");
const int kNumberRole = Qt::UserRole;

// A server card's name differs from a device card's when the device would store it
// differently: the device keeps at most 16 code-page bytes, so a longer or non-Latin name is
// compared as it would be stored, not as the service spells it.
bool StoredNameDiffers(TDevice* device, const QString& serverName, const TUser& card)
{
    return TUser(device, serverName, card.Number(), 0).Name() != card.Name();
}
}

TUserFrame::TUserFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    grpList = new QTreeWidget(this);
    grpList->setGeometry(0, 88, 617, 153);
    grpList->setHeaderLabels({"Карта", "На приборе", "На сервере", "Действие с картой", "ID"});
    const int widths[] = {100, 120, 120, 230, 40};
    for (int c = colCard; c <= colId; ++c)
        grpList->setColumnWidth(c, widths[c]);
    grpList->headerItem()->setTextAlignment(colId, Qt::AlignCenter);
    grpList->setRootIsDecorated(false);
    grpList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grpList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grpList->setFocusPolicy(Qt::NoFocus);
    grpList->setIconSize(QSize(16, 16));
    grpList->hide();

    pBar = new QProgressBar(this);
    pBar->setGeometry(8, 253, 300, 19);
    pBar->setTextVisible(false);
    pBar->hide();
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
    if (main->NextStep != kCardStep)
        return;
    const int n = ReconcileCards();
    FitColumns(grpList, colAction);
    grpList->setVisible(n != 0);
    if (n != 0) {
        main->NextStep = kMeasurementListStep;
    } else {
        pBar->hide();
        grpList->hide();
        lbExtMessage->show();
        ShowStepMessage("К прибору не привязано ни одной активной карты пользователя. Привязку можно выполнить через "
                        "Ваш раздел на веб-сайте проекта \"Zorvel\".",
                        "Нажмите кнопку \"Далее\"", mkWarning);
        main->NextStep = kClockStep;
    }
    btnNext->setEnabled(true);
}

int TUserFrame::ReconcileCards()
{
    TfrmMain* main = Main();
    TDevice* const device = main->TheDevice;
    if (!device || !main->TheService)
        throw EException(QString());
    // The window's events run below; a port removal then fails the device's next exchange
    // instead of freeing it under this step.
    TDevice::TOperation operation(device);

    main->CardsChanged = false;
    grpList->clear();
    TUserList& cards = device->ResetCards();

    main->LogMessage(kReadingServerCards, mkInfo);
    const int S = main->TheService->UserList(device->SerialNumber());
    main->LogMessage(CardCountText(S), mkInfo);
    const QVector<TUserCard> serverCards = main->TheService->ServerCards();

    main->LogMessage(kReadingDeviceCards, mkInfo);
    const int D = cards.Count();
    main->LogMessage(CardCountText(D), mkInfo);
    if (S + D == 0)
        return 0;

    if (D > 0) {
        pBar->setMaximum(D);
        pBar->setValue(0);
        pBar->show();
        cards.OnCardLoaded = [this, device](TUserList*) { CardLoaded(device); };
        device->OnCardsLoaded = [this](TDevice*) {
            pBar->hide();
            pBar->setValue(0);
        };
        struct Unhook {
            TDevice* device;
            ~Unhook()
            {
                device->Cards()->OnCardLoaded = nullptr;
                device->OnCardsLoaded = nullptr;
            }
        } unhook{device};
        // A card is a 2 KB read, a sixth of a second on the line: the window keeps its events.
        const TDevice::TIdle idle(device, StepWait::Events);
        device->LoadCards();
    }
    StepWait::Events();

    // Which device cards a server card took; a second card of the same number is never taken.
    std::vector<bool> matched(size_t(cards.Held()), false);
    int active = 0;
    for (const TUserCard& server : serverCards) {
        const int number = server.ID;
        const int state = server.State;
        const QString name = server.Login.trimmed();
        if (state == csActive)
            ++active;
        const int b = cards.IndexOfNumber(number);
        QTreeWidgetItem* row = nullptr;
        if (b >= 0) {
            row = RowOf(number);
            TUser& card = *cards.Items(b);
            card.Removed = state != csActive;
            if (b < int(matched.size()))
                matched[size_t(b)] = true;
            if (state != csActive || StoredNameDiffers(device, name, card))
                main->CardsChanged = true;
        } else if (state == csActive) {
            row = new QTreeWidgetItem(grpList);
            cards.AddCard(name, number);
            main->CardsChanged = true;
        }
        if (row)
            ShowCardRow(row, number, name, b, state);
        StepWait::Events();
    }
    for (bool taken : matched)
        if (!taken)
            main->CardsChanged = true;

    return main->CardsChanged ? S + D : active;
}

void TUserFrame::CardLoaded(TDevice* device)
{
    TUserList& cards = *device->Cards();
    TUser& card = *cards.Items(cards.Held() - 1);
    card.Removed = true;
    ShowCardRow(new QTreeWidgetItem(grpList), card.Number(), card.Name(), -1, csDeleted);
    pBar->setValue(pBar->value() + 1);
    StepWait::Events();
}

QTreeWidgetItem* TUserFrame::RowOf(int number) const
{
    for (int i = 0; i < grpList->topLevelItemCount(); ++i)
        if (grpList->topLevelItem(i)->data(colCard, kNumberRole).toInt() == number)
            return grpList->topLevelItem(i);
    return nullptr;
}

void TUserFrame::ShowCardRow(QTreeWidgetItem* row, int number, const QString& name, int deviceIndex, int state)
{
    TfrmMain* main = Main();
    row->setData(colCard, kNumberRole, number);
    row->setText(colCard, name);
    row->setIcon(colCard, main->Icon(kUserCardIcon));
    if (row->text(colAction).isEmpty()) {
        row->setText(colDevice, kNo);
        row->setIcon(colDevice, main->Icon(kCancelIcon));
        row->setText(colServer, kActive);
        row->setText(colAction, kAdded);
        row->setText(colId, QString::number(number));
        row->setTextAlignment(colId, Qt::AlignCenter);
    }
    const bool onDevice = deviceIndex >= 0;
    row->setText(colDevice, onDevice ? kActive : kNo);
    row->setIcon(colDevice, main->Icon(onDevice ? kOkIcon : kCancelIcon));
    switch (state) {
    case csActive:
        row->setText(colServer, kActive);
        row->setText(colAction, row->icon(colServer).isNull() ? kAdded : QStringLiteral("карта обслуживается"));
        row->setIcon(colServer, main->Icon(kOkIcon));
        break;
    case csBlocked:
        row->setText(colServer, "БЛОКИРОВАНА");
        row->setText(colAction, "карта временно удаляется");
        row->setIcon(colServer, main->Icon(kWawIcon));
        break;
    case csDeleted:
        row->setText(colServer, "УДАЛЕНА");
        row->setText(colAction, "карта удаляется");
        row->setIcon(colServer, main->Icon(kCancelIcon));
        break;
    default:
        break;
    }
}
