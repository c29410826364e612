// zorvel3-tool device cards against the emulator over a pseudo-terminal: the cards as the card
// step reads them, and the tool's failures.
#include "SimPort.h"
#include "TestSupport.h"

#include "DeviceToolRun.h"
#include "MemoryMap.h"

#include <QtTest>

class TestCardTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }
    // QtTest calls this after each test function, a failed one included, so nothing installed for
    // one test's port is left for the next.
    void cleanup() { BridgePorts::Install(nullptr, nullptr); }

    // Expects the four cards the emulator starts with, so a change to its seed data has to be
    // repeated here. Slots are numbered from 0, and tabs separate the fields.
    void seededCards()
    {
        TSimPort port;
        const TDeviceToolRun run = RunDeviceTool({"cards", "--port", port.Path});
        QCOMPARE(run.Code, 0);
        QCOMPARE(run.Out, QString("Чтение списка карт с прибора....\n"
                                  "Список прочитан. Всего карт: 4\n"
                                  "  0\t10452\tАнна Петрова\t128x32 128x16\n"
                                  "  1\t10453\tСергей Волков\t128x32 128x16\n"
                                  "  2\t11870\tМария Соколова\t128x32 128x16\n"
                                  "  3\t12004\tОлег Ёлкин\t128x32 128x16\n"));
        QCOMPARE(run.Err, QString());
        // Read-only: nothing but reads went to the device.
        for (const RegSim::Exchange& e : port.Sim->Exchanges())
            QVERIFY2(quint8(e.command[0]) == 0x80 || quint8(e.command[0]) == 0x81, e.command.toHex().constData());
    }

    void noCards()
    {
        TSimPort port;
        port.Sim->WithDevice([](RegSim::Registrator& d) {
            // ALL_USER holds the number of cards, so zero empties the list without touching the
            // card records.
            d.WriteU8(RegSim::Map::ALL_USER, 0);
            return 0;
        });
        const TDeviceToolRun run = RunDeviceTool({"cards", "--port", port.Path});
        QCOMPARE(run.Code, 0);
        // An empty list is a normal answer with code 0, not a failure.
        QCOMPARE(run.Out, QString("Чтение списка карт с прибора....\nСписок пуст.\n"));
    }

    void failures()
    {
        // A surplus argument is a usage error with code 2, apart from code 1 for a device that
        // fails.
        QCOMPARE(RunDeviceTool({"cards", "extra"}).Code, 2);
        TSimPort port;
        // The path stays known after the stop, but no emulator serves it any more.
        port.Sim->Stop();
        const TDeviceToolRun gone = RunDeviceTool({"cards", "--port", port.Path});
        QCOMPARE(gone.Code, 1);
        QVERIFY(!gone.Err.isEmpty());
    }
};

QTEST_MAIN(TestCardTool)
#include "tst_CardTool.moc"
