#include "CardWrite.h"

#include "EventLog.h"
#include "uDevice.h"
#include "uUser.h"

namespace {
// The device traces every exchange; 256 of them are one step of the progress.
const int kTracesPerStep = 256;
const int kStepsPerCard = 2048 / 256;
}

TCardWrite::TCardWrite(TDevice& device, TEventLog& log) : m_device(device), m_log(log) {}

QString TCardWrite::CardText(const QString& name)
{
    return "Запись карты \"" + name + "\"";
}

QStringList TCardWrite::NotWritten() const
{
    return m_device.Cards() ? m_device.Cards()->NotWritten() : QStringList();
}

void TCardWrite::Run()
{
    TUserList& cards = *m_device.Cards();
    // With no card held, the count is the device's own: the write then clears what it had.
    m_total = cards.Count() * kStepsPerCard;
    m_card = 0;
    m_done = 0;
    m_traceCountdown = kTracesPerStep;
    if (OnProgress)
        OnProgress(0, m_total);

    // The handlers live for this write only; the device's own trace handler (errors into the
    // event log) comes back afterwards, also when the write fails.
    const auto ownTrace = m_device.OnTrace;
    struct Unhook {
        TDevice& device;
        std::function<void(QObject*, bool, const QString&)> trace;
        ~Unhook()
        {
            device.TraceEnabled = false;
            device.OnTrace = trace;
            device.OnCardsWritten = nullptr;
            if (device.Cards())
                device.Cards()->OnCardWriting = nullptr;
        }
    } unhook{m_device, ownTrace};

    cards.OnCardWriting = [this, &cards](TUserList*) {
        if (OnCard)
            OnCard(cards.Items(m_card)->Name());
        ++m_card;
    };
    m_device.OnTrace = [this, ownTrace](QObject* sender, bool isError, const QString& text) {
        if (isError && ownTrace)
            ownTrace(sender, isError, text);
        if (m_traceCountdown == 0) {
            ++m_done;
            if (OnProgress)
                OnProgress(m_done, m_total);
            m_traceCountdown = kTracesPerStep;
        }
        --m_traceCountdown;
    };
    m_device.OnCardsWritten = [this](TDevice*) {
        m_log.Add(QStringLiteral("Список карт пользователей обновлен."), mkInfo);
        if (OnWritten)
            OnWritten();
    };
    m_device.TraceEnabled = true;
    m_device.WriteCards();
    if (!cards.NotWritten().isEmpty())
        m_log.Add(QString("Прибор хранит не более %1 карт. Не записаны карты: %2.")
                      .arg(TUserList::MaxCards)
                      .arg(cards.NotWritten().join(", ")),
                  mkWarning);
}
