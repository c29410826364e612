#include "CardPlan.h"

#include "CardTexts.h"
#include "EventLog.h"
#include "ServiceWrap.h"
#include "uDevice.h"
#include "uUser.h"

#include <vector>

namespace {
const QString kActive = QStringLiteral("АКТИВНА");

// A server card's name differs from a device card's when the device would store it
// differently: the device keeps at most 16 code-page bytes, so a longer or non-Latin name is
// compared as it would be stored, not as the service spells it.
bool StoredNameDiffers(TDevice& device, const QString& serverName, const TUser& card)
{
    return TUser(&device, serverName, card.Number(), 0).Name() != card.Name();
}
}

QString TCardPlanRow::DeviceText() const
{
    return OnDevice ? kActive : QStringLiteral("НЕТ");
}

QString TCardPlanRow::ServerText() const
{
    switch (State) {
    case csActive:
        return kActive;
    case csBlocked:
        return QStringLiteral("БЛОКИРОВАНА");
    default:
        return QStringLiteral("УДАЛЕНА");
    }
}

QString TCardPlanRow::ActionText() const
{
    switch (State) {
    case csActive:
        return OnDevice ? QStringLiteral("карта обслуживается") : QStringLiteral("добавляется новая карта");
    case csBlocked:
        return QStringLiteral("карта временно удаляется");
    default:
        return QStringLiteral("карта удаляется");
    }
}

TCardPlan::TCardPlan(TDevice& device, TServiceWrapper& service, TEventLog& log)
    : m_device(device), m_service(service), m_log(log)
{
}

int TCardPlan::Run()
{
    m_changed = false;
    m_rows.clear();
    TUserList& cards = m_device.ResetCards();

    m_log.Add(kReadingServerCards, mkInfo);
    const int S = m_service.UserList(m_device.SerialNumber());
    m_log.Add(CardCountText(S), mkInfo);

    m_log.Add(kReadingDeviceCards, mkInfo);
    const int D = cards.Count();
    m_log.Add(CardCountText(D), mkInfo);
    if (S + D == 0)
        return 0;

    if (D > 0) {
        m_total = D;
        if (OnProgress)
            OnProgress(0, D);
        cards.OnCardLoaded = [this](TUserList*) { CardLoaded(); };
        struct Unhook {
            TUserList& cards;
            ~Unhook() { cards.OnCardLoaded = nullptr; }
        } unhook{cards};
        m_device.LoadCards();
    }

    Match();
    int active = 0;
    for (const TUserCard& server : m_service.ServerCards())
        if (server.State == csActive)
            ++active;
    return m_changed ? S + D : active;
}

void TCardPlan::CardLoaded()
{
    TUserList& cards = *m_device.Cards();
    TUser& card = *cards.Items(cards.Held() - 1);
    // Until the service says otherwise, a device card goes.
    card.Removed = true;
    m_rows.append({card.Number(), card.Name(), false, csDeleted});
    if (OnProgress)
        OnProgress(int(m_rows.size()), m_total);
}

void TCardPlan::Match()
{
    TUserList& cards = *m_device.Cards();
    // Which device cards a server card took; a second card of the same number is never taken.
    std::vector<bool> matched(size_t(cards.Held()), false);
    for (const TUserCard& server : m_service.ServerCards()) {
        const int number = server.ID;
        const int state = server.State;
        const QString name = server.Login.trimmed();
        const int b = cards.IndexOfNumber(number);
        if (b >= 0) {
            TUser& card = *cards.Items(b);
            card.Removed = state != csActive;
            if (b < int(matched.size()))
                matched[size_t(b)] = true;
            if (state != csActive || StoredNameDiffers(m_device, name, card))
                m_changed = true;
            ShowServerCard(number, name, state);
        } else if (state == csActive) {
            m_rows.append({number, name, false, csActive});
            cards.AddCard(name, number);
            m_changed = true;
        }
    }
    for (bool taken : matched)
        if (!taken)
            m_changed = true;
}

void TCardPlan::ShowServerCard(int number, const QString& name, int state)
{
    // The first row of the number shows it: a second device card of the same number stays as read.
    for (TCardPlanRow& row : m_rows) {
        if (row.Number != number)
            continue;
        row.Name = name;
        row.OnDevice = true;
        row.State = state;
        return;
    }
}
