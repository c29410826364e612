// The local web service against clients that are none of ours: zeep, a SOAP stack of its own
// that reads our description, and a person starting the service-sim program.
#include "ServiceSim.h"
#include "SoapProbe.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace ServSim;

// The first test serves from this process and sends zeep against it; the other two run the
// simulator as a program of its own and see only its output, its exit code and what it answers
// over HTTP. The two programs and the zeep script are named by macros from the build.
class ServiceSimInteropTest : public QObject {
    Q_OBJECT

private slots:
    void zeepCallsEveryOperation()
    {
        ServiceSim sim;
        const QUrl wsdl = sim.Start();
        QVERIFY(wsdl.isValid());
        QProcess zeep;
        // waitForFinished() runs no event loop on this thread, so nothing that waits for this
        // thread's events could answer zeep during these 60 seconds.
        zeep.start(ZORVEL3_ZEEP_PYTHON, {ZORVEL3_ZEEP_CLIENT, wsdl.toString(), "--json"});
        QVERIFY(zeep.waitForFinished(60000));
        // The exit code means something only after a normal exit, so the status is tested first;
        // zeep's error output becomes the failure message.
        QVERIFY2(zeep.exitStatus() == QProcess::NormalExit && zeep.exitCode() == 0,
                 zeep.readAllStandardError().constData());
        QJsonParseError error;
        const QJsonObject seen = QJsonDocument::fromJson(zeep.readAllStandardOutput(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));

        // The expected texts come from the model that answered the calls, so a change of its seed
        // data needs no change here.
        const Versions versions = sim.model().CurrentVersions();
        const QJsonObject welcome = seen["Welcome"].toObject();
        QCOMPARE(welcome["WSVersion"].toString(), versions.wsVersion);
        QCOMPARE(welcome["ImageVersion"].toString(), versions.imageVersion);
        QCOMPARE(welcome["FirmwareVersion"].toString(), versions.firmwareVersion);
        QCOMPARE(welcome["SoftVersion"].toString(), versions.softVersion);
        QCOMPARE(welcome["NewsReady"].toBool(), sim.model().NewsReady());

        // A missing key would read as 0, an empty string or false, so 1001 and true can only come
        // from a real answer.
        QCOMPARE(seen["ClientAuth"]["ID"].toInt(), 1001);
        QCOMPARE(seen["ClientAuth"]["Owner"].toBool(), true);
        QCOMPARE(seen["ClientAuthWrongPassword"]["ID"].toInt(), 0);
        QCOMPARE(seen["ClientAuthNotOwner"]["ID"].toInt(), 1002);
        QCOMPARE(seen["ClientAuthNotOwner"]["Owner"].toBool(), false);

        const QList<Card> cards = sim.model().CardsOf(Model::DefaultSerial);
        const QJsonArray listed = seen["UserList"].toArray();
        // The sizes are compared first because a mismatch leaves the test here, before the loop
        // indexes both lists with the same i.
        QCOMPARE(listed.size(), cards.size());
        for (int i = 0; i < cards.size(); ++i) {
            QCOMPARE(listed[i]["ID"].toInt(), cards[i].id);
            QCOMPARE(listed[i]["Login"].toString(), cards[i].login);
            QCOMPARE(listed[i]["Name"].toString(), cards[i].name);
            QCOMPARE(listed[i]["State"].toInt(), cards[i].state);
            QCOMPARE(listed[i]["Owner"].toBool(), cards[i].owner);
        }

        QCOMPARE(seen["GetLastFirmwareVersion"]["ImageVersion"].toString(), versions.imageVersion);
        QCOMPARE(seen["GetLastFirmwareVersion"]["FirmwareVersion"].toString(), versions.firmwareVersion);
        QCOMPARE(seen["GetLastFirmware"].toString(), sim.model().ReleaseText());
        QCOMPARE(seen["GetNews"].toString(), sim.model().News());
        QCOMPARE(seen["UploadNews"].toString(), "OK");
        // The model is asked as well as the reply: "OK" alone would not show that the Cyrillic
        // letters and the markup arrived unchanged.
        QCOMPARE(sim.model().SubmittedNews(), QStringList{"<p>Новость от zeep</p>"});

        QCOMPARE(seen["UploadFeedback"].toInt(), 1);
        QCOMPARE(sim.model().Feedbacks().size(), 1);
        QCOMPARE(sim.model().Feedbacks().first().report, "Отзыв из zeep");
        QCOMPARE(sim.model().Feedbacks().first().log, "Ошибка\t01.02.2024 10:00:00\tНет связи\r\n");

        // Three accepted pieces must end up as one received file of 25000 bytes. Of the answer to
        // ProcessFile only the beginning is fixed.
        QCOMPARE(seen["UploadFileChank"].toArray(), QJsonArray({"OK", "OK", "OK"}));
        QVERIFY(seen["ProcessFile"].toString().startsWith("OK "));
        QCOMPARE(sim.model().ReceivedFiles().size(), 1);
        QCOMPARE(sim.model().ReceivedFiles().first().data.size(), 25000);
        QCOMPARE(sim.model().ReceivedFiles().first().comment, "Комментарий zeep");

        // zeep attached the header exactly where our description declares it.
        const QStringList withHeader = {"UserList", "GetLastFirmwareVersion", "GetLastFirmware",
                                        "UploadFeedback", "ProcessFile", "UploadFileChank"};
        for (const Request& request : sim.Requests()) {
            if (request.operation == "WSDL")
                continue;
            // Two truth values are compared, so a header that is missing where it is declared
            // fails just as one sent where it is not. UserList must carry it, Welcome must not.
            QCOMPARE(request.body.contains("AuthSoapHd"), withHeader.contains(request.operation));
        }
    }

