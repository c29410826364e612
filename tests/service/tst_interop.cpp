// Interop: an independent SOAP client (python3-zeep, through tests/service-sim/zeep_client.py)
// and our client ask the same local service; they must agree on every record.
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {
// Compares what two separate SOAP clients read from one running service. initTestCase() runs the
// Python client to its end and keeps the JSON it prints; records() then makes the calls through
// TServiceWrapper and puts each record into a JSON object with the same field names. Seeding the
// model between the two runs keeps changes made by the first client's calls from the second.
const QString kSerial = QString::fromLatin1(ServSim::Model::DefaultSerial);

// The keys chosen here also decide what is compared, since records() passes them to Comparable();
// a field left out goes unchecked.
QJsonObject CardJson(const TUserCard& c)
{
    return {{"ID", c.ID},       {"Login", c.Login}, {"Name", c.Name}, {"Serial", c.Serial},
            {"State", c.State}, {"Owner", c.Owner}};
}

// The fields both sides know, with zeep's nulls for empty strings taken as empty.
QJsonObject Comparable(const QJsonObject& record, const QStringList& fields)
{
    QJsonObject out;
    // Only a null becomes an empty string. A field that is missing altogether reads as undefined,
    // and inserting that adds no key, so the comparison fails.
    for (const QString& f : fields)
        out.insert(f, record.value(f).isNull() ? QJsonValue(QString()) : record.value(f));
    return out;
}
}

class TestInterop : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;
    QJsonObject zeep;

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        const QString script = QStringLiteral(ZEEP_CLIENT);
        const QUrl wsdl = sim.Start();
        QVERIFY(!wsdl.isEmpty());
        QProcess python;
        python.start(QStringLiteral(ZEEP_PYTHON), {script, wsdl.toString(), "--json"});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        QJsonParseError error;
        zeep = QJsonDocument::fromJson(python.readAllStandardOutput(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        sim.model().Seed(kSerial);
    }

    void records()
    {
        TServiceWrapper ours(sim.WsdlAddress().toString());
        ours.Welcome();
        const QJsonObject welcome = {{"WSVersion", ours.WSVersion()},       {"ImageVersion", ours.ImageVersion()},
                                     {"FirmwareVersion", ours.FirmwareVersion()}, {"SoftVersion", ours.SoftVersion()},
                                     {"NewsReady", ours.NewsReady()}};
        QCOMPARE(Comparable(zeep.value("Welcome").toObject(), welcome.keys()), welcome);

        QCOMPARE(zeep.value("GetNews").toString(), ours.GetNews());

        QVERIFY(ours.ClientAuth(kSerial, "owner", "secret") > 0);
        // Comparing the counts first keeps the loop below from passing on a list that is too
        // short.
        QCOMPARE(ours.UserList(kSerial), int(zeep.value("UserList").toArray().size()));
        for (int i = 0; i < ours.ServerCardCount(); ++i) {
            const QJsonObject card = CardJson(ours.ServerCards().at(i));
            QCOMPARE(Comparable(zeep.value("UserList").toArray().at(i).toObject(), card.keys()), card);
        }
        const TVersion latest = ours.GetLastFirmwareVersion();
        const QJsonObject version = {{"ImageVersion", latest.ImageVersion}, {"FirmwareVersion", latest.FirmwareVersion}};
        QCOMPARE(Comparable(zeep.value("GetLastFirmwareVersion").toObject(), version.keys()), version);
        QCOMPARE(zeep.value("GetLastFirmware").toString(), ours.GetLastFirmware());
    }
};

QTEST_GUILESS_MAIN(TestInterop)
#include "tst_interop.moc"
