// zorvel3-demo's options as a person or a script gives them: mistakes refused before anything
// starts, a service and an owner of the caller's own (password on standard input), and a
// registrator that is not there.
#include "DemoProcess.h"
#include "ServiceSim.h"

#include <QDir>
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
        QTest::newRow("unknown option") << QStringList{"--fast"} << "fast";
        QTest::newRow("stray argument") << QStringList{"now"} << "now";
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
        QVERIFY(outcome.Output.contains("Владелец прибора авторизирован"));
        QVERIFY(!outcome.Output.contains("secret"));
        QStringList operations;
        for (const ServSim::Request& request : service.Requests())
            operations << request.operation;
        QVERIFY(operations.contains("ClientAuth"));
        QVERIFY(operations.contains("UploadFeedback"));
        QVERIFY(!QFile::exists(QDir(folder.path()).filePath("service/record.json")));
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
};

QTEST_GUILESS_MAIN(TestDemoOptions)
#include "tst_DemoOptions.moc"