    void programPrintsItsAddressFirstAndASummaryAtTheEnd()
    {
        QProcess program;
        // Port 0 leaves the choice of a free port open, so the test learns the address only from
        // the first line printed.
        program.start(ZORVEL3_SERVICE_SIM, {"--port", "0", "--serial", "Z3TEST01", "--summary"});
        QVERIFY(program.waitForStarted());
        // Waiting for a whole line avoids reading half an address, and the waiting macro keeps
        // events running so that the output can come in.
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), TestSupport::BailOutMs);
        const QUrl wsdl(QString::fromUtf8(program.readLine()).trimmed());
        QCOMPARE(wsdl.path(), "/Service.asmx");
        QCOMPARE(wsdl.query(), "WSDL");
        QCOMPARE(wsdl.host(), "127.0.0.1");

        // Without its query the address of the description is the address that takes the calls.
        SoapProbe probe(wsdl.adjusted(QUrl::RemoveQuery));
        const HttpAnswer answer = probe.Call(
            "ClientAuth", "<z:serial>Z3TEST01</z:serial><z:login>owner</z:login><z:passwd>secret</z:passwd>");
        QCOMPARE(ElementTexts(answer.body, "Owner"), QStringList{"true"});

        // On Unix this sends SIGTERM. A program that let the signal kill it would be reported as
        // CrashExit, so NormalExit with code 0 shows that it ends by itself.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The first line was already taken by readLine(), so this is what the program printed
        // after its address.
        const QString summary = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(summary.contains("ClientAuth: 1"), qPrintable(summary));
    }

    void programRefusesABadPort()
    {
        QProcess program;
        // TCP ports end at 65535.
        program.start(ZORVEL3_SERVICE_SIM, {"--port", "70000"});
        QVERIFY(program.waitForFinished(10000));
        QVERIFY(program.exitCode() != 0);
        // Whoever starts the program takes the first line for the address, so a refused start must
        // leave standard output empty.
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }
};

QTEST_MAIN(ServiceSimInteropTest)
#include "tst_ServiceSimInterop.moc"
