// zorvel3-tool device: info and read against the emulator, and its failures.
#include "SimPort.h"
#include "TestSupport.h"

#include "DeviceToolRun.h"

#include <QtTest>

class TestDeviceTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }
    void cleanup() { BridgePorts::Install(nullptr, nullptr); }

    void info()
    {
        TSimPort port;
        // Found by the search (the emulator is the one bridge port listed).
        const TDeviceToolRun run = RunDeviceTool({"info"});
        QCOMPARE(run.Code, 0);
        QVERIFY2(run.Out.contains("Серийный номер: Z3120417"), qPrintable(run.Out));
        // Versions as major.minor, the form of the service and the release files, and the word held.
        QVERIFY(run.Out.contains("Версия прошивки: 2.3 (0x0203)\n"));
        QVERIFY(run.Out.contains("Версия образа: 1.5 (0x0105)\n"));
        QVERIFY(run.Out.contains("от 350 до 400 сек."));
        QVERIFY(run.Out.contains("Карты: 4"));
        QVERIFY(run.Out.contains("10452\tАнна Петрова"));
        QVERIFY(run.Out.contains("Измерения: 7"));
        QVERIFY(run.Out.contains("состояние 11")); // a duration out of range
        QVERIFY(run.Err.isEmpty());
    }

    void readWithTrace()
    {
        TSimPort port;
        BridgePorts::Install(nullptr, nullptr); // a port given by the user needs no bridge check
        const TDeviceToolRun run = RunDeviceTool({"read", "--port", port.Path, "--trace", "0x4400", "4"});
        QCOMPARE(run.Code, 0);
        QCOMPARE(run.Out, QString("00004400  90 01 00 00                                      |....|\n"));
        QVERIFY(run.Err.contains("set READ {4 bytes} --> $90 $01 $00 $00 "));

        const TDeviceToolRun blocks = RunDeviceTool({"read", "--port", port.Path, "0x1000000", "1024"});
        QCOMPARE(blocks.Code, 0);
        QCOMPARE(blocks.Out.count('\n'), 64);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList() << 2 << "не указана команда";
        QTest::newRow("unknown") << QStringList({"erase"}) << 2 << "неизвестная команда erase";
        QTest::newRow("partial block") << QStringList({"read", "--port", "/dev/x", "0x10000", "100"}) << 2
                                       << "целые блоки по 512 байт";
        QTest::newRow("crossing") << QStringList({"read", "--port", "/dev/x", "0xFF00", "512"}) << 2
                                  << "не может переходить через адрес 0x10000";
        // A port named by the user that does not open is named, with the system's reason.
        QTest::newRow("missing port") << QStringList({"info", "--port", "/dev/no-such-port"}) << 1
                                      << "Порт [/dev/no-such-port] не открывается: ";
        QTest::newRow("not a serial port") << QStringList({"cards", "--port", "/etc/hostname"}) << 1
                                           << "Порт [/etc/hostname] не открывается: ";
        QTest::newRow("nothing found") << QStringList({"info"}) << 1 << "Поиск завершен, устройств не найдено.";
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList()), nullptr);
        const TDeviceToolRun run = RunDeviceTool(args);
        QCOMPARE(run.Code, code);
        QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
        // The reason follows the port's name.
        if (message.endsWith(": "))
            QVERIFY2(run.Err.trimmed().size() > message.size() + 2, qPrintable(run.Err));
    }

    // A header whose clock bytes form no date is listed with the rest, as in the wizard.
    void infoWithADamagedHeader()
    {
        RegSim::Options options;
        options.badClockHeader = true;
        TSimPort port(options);
        const TDeviceToolRun run = RunDeviceTool({"info", "--port", port.Path});
        QCOMPARE(run.Code, 0);
        QVERIFY2(run.Out.contains("Измерения: 7"), qPrintable(run.Out));
        QCOMPARE(run.Out.count("(дата не прочитана)\t"), 1);
        QVERIFY(run.Out.contains("\n  11.03.2024 07:42:10\t375 сек."));
        QVERIFY(run.Out.contains("\nПоврежден заголовок измерения "));
    }

    void deviceErrorMidway()
    {
        RegSim::Options options;
        options.statusAtCommand = 3;
        options.statusByte = 0xFD;
        TSimPort port(options);
        const TDeviceToolRun run = RunDeviceTool({"info", "--port", port.Path});
        QCOMPARE(run.Code, 1);
        QVERIFY(run.Err.contains(" [hFD] Недопустимый адрес при операциях обмена данными."));
    }
};

QTEST_MAIN(TestDeviceTool)
#include "tst_DeviceTool.moc"
