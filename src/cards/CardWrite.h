#pragma once
// The card write: the device's card list, as the card plan left it, goes into the device's
// memory. The cards not Removed are packed from the first slot on, at most as many as the
// device counts.
#include <QString>
#include <QStringList>

#include <functional>

class TDevice;
class TEventLog;

class TCardWrite {
public:
    // The device must be open and hold a card list. Both outlive the write.
    TCardWrite(TDevice& device, TEventLog& log);

    // Writes the card list. When it is written, logs "Список карт пользователей обновлен."
    // and calls OnWritten; when the device could not take every card, logs the warning
    // "Прибор хранит не более 255 карт. Не записаны карты: ...". A device failure raises
    // EException. The device's own trace handler keeps its errors during the write and is
    // back afterwards, also after a failure.
    void Run();

    // The memory's erase with the card write after it, as the owner is told a close must wait for
    // it: begun, the two must end together.
    static constexpr const char* UncuttableText = "очистка памяти прибора и запись карт пользователей";
    // The names of the cards the device could not take.
    QStringList NotWritten() const;

    // "Запись карты \"NAME\"": what the owner is shown while a card is written.
    static QString CardText(const QString& name);

    // A card is about to be written (every card of the list, Removed ones included, in order).
    std::function<void(const QString& name)> OnCard;
    // Progress of the write, in steps of 256 bytes-worth of the device's traces: done of total
    // (total is 8 per card); first called with 0.
    std::function<void(int done, int total)> OnProgress;
    // The list is written, just after its log row.
    std::function<void()> OnWritten;

private:
    TDevice& m_device;
    TEventLog& m_log;
    int m_card = 0;
    int m_done = 0;
    int m_total = 0;
    int m_traceCountdown = 0;
};
