#pragma once
// The card plan: the cards bound to the device on the service set against the device's own
// cards. The plan is made in the device's card list (a card to go is marked Removed, a card to
// come is added with its pictures drawn); nothing is written to the device here, the card write
// does that later.
#include <QString>
#include <QVector>

#include <functional>

class TDevice;
class TEventLog;
class TServiceWrapper;

// A card's state on the service.
enum TCardState { csActive = 21, csBlocked = 22, csDeleted = 23 };

// One row of the plan, in the order the owner sees them: the device's cards as read, then the
// cards the service adds.
struct TCardPlanRow {
    int Number = 0;
    // The service's spelling once the service knows the card, else the device's.
    QString Name;
    // The card has a place in the device's card list (read from it, or matched to one there).
    bool OnDevice = false;
    // The card's state on the service, csDeleted for a device card the service does not know;
    // a state other than active or blocked shows as deleted.
    int State = csDeleted;

    QString DeviceText() const;   // "АКТИВНА" or "НЕТ"
    QString ServerText() const;   // "АКТИВНА", "БЛОКИРОВАНА" or "УДАЛЕНА"
    // "карта обслуживается", "добавляется новая карта", "карта временно удаляется" or
    // "карта удаляется".
    QString ActionText() const;
};

class TCardPlan {
public:
    // The device must be open and the owner logged in on the service. All three outlive the plan.
    TCardPlan(TDevice& device, TServiceWrapper& service, TEventLog& log);

    // Reads the service's cards, then the device's, logs what was read ("Чтение списка карт с
    // сервера....", the count, the same for the device) and makes the plan in a new card list
    // of the device. Returns 0 when there is neither a card on the device nor an active card
    // on the service (there is nothing to show or write); otherwise, when the cards changed,
    // the service's and the device's counts together, else the number of active service cards.
    // A service failure raises EExceptionWebService, a device failure EException (also a port
    // removed meanwhile); the plan is then incomplete and CardsChanged false.
    int Run();

    // Whether the device's card list has to be written back: a card removed, added, or stored
    // under another name than the service's.
    bool CardsChanged() const { return m_changed; }
    const QVector<TCardPlanRow>& Rows() const { return m_rows; }

    // A device card was read: loaded of total (first called with 0 before the first read, when
    // the device holds any).
    std::function<void(int loaded, int total)> OnProgress;

private:
    void CardLoaded();
    void Match();
    // The service's word on a card the device's list holds.
    void ShowServerCard(int number, const QString& name, int state);

    TDevice& m_device;
    TServiceWrapper& m_service;
    TEventLog& m_log;
    QVector<TCardPlanRow> m_rows;
    bool m_changed = false;
    int m_total = 0;
};
