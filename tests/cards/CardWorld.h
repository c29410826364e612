#pragma once
// The cards of a test world: the emulator's device cards and the service's cards bound to it,
// laid out from short texts ("number|name" for a device card, "number|login|state" for a
// service card), and the world itself without a window for the classes that do the card work.
#include "SimPort.h"

#include "EventLog.h"
#include "MemoryMap.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "uDevice.h"

#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

// The device holds exactly the given cards, its current card pointing at the fourth slot; the
// service holds the given cards bound to the device and the owner's card of another device.
inline void LayOutCards(RegSim::RegistratorSim& device, ServSim::ServiceSim& service, const QString& serial,
                        const QStringList& deviceCards, const QStringList& serverCards)
{
    device.WithDevice([&](RegSim::Registrator& d) {
        d.WriteU8(RegSim::Map::ALL_USER, 0);
        d.WriteU8(RegSim::Map::CUR_USER, 3);
        for (const QString& card : deviceCards)
            d.AddCard(card.section('|', 0, 0).toInt(), card.section('|', 1));
        return 0;
    });
    QList<ServSim::Card> list = {{1001, "owner", "Смирнов Алексей Петрович", "Z0000000", ServSim::csActive, true}};
    for (const QString& card : serverCards)
        list << ServSim::Card{card.section('|', 0, 0).toInt(), card.section('|', 1, 1), QString(), serial,
                              card.section('|', 2, 2).toInt(), false};
    service.model().SetCards(list);
}

// The device's cards as "number|name" per slot, in order.
inline QStringList StoredCards(RegSim::RegistratorSim& device)
{
    return device.WithDevice([](RegSim::Registrator& d) {
        QStringList cards;
        for (int i = 0; i < d.CardCount(); ++i)
            cards << QString::fromLatin1(d.Card(i).number) + "|" + d.Card(i).name;
        return cards;
    });
}

// The text of the first element of that local name in the last request of the operation.
inline QString SentField(const ServSim::ServiceSim& sim, const QString& operation, const QString& field)
{
    QByteArray body;
    for (const ServSim::Request& request : sim.Requests())
        if (request.operation == operation)
            body = request.body;
    QXmlStreamReader xml(body);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == field)
            return xml.readElementText();
    return QStringLiteral("<not sent>");
}

// The ways a service call fails, as a QtTest data table of one column, "failure".
inline void AddServiceFailureCases()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("SOAP fault") << "fault";
    QTest::newRow("HTTP 500") << "500";
    QTest::newRow("broken connection") << "drop";
}

// The next call of the operation fails in the way the table names.
inline void ScriptFailure(ServSim::ServiceSim& sim, const QString& operation, const QString& failure)
{
    if (failure == "fault")
        sim.ScriptFault(operation);
    else if (failure == "500")
        sim.ScriptHttp500(operation);
    else
        sim.ScriptDrop(operation);
}

// The emulator on a pseudo-terminal, the device open on it, and the owner logged in on the
// local service: what the card classes work on, as the wizard hands it to them.
class TCardWorld {
public:
    TCardWorld(ServSim::ServiceSim& sim, const RegSim::Options& options = {}) : Port(options), Sim(sim)
    {
        Device = std::make_unique<TDevice>(Port.Path);
        Device->RaiseErrors = true;
        Device->Open();
        Serial = Device->SerialNumber();
        Sim.model().Seed(Serial);
        Service = std::make_unique<TServiceWrapper>(Sim.WsdlAddress().toString());
    }

    void LogIn() { QVERIFY(Service->ClientAuth(Serial, "owner", "secret") > 0); }
    void LayOut(const QStringList& deviceCards, const QStringList& serverCards)
    {
        LayOutCards(*Port.Sim, Sim, Serial, deviceCards, serverCards);
    }

    QStringList LogTexts() const
    {
        QStringList texts;
        for (const TEventRow& row : Log.Rows())
            texts << row.Text;
        return texts;
    }

    TSimPort Port;
    ServSim::ServiceSim& Sim;
    std::unique_ptr<TDevice> Device;
    std::unique_ptr<TServiceWrapper> Service;
    TEventLog Log;
    QString Serial;
};
