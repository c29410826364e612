// The size bound of the service's answers, over real HTTP to the local service: an answer above
// it is refused with a message that says so, without being read whole; one below it is taken.
#include "Model.h"
#include "ServiceSim.h"
#include "ServiceContract.h"
#include "SoapClient.h"
#include "TestSupport.h"
#include "ZorvelSoap.h"

#include <QtTest>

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
};

QTEST_MAIN(TestReplyBound)
#include "tst_replybound.moc"
