// The card plan against the registrator emulator over a pseudo-terminal and the local service
// over HTTP: the device's card list it leaves, its rows, CardsChanged, the count, the log rows,
// its progress, and its failures.
#include "CardPlanCases.h"
#include "CardWorld.h"
#include "TestSupport.h"

#include "CardPlan.h"
#include "uUser.h"

namespace {
QStringList RowTexts(const QVector<TCardPlanRow>& rows)
{
    QStringList texts;
    for (const TCardPlanRow& row : rows)
        texts << QStringList{row.Name, row.DeviceText(), row.ServerText(), row.ActionText(), QString::number(row.Number)}
                     .join('|');
    return texts;
}

QString CountText(const QStringList& cards)
{
    return cards.isEmpty() ? QString("Список пуст.") : "Список прочитан. Всего карт: " + QString::number(cards.size());
}
}

class TestCardPlan : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!sim.Start().isEmpty());
    }

    void plan_data() { AddCardPlanCases(); }
    void plan()
    {
        QFETCH(QStringList, device);
        QFETCH(QStringList, server);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, plan);
        QFETCH(bool, changed);
        QFETCH(int, count);
        TCardWorld world(sim);
        world.LayOut(device, server);
        world.LogIn();
        const int exchangesBefore = world.Port.Sim->Exchanges().size();

        // Made twice over the same device (the owner came back to the step): the same plan.
        for (int run = 1; run <= 2; ++run) {
            world.Log.Clear();
            TCardPlan cardPlan(*world.Device, *world.Service, world.Log);
            QList<QPair<int, int>> progress;
            cardPlan.OnProgress = [&progress](int loaded, int total) { progress << qMakePair(loaded, total); };
            QCOMPARE(cardPlan.Run(), count);
            QCOMPARE(RowTexts(cardPlan.Rows()), rows);
            QCOMPARE(PlanOf(*world.Device->Cards()), plan);
            QCOMPARE(cardPlan.CardsChanged(), changed);
            QCOMPARE(world.LogTexts(), QStringList({"Чтение списка карт с сервера....", CountText(server),
                                                    "Чтение списка карт с прибора....", CountText(device)}));
            for (const TEventRow& row : world.Log.Rows())
                QCOMPARE(row.Kind, int(mkInfo));

            QList<QPair<int, int>> expected;
            for (int loaded = 0; loaded <= device.size() && !device.isEmpty(); ++loaded)
                expected << qMakePair(loaded, int(device.size()));
            QCOMPARE(progress, expected);
        }
        // Nothing but reads went to the device.
        const QList<RegSim::Exchange> exchanges = world.Port.Sim->Exchanges();
        for (int i = exchangesBefore; i < exchanges.size(); ++i)
            QVERIFY2(quint8(exchanges[i].command[0]) == 0x80 || quint8(exchanges[i].command[0]) == 0x81,
                     exchanges[i].command.toHex().constData());
        QCOMPARE(StoredCards(*world.Port.Sim).size(), device.size());
    }

    void addedCardIsReadyToWrite()
    {
        TCardWorld world(sim);
        world.LayOut({}, {"17|Зоя Ёлкина|21"});
        world.LogIn();
        TCardPlan plan(*world.Device, *world.Service, world.Log);
        QCOMPARE(plan.Run(), 1);
        TUserList& cards = *world.Device->Cards();
        QCOMPARE(cards.Held(), 1);
        const TUser& card = *cards.Items(0);
        QVERIFY(card.IsNew);
        QVERIFY(!card.Removed);
        QCOMPARE(card.Number(), 17);
        QCOMPARE(card.Name(), QString("Зоя Ёлкина"));
        // Both name pictures drawn: their headers and some lit pixels.
        QCOMPARE(card.Data().left(4), QByteArray("\x00\x02\x80\x04", 4));
        QCOMPARE(card.Data().mid(TUser::SmallPictureOffset, 4), QByteArray("\x00\x06\x80\x02", 4));
        QVERIFY(card.Data().mid(4, 1020).count('\0') < 1020);
    }

    // A failure ends the plan with its exception; a plan of an earlier run does not survive it.
    void failures_data()
    {
        QTest::addColumn<bool>("serviceFails");
        QTest::newRow("the service's card list fails") << true;
        QTest::newRow("the device stops answering among its cards") << false;
    }
    void failures()
    {
        QFETCH(bool, serviceFails);
        RegSim::Options options;
        if (!serviceFails)
            options.noAnswerFromCommand = 3;   // the serial number and ALL_USER are read, then silence
        TCardWorld world(sim, options);
        world.LayOut({"11|Анна", "12|Борис"}, {"16|Елена|21"});
        world.LogIn();
        if (serviceFails)
            sim.ScriptFault("UserList");
        TCardPlan plan(*world.Device, *world.Service, world.Log);
        bool webFailure = false;
        bool deviceFailure = false;
        try {
            plan.Run();
        } catch (const EExceptionWebService&) {
            webFailure = true;
        } catch (const EException&) {
            deviceFailure = true;
        }
        sim.ClearScript();
        QCOMPARE(webFailure, serviceFails);
        QCOMPARE(deviceFailure, !serviceFails);
        QVERIFY(!plan.CardsChanged());
        // The handler the plan hung on the card list is gone with it.
        QVERIFY(!world.Device->Cards()->OnCardLoaded);
    }
};

QTEST_MAIN(TestCardPlan)
#include "tst_CardPlan.moc"
