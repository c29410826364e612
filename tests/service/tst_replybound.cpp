// The bounds of the service's answers, over real HTTP to the local service: an answer above the
// size bound is refused with a message that says so, without being read whole; one below it is
// taken. Within the size, what an answer or the description makes the client build is bounded:
// so many elements and no more, no document type (whose entities would multiply the text), and
// one namespace text shared by every element that names it.
#include "Model.h"
#include "SoapMessage.h"
#include "ServiceSim.h"
#include "ServiceContract.h"
#include "ServiceRecords.h"
#include "SoapClient.h"
#include "TestSupport.h"
#include "XmlBounds.h"
#include "ZorvelSoap.h"

#include <QtTest>

#include <algorithm>

namespace {
// The elements of a Welcome answer without padding.
const int kWelcomeElements = 9;

QByteArray WelcomeAnswer(const QByteArray& padding, int copies, const QByteArray& head = {},
                         const QByteArray& declarations = {})
{
    return ServSim::PaddedWelcomeAnswer(ServiceNamespace(), padding, copies, head, declarations);
}
}

class TestReplyBound : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim service;

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!service.Start().isEmpty());
    }

    void release_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a release of 4 MB") << 4 * 1024 * 1024 << true;
        QTest::newRow("an answer above 8 MB") << int(TSoapClient::MaxReplyBytes) + 1 << false;
    }
    void release()
    {
        QFETCH(int, length);
        QFETCH(bool, taken);
        const QString text = ServSim::PaddedReleaseText("2.5", "3.2", length);
        service.model().SetReleaseText(text);
        TSoapClient rio(service.WsdlAddress().toString(), "zorvel", "zorvelSoap", ServiceNamespace());
        TZorvelSoap calls(rio);
        QString message;
        QString got;
        try {
            got = calls.GetLastFirmware();
        } catch (const ESoapError& e) {
            message = e.Message();
        }
        QCOMPARE(got == text, taken);
        QCOMPARE(message.endsWith(": the answer is larger than 8 MB and was refused."), !taken);
    }

    void xmlBounds_data()
    {
        QTest::addColumn<QString>("operation");   // whose answer is scripted; WSDL: the description
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");       // empty: taken
        const int room = TXmlBounds::MaxElements - kWelcomeElements;
        const QByteArray entity = "<!DOCTYPE soap:Envelope [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>";
        QTest::newRow("as many elements as the bound") << "Welcome" << WelcomeAnswer("<a/>", room) << "";
        QTest::newRow("one element more") << "Welcome" << WelcomeAnswer("<a/>", room + 1)
                                          << "The answer holds more than 100000 elements.";
        QTest::newRow("a long namespace named by every element")
            << "Welcome" << WelcomeAnswer("<p:a/>", room, {}, "xmlns:p=\"http://x.example/" + QByteArray(4000, 'n') + "\"")
            << "";
        QTest::newRow("a document type whose entity multiplies the text")
            << "Welcome" << WelcomeAnswer("<a>&e;&e;&e;&e;</a>", 10, entity)
            << "The answer declares a document type, which the client does not take.";
        QByteArray description = ServiceDescription(service.WsdlAddress().adjusted(QUrl::RemoveQuery).toString());
        const qsizetype prologEnd = description.indexOf("?>") + 2;
        QTest::newRow("a description with a document type")
            << "WSDL" << QByteArray(description).insert(prologEnd, "<!DOCTYPE definitions [<!ENTITY e \"x\">]>")
            << "The service description declares a document type, which the client does not take.";
        QTest::newRow("a description of more elements than the bound")
            << "WSDL" << description.insert(description.lastIndexOf("</"), QByteArray("<x/>").repeated(TXmlBounds::MaxElements))
            << "The service description holds more than 100000 elements.";
    }
    void xmlBounds()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        service.ScriptAnswer(operation, answer);
        TSoapClient rio(service.WsdlAddress().toString(), "zorvel", "zorvelSoap", ServiceNamespace());
        QString message;
        TSoapNode result;
        try {
            result = rio.Call("Welcome", {}, nullptr);
        } catch (const ESoapError& e) {
            message = e.Message();
        }
        service.ScriptAnswer(operation, {});
        QCOMPARE(message, error);
        if (!error.isEmpty())
            return;
        QCOMPARE(ReadWelcomeResult(result).WSVersion, QString("1.6"));
        QCOMPARE(result.children.size(), TXmlBounds::MaxElements - kWelcomeElements + 5);
        const QString& ns = result.children.last().ns;
        QVERIFY(std::all_of(result.children.begin() + 5, result.children.end(),
                            [&](const TSoapNode& child) { return child.ns.isSharedWith(ns); }));
    }
};

QTEST_MAIN(TestReplyBound)
#include "tst_replybound.moc"
