// zorvel3-demo's options as a person or a script gives them: mistakes refused before anything
// starts, a service and an owner of the caller's own (password on standard input), and a
// registrator that is not there, and a registrator holding a number of good measurements.
#include "DemoProcess.h"
#include "FlacProbe.h"
#include "MemoryMap.h"
#include "Registrator.h"
#include "RegistratorSim.h"
#include "ServiceSim.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TestDemoOptions : public QObject {
    Q_OBJECT
private slots:
    void mistakes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("port out of range") << QStringList{"--time-server", "127.0.0.1:70000"} << "--time-server";
        QTest::newRow("empty host") << QStringList{"--time-server", ":123"} << "--time-server";
        QTest::newRow("login alone") << QStringList{"--login", "OWNER"} << "--login and --password";
        QTest::newRow("password alone") << QStringList{"--password", "secret"} << "--login and --password";
        QTest::newRow("auto with a foreign service, no owner")
            << QStringList{"--auto", "--wsdl", "http://127.0.0.1:9/Service.asmx?WSDL"} << "--login";
        QTest::newRow("not a web address") << QStringList{"--wsdl", "file:///etc/passwd"} << "--wsdl";
        QTest::newRow("cable of a real port") << QStringList{"--device", "/dev/ttyUSB0", "--pull-cable"}
                                              << "--pull-cable";
        QTest::newRow("the window and the tool at once") << QStringList{"--sync", "--auto"} << "--sync";
        QTest::newRow("unknown option") << QStringList{"--fast"} << "fast";
        QTest::newRow("stray argument") << QStringList{"now"} << "now";
        const QString most = QString::number(RegSim::Registrator::MaxGoodMeasurements());
        const QString tooMany = QString::number(RegSim::Registrator::MaxGoodMeasurements() + 1);
        QTest::newRow("no measurements") << QStringList{"--measurements", "0"} << "1 to " + most;
        QTest::newRow("more measurements than fit") << QStringList{"--measurements", tooMany} << "1 to " + most;
        QTest::newRow("measurements not a number") << QStringList{"--measurements", "5x"} << "1 to " + most;
        QTest::newRow("measurements of a real port") << QStringList{"--device", "/dev/ttyUSB0", "--measurements", "2"}
                                                     << "--measurements needs the emulator";
    }

    void mistakes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const TDemoOutcome outcome = RunDemo(arguments);
        QCOMPARE(outcome.ExitCode, 2);
        QVERIFY2(outcome.Output.startsWith("zorvel3-demo: ") && outcome.Output.contains(message),
                 qPrintable(outcome.Output));
    }

    // A service of the caller's own: the owner's login from the command line, the password from
    // standard input; the demo then keeps no record of a service of its own.
    // --help answers on standard output, names the program and starts nothing.
    void help()
    {
        const TDemoOutcome outcome = RunDemo({"--help"});
        QCOMPARE(outcome.ExitCode, 0);
        QVERIFY2(outcome.Output.startsWith("Usage: zorvel3-demo [options]\n"), qPrintable(outcome.Output));
        QVERIFY(outcome.Output.contains("--measurements <N>"));
        QVERIFY(!outcome.Output.contains("folder of the demo"));
    }

    void foreignServiceAndOwner()
    {
        ServSim::ServiceSim service;
        service.model().Seed("Z3120417");   // the emulator's serial number
        const QUrl wsdl = service.Start();
        QVERIFY(!wsdl.isEmpty());
        QTemporaryDir folder;
        const TDemoOutcome outcome = RunDemo({"--auto", "--folder", folder.path(), "--wsdl", wsdl.toString(),
                                              "--login", "owner", "--password", "-"},
                                             QProcessEnvironment(), "secret\n");
        QVERIFY2(outcome.ExitCode == 0, qPrintable(outcome.Output));
        QVERIFY(outcome.Output.contains("Владелец прибора авторизован"));
        QVERIFY(!outcome.Output.contains("secret"));
        QStringList operations;
        for (const ServSim::Request& request : service.Requests())
            operations << request.operation;
        QVERIFY(operations.contains("ClientAuth"));
        QVERIFY(operations.contains("UploadFeedback"));
        QVERIFY(!QFile::exists(QDir(folder.path()).filePath("service/record.json")));
    }

    // How a run ends as the owner's login goes: refused until the wizard gives up, nothing is
    // delivered and the run fails; the emulator run on its own port (--device) is the registrator
    // whose serial number the demo's service knows, so its owner is let in. The same through
    // zorvel3-tool sync, whose exit code says whether everything was delivered.
    void ownerLogin_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("said");
        const QStringList refused = {"--login", "NOBODY", "--password", "wrong"};
        QTest::newRow("refused") << QStringList{"--auto"} + refused << 1 << "Неверный логин или пароль владельца прибора"
                                 << "zorvel3-demo: the owner's login was refused; nothing was delivered";
        QTest::newRow("the emulator on its own port") << QStringList{"--auto", "--device", "EMULATOR"} << 0
                                                      << "Владелец прибора авторизован"
                                                      << "zorvel3-demo: the program has reached its end";
        QTest::newRow("sync: refused") << QStringList{"--sync"} + refused << 1
                                       << "Неверный логин или пароль владельца прибора"
                                       << "zorvel3-demo: zorvel3-tool sync ended with 1";
        QTest::newRow("sync: the emulator on its own port") << QStringList{"--sync", "--device", "EMULATOR"} << 0
                                                            << "Часы синхронизированы: "
                                                            << "zorvel3-demo: zorvel3-tool sync ended with 0";
        QTest::newRow("sync: no registrator on the port") << QStringList{"--sync", "--device", "/nonexistent/ttyUSB9"}
                                                          << 1 << "Порт [/nonexistent/ttyUSB9] не открывается"
                                                          << "zorvel3-demo: zorvel3-tool sync ended with 1";
    }
    void ownerLogin()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, logged);
        QFETCH(QString, said);
        // The emulator as a registrator of its own, with the firmware and image the service offers,
        // so that the run needs no MENU button that only the demo's own emulator has.
        RegSim::RegistratorSim emulator;
        emulator.Device().WriteU16(RegSim::Map::VERSION, 0x0302);
        emulator.Device().WriteU16(RegSim::Map::FL_VERSION, 0x0205);
        const int device = arguments.indexOf("EMULATOR");
        if (device >= 0)
            arguments[device] = emulator.Start();
        QTemporaryDir folder;
        const TDemoOutcome outcome = RunDemo(QStringList{"--folder", folder.path()} + arguments);
        QVERIFY2(outcome.ExitCode == exitCode, qPrintable(outcome.Output));
        QVERIFY2(outcome.Output.contains(logged), qPrintable(outcome.Output));
        QVERIFY2(outcome.Output.contains(said), qPrintable(outcome.Output));
        // A password given is printed only by the demo's own line that names its owner.
        const int password = arguments.indexOf("--password");
        if (password >= 0)
            QCOMPARE(outcome.Output.count(arguments[password + 1]), 1);
    }

    // zorvel3-tool sync with a service that does not answer: the road ends with exit 1 and the
    // failure is one row of the log, as the service client wrote it.
    void syncWithoutService()
    {
        QTemporaryDir folder;
        const TDemoOutcome outcome = RunDemo({"--sync", "--folder", folder.path(), "--wsdl",
                                              "http://127.0.0.1:1/Service.asmx?WSDL", "--login", "PETROVA",
                                              "--password", "demo2026"});
        QVERIFY2(outcome.ExitCode == 1, qPrintable(outcome.Output));
        QCOMPARE(outcome.Output.count("Нарушена связь с веб-службой (процедура Welcome)."), 1);
        QVERIFY2(outcome.Output.contains("zorvel3-demo: zorvel3-tool sync ended with 1"), qPrintable(outcome.Output));
    }

    // A registrator that is not there: one search, a wait for it to be plugged in, then exit 1
    // instead of searching on until the wizard gives up and ends as if the run were done.
    void deviceNeverFound()
    {
        QTemporaryDir folder;
        const TDemoOutcome outcome =
            RunDemo({"--auto", "--folder", folder.path(), "--device", folder.path() + "/ttyUSB9"});
        QVERIFY2(outcome.ExitCode == 1, qPrintable(outcome.Output));
        QVERIFY(outcome.Output.contains("Поиск завершен, устройств не найдено."));
        QVERIFY(outcome.Output.contains("zorvel3-demo: the run has ended in the device search after an error"));
        QVERIFY(!outcome.Output.contains("Завершение программы."));
    }

    // Three good measurements of two recordings (the third shares the first one's data blocks in
    // the emulator): each read out, stored and sent once, bit for bit, in the record and on disk.
    void goodMeasurements()
    {
        const int count = 3;
        QTemporaryDir folder;
        const TDemoOutcome outcome =
            RunDemo({"--auto", "--folder", folder.path(), "--measurements", QString::number(count)});
        QVERIFY2(outcome.ExitCode == 0, qPrintable(outcome.Output));
        QFile recordFile(QDir(folder.path()).filePath("service/record.json"));
        QVERIFY(recordFile.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(recordFile.readAll()).object();
        QCOMPARE(record["requests"].toObject()["ProcessFile"].toInt(), count);

        RegSim::Registrator seeded;
        seeded.SeedGoodMeasurements(count);
        const QList<RegSim::MeasurementInfo> measurements = seeded.Measurements();
        QCOMPARE(measurements.size(), count);
        const QStringList expectedNames = {QStringLiteral("Анна Петрова_15.03.2024_08.00.00.flac"),
                                           QStringLiteral("Сергей Волков_15.03.2024_09.00.00.flac"),
                                           QStringLiteral("Анна Петрова_15.03.2024_10.00.00.flac")};
        const QJsonArray files = record["files"].toArray();
        QCOMPARE(files.size(), count);
        for (int i = 0; i < count; ++i) {
            const QJsonObject file = files[i].toObject();
            QCOMPARE(file["fileName"].toString(), expectedNames[i]);
            QFile stored(QDir(folder.path()).filePath("service/" + file["stored"].toString()));
            QVERIFY2(stored.open(QIODevice::ReadOnly), qPrintable(stored.fileName()));
            const QByteArray bytes = stored.readAll();
            QCOMPARE(qint64(bytes.size()), file["size"].toInteger());
            QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(), file["md5"].toString().toLatin1());
            const TFlacContent content = DecodeFlac(stored.fileName());
            QVERIFY2(content.Ok, qPrintable(content.Error));
            QVERIFY(content.Samples == Pcm16(seeded.Samples(measurements[i])));
        }
    }
};

QTEST_GUILESS_MAIN(TestDemoOptions)
#include "tst_DemoOptions.moc"
