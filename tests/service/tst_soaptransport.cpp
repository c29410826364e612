// How the client's calls travel, against an HTTP/1.1 server on a bare TCP listener that serves the
// contract's operations from the local service's model: a redirect is never followed, to another
// computer or anywhere else, and the calls that must reach the service at most once go over a
// connection of their own, which a server closing its kept connections cannot fail unread.
#include "Operations.h"
#include "RawHttpServer.h"
#include "Script.h"
#include "ServiceContract.h"
#include "SoapClient.h"
#include "TestSupport.h"
#include "ZorvelSoap.h"

#include <QtTest>

#include <optional>

namespace {
using TKeepAlive = TRawHttpServer::TKeepAlive;

const QString kSerial = QString::fromLatin1(ServSim::Model::DefaultSerial);

// The local service's operations behind a raw server: the description names the server's own
// endpoint, every call is served from the model unless the test's script answers it first.
class TRawService {
public:
    using TScript = std::function<std::optional<QByteArray>(const TRawHttpServer::TRequest&)>;
    explicit TRawService(TKeepAlive keepAlive = TKeepAlive::Serve, TScript script = {})
        : server([this, script](const TRawHttpServer::TRequest& request) {
              const std::optional<QByteArray> scripted = script ? script(request) : std::nullopt;
              return scripted ? *scripted : Serve(request);
          }, keepAlive)
    {
    }

    QString WsdlAddress() const { return server.Url("/Service.asmx?WSDL").toString(); }

    TRawHttpServer server;

private:
    QByteArray Serve(const TRawHttpServer::TRequest& request)
    {
        if (request.method == "GET")
            return TRawHttpServer::Response(200, ServiceDescription(server.Url("/Service.asmx").toString()));
        try {
            return TRawHttpServer::Response(200, operations.Serve(ServSim::ParseSoapCall(request.body, ServiceNamespace())));
        } catch (const ServSim::SoapFault& fault) {
            return TRawHttpServer::Response(500, ServSim::FaultEnvelope(fault));
        }
    }

    ServSim::Model model;
    ServSim::Script script;
    ServSim::Operations operations{model, script, ServiceNamespace()};
};

// The operation through the client (WSDL: the fetch of the description); the error's text, or
// empty when it went through.
QString Run(TSoapClient& rio, const QString& operation)
{
    TZorvelSoap calls(rio);
    try {
        if (operation == "WSDL") {
            rio.Endpoint();
            return QString();
        }
        calls.SendHeader({kSerial, "owner", "secret"});
        if (operation == "Welcome")
            calls.Welcome();
        else if (operation == "ClientAuth")
            calls.ClientAuth(kSerial, "owner", "secret");
        else if (operation == "GetLastFirmware")
            calls.GetLastFirmware();
        else if (operation == "ProcessFile")
            calls.ProcessFile("Z3A00017_20260301_102030.flac", Utf16LeBytes("comment"));
        else if (operation == "UploadFeedback")
            calls.UploadFeedback(Utf16LeBytes("log"), Utf16LeBytes("report"));
        else
            qFatal("no such operation in this test");
    } catch (const ESoapError& e) {
        return e.Message();
    }
    return QString();
}
}

class TestSoapTransport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    // The service answers the call with a redirect to another server (another port standing in
    // for another computer): the call fails, names the redirect, and nothing reaches the other.
    void redirectNeverFollowed_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::newRow("the description, 301") << "WSDL" << 301;
        QTest::newRow("Welcome, 307") << "Welcome" << 307;
        QTest::newRow("ClientAuth with the password, 308") << "ClientAuth" << 308;
        QTest::newRow("the release, 302") << "GetLastFirmware" << 302;
        QTest::newRow("ProcessFile, 307") << "ProcessFile" << 307;
    }
    void redirectNeverFollowed()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        TRawHttpServer elsewhere([](const TRawHttpServer::TRequest&) { return TRawHttpServer::Response(200, "<x/>"); });
        const QByteArray target = elsewhere.Url("/Service.asmx").toEncoded();
        TRawService service(TKeepAlive::Serve, [&](const TRawHttpServer::TRequest& request) {
            const bool redirected = operation == "WSDL" ? request.method == "GET"
                                                        : request.soapAction.endsWith("/" + operation.toUtf8());
            return redirected ? std::optional(TRawHttpServer::Response(status, QByteArray(), {{"Location", target}}))
                              : std::nullopt;
        });
        TSoapClient rio(service.WsdlAddress(), "zorvel", "zorvelSoap", ServiceNamespace());
        const QString error = Run(rio, operation);
        QVERIFY2(error.contains(QString("redirects to %1 (HTTP %2)").arg(QString::fromLatin1(target)).arg(status)),
                 qPrintable(error));
        QCOMPARE(elsewhere.Connections(), 0);
        QCOMPARE(service.server.Requests().size(), operation == "WSDL" ? 1 : 2);
    }

    // A server that closes a kept connection as the next request comes in, its head read and
    // nothing carried out: a call that must reach the service at most once goes over a fresh
    // connection and is served, once.
    void atMostOnceOnFreshConnection_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("ProcessFile") << "ProcessFile";
        QTest::newRow("UploadFeedback") << "UploadFeedback";
    }
    void atMostOnceOnFreshConnection()
    {
        QFETCH(QString, operation);
        TRawService service(TKeepAlive::CloseAtNextRequest);
        TSoapClient rio(service.WsdlAddress(), "zorvel", "zorvelSoap", ServiceNamespace());
        QCOMPARE(Run(rio, operation), QString());
        const QList<TRawHttpServer::TRequest> requests = service.server.Requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(service.server.Calls(operation), 1);
        QVERIFY(requests.last().answered);
        QVERIFY(requests.last().connection != requests.first().connection);
    }

    // A server that drops the connection after the whole call came in may have carried it out:
    // the call is not sent again, and the error says why.
    void atMostOnceNotRepeated()
    {
        TRawService service(TKeepAlive::Serve, [](const TRawHttpServer::TRequest& request) {
            return request.method == "POST" ? std::optional(QByteArray()) : std::nullopt;
        });
        TSoapClient rio(service.WsdlAddress(), "zorvel", "zorvelSoap", ServiceNamespace());
        const QString error = Run(rio, "ProcessFile");
        QVERIFY2(error.endsWith("the connection closed before the answer; the call is not sent again, since the service "
                                "may have carried it out."),
                 qPrintable(error));
        QCOMPARE(service.server.Calls("ProcessFile"), 1);
    }
};

QTEST_MAIN(TestSoapTransport)
#include "tst_soaptransport.moc"
