// zorvel3-tool sync in this process on the demo's world (the emulator on its cable, the local
// service, the local time server), where its road leaves the wizard's usual course.
#include "DemoWorld.h"
#include "MemoryMap.h"
#include "Settings.h"
#include "SyncCommand.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

class TestSyncRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    // Neither the device nor the service has a card: the road skips the list, the read-out and
    // the upload and goes on to the clock. Measurements left on the device are not delivered,
    // and the road says so, with their number, instead of ending as if everything had gone.
    void noCardAnywhere_data()
    {
        QTest::addColumn<bool>("measurements");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("measurements stored") << true << 1;
        QTest::newRow("no measurement stored") << false << 0;
    }
    void noCardAnywhere()
    {
        QFETCH(bool, measurements);
        QTemporaryDir folder;
        TDemoOptions options;
        options.Folder = folder.path();
        TDemoWorld world(options);
        QString error;
        QVERIFY2(folder.isValid() && world.Start(&error), qPrintable(error));
        world.Service()->model().SetCards({});
        const quint32 stored = world.Emulator()->WithDevice([&](RegSim::Registrator& d) {
            d.WriteU8(RegSim::Map::ALL_USER, 0);
            if (!measurements)
                d.WriteU32(RegSim::Map::STORED, 0);
            return d.ReadU32(RegSim::Map::STORED);
        });
        QCOMPARE(stored > 0, measurements);

        QString output, errors;
        QTextStream out(&output), err(&errors);
        const int code = RunSyncCommand({"--port", world.Cable()->Port(), "--wsdl", Settings::Value("WSDL"), "--time-server",
                                         Settings::TimeServer(), "--login", TDemoWorld::DemoLogin(), "--password", TDemoWorld::DemoPassword(),
                                         "--data", world.DataFolder(), "--no-update"},
                                        out, err);
        out.flush();
        QFETCH(int, exitCode);
        QVERIFY2(code == exitCode, qPrintable(output + errors));
        const QString row = QString("Предупреждение  Измерения не переданы на сервер: к прибору не привязано ни одной "
                                    "активной карты пользователя. Измерений в памяти прибора: %1.\n")
                                .arg(stored);
        QCOMPARE(output.count(row), measurements ? 1 : 0);
        // The road went on to the clock all the same, and the measurements stayed where they were.
        QVERIFY2(output.contains("Часы синхронизированы: "), qPrintable(output));
        QCOMPARE(world.Emulator()->WithDevice([](RegSim::Registrator& d) { return d.ReadU32(RegSim::Map::STORED); }), stored);
        QVERIFY(world.Service()->model().ReceivedFiles().isEmpty());
    }
};

QTEST_MAIN(TestSyncRoad)
#include "tst_SyncRoad.moc"
