// The card write against the registrator emulator over a pseudo-terminal, after the card plan
// made with the local service over HTTP: what reaches the device's memory, what the owner is
// told meanwhile, the warning for cards the device cannot take, and the device's own handlers
// afterwards.
#include "CardWorld.h"
#include "TestSupport.h"

#include "CardPlan.h"
#include "CardWrite.h"
#include "uUser.h"

namespace {
// The plan of the card step, made in the device's card list.
void MakePlan(TCardWorld& world)
{
    TCardPlan plan(*world.Device, *world.Service, world.Log);
    QVERIFY(plan.Run() > 0);
}

QByteArray Record(TCardWorld& world, int slot)
{
    return world.Port.Sim->WithDevice([slot](RegSim::Registrator& d) { return d.Card(slot).record; });
}

int ReadU8(TCardWorld& world, quint32 address)
{
    return world.Port.Sim->WithDevice([address](RegSim::Registrator& d) { return int(d.ReadU8(address)); });
}
}

class TestCardWrite : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!sim.Start().isEmpty());
    }

    void write_data()
    {
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<QStringList>("written");   // "number|name" per card slot, in order
        QTest::addColumn<QStringList>("announced");  // the cards named in turn while written
        QTest::newRow("the same list written again")
            << QStringList{"11|Анна", "12|Борис"} << QStringList{"11|Анна|21", "12|Борис|21"}
            << QStringList{"11|Анна", "12|Борис"} << QStringList{"Анна", "Борис"};
        QTest::newRow("all removed") << QStringList{"11|Анна", "12|Борис"} << QStringList{"12|Борис|23"}
                                     << QStringList{} << QStringList{"Анна", "Борис"};
        QTest::newRow("two device cards, the second removed, one added")
            << QStringList{"11|Анна", "12|Борис"} << QStringList{"11|Анна|21", "12|Борис|22", "16|Елена Ёлкина|21"}
            << QStringList{"11|Анна", "16|Елена Ёлкина"} << QStringList{"Анна", "Борис", "Елена Ёлкина"};
    }
    void write()
    {
        QFETCH(QStringList, device);
        QFETCH(QStringList, server);
        QFETCH(QStringList, written);
        QFETCH(QStringList, announced);
        TCardWorld world(sim);
        world.LayOut(device, server);
        const QByteArray firstRecord = Record(world, 0);
        world.LogIn();
        MakePlan(world);
        world.Log.Clear();
        int ownTraces = 0;
        world.Device->OnTrace = [&ownTraces](QObject*, bool, const QString&) { ++ownTraces; };

        TCardWrite write(*world.Device, world.Log);
        QStringList named;
        QList<QPair<int, int>> progress;
        QStringList loggedWhenWritten;
        // An error traced during the write still reaches the device's own handler; the write's
        // plain traces do not.
        write.OnCard = [&named, &world](const QString& name) {
            named << name;
            if (named.size() == 1)
                world.Device->OnTrace(world.Device.get(), true, "error");
        };
        write.OnProgress = [&progress](int done, int total) { progress << qMakePair(done, total); };
        write.OnWritten = [&] { loggedWhenWritten = world.LogTexts(); };
        write.Run();

        QCOMPARE(named, announced);
        QCOMPARE(StoredCards(*world.Port.Sim), written);
        QCOMPARE(ReadU8(world, RegSim::Map::ALL_USER), written.size());
        QCOMPARE(ReadU8(world, RegSim::Map::CUR_USER), 0);
        if (!written.isEmpty())
            QCOMPARE(Record(world, 0), firstRecord);   // a kept card goes back byte for byte
        TUserList& cards = *world.Device->Cards();
        if (cards.Held() == 3)
            QCOMPARE(Record(world, 1), cards.Items(2)->Data());   // the added card, pictures and all

        QCOMPARE(world.LogTexts(), QStringList{"Список карт пользователей обновлен."});
        QCOMPARE(world.Log.Rows().first().Kind, int(mkInfo));
        QCOMPARE(loggedWhenWritten, world.LogTexts());
        QVERIFY(write.NotWritten().isEmpty());

        // Progress counts up from none to at most eight steps a card; a card written moves it.
        const int total = 8 * int(announced.size());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.size() > 1, !written.isEmpty());
        QCOMPARE(progress.first(), qMakePair(0, total));
        for (int i = 1; i < progress.size(); ++i) {
            QCOMPARE(progress[i].first, progress[i - 1].first + 1);
            QCOMPARE(progress[i].second, total);
        }
        QVERIFY(progress.last().first <= total);

        // The write's handlers are gone again; the device's own trace handler is back.
        QVERIFY(!world.Device->TraceEnabled);
        QCOMPARE(ownTraces, 1);
        world.Device->OnTrace(nullptr, true, "error");
        QCOMPARE(ownTraces, 2);
        QVERIFY(!world.Device->OnCardsWritten);
        QVERIFY(!cards.OnCardWriting);
    }

    // A plan of more cards than the device counts: the table is filled, the count does not wrap
    // to none, and the cards left out are named in a warning.
    void moreCardsThanTheDeviceHolds()
    {
        TCardWorld world(sim);
        QStringList server;
        for (int i = 1; i <= TUserList::MaxCards + 1; ++i)
            server << QString("%1|Карта %2|21").arg(100 + i).arg(i);
        world.LayOut({"11|Анна"}, server);
        world.LogIn();
        MakePlan(world);
        QCOMPARE(world.Device->Cards()->Held(), TUserList::MaxCards + 2);   // Анна removed
        world.Log.Clear();
        TCardWrite write(*world.Device, world.Log);
        write.Run();

        QCOMPARE(ReadU8(world, RegSim::Map::ALL_USER), TUserList::MaxCards);
        const QStringList stored = StoredCards(*world.Port.Sim);
        QCOMPARE(stored.size(), TUserList::MaxCards);
        QCOMPARE(stored.last(), QString("%1|Карта %2").arg(100 + TUserList::MaxCards).arg(TUserList::MaxCards));
        const QString left = QString("Карта %1").arg(TUserList::MaxCards + 1);
        QCOMPARE(write.NotWritten(), QStringList{left});
        QCOMPARE(world.LogTexts(), QStringList({"Список карт пользователей обновлен.",
                                                "Прибор хранит не более 255 карт. Не записаны карты: " + left + "."}));
        QCOMPARE(world.Log.Rows().last().Kind, int(mkWarning));
    }

    // The cable pulled before the write: it fails, nothing is said to be written, and the
    // device's own handlers are back.
    void deviceGone()
    {
        TCardWorld world(sim);
        world.LayOut({"11|Анна"}, {"16|Елена|21"});
        world.LogIn();
        MakePlan(world);
        world.Log.Clear();
        int ownErrors = 0;
        world.Device->OnTrace = [&ownErrors](QObject*, bool isError, const QString&) { ownErrors += isError; };
        world.Port.Sim->HangUp();
        TCardWrite write(*world.Device, world.Log);
        bool written = false;
        write.OnWritten = [&written] { written = true; };
        QVERIFY_THROWS_EXCEPTION(EException, write.Run());
        QVERIFY(!written);
        QCOMPARE(world.LogTexts(), QStringList());
        QVERIFY(!world.Device->TraceEnabled);
        QVERIFY(!world.Device->OnCardsWritten);
        QVERIFY(!world.Device->Cards()->OnCardWriting);
        const int before = ownErrors;
        world.Device->OnTrace(nullptr, true, "error");
        QCOMPARE(ownErrors, before + 1);
    }
};

QTEST_MAIN(TestCardWrite)
#include "tst_CardWrite.moc"
