// TServiceWrapper against the local service over real HTTP on 127.0.0.1: the wire form of every
// call, the header rules, the messages of every failure, and the rules of the results.
#include "Clock.h"
#include "LoopbackName.h"
#include "ServiceContract.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WireCall.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QtTest>
#include <optional>

using ServSim::Request;

namespace {
const QString kSerial = QString::fromLatin1(ServSim::Model::DefaultSerial);
// The message of a failed call names the call; Welcome, ClientAuth and the upload end it with a
// blank.
QString LinkLost(const QString& call) { return "Нарушена связь с веб-службой (процедура " + call + ")."; }
QString LinkLostBlank(const QString& call) { return LinkLost(call) + " "; }

// Short texts as the service expects them: UTF-16LE code units in Base64 (one line).
QString Utf16Base64(const QString& text)
{
    // The length is given in bytes, two per code unit, because a character such as the tab has a
    // zero high byte that would end a plain C string. "Всё хорошо" has 10 units, so 20 bytes and
    // 28 Base64 characters. The units go in the machine's own byte order, which is the expected
    // one on a little-endian machine.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2).toBase64());
}

// Calls one wrapper operation by its name; a service failure is returned as its message.
QString Invoke(TServiceWrapper& service, const QString& operation)
{
    // An empty result means success; the operation's own value is dropped. Only
    // EExceptionWebService becomes a message, so another exception still ends the test. An unknown
    // name stops the program through qFatal(), so a misspelt data row cannot pass as a successful
    // call.
    try {
        if (operation == "Welcome")
            service.Welcome();
        else if (operation == "ClientAuth")
            service.ClientAuth(kSerial, "owner", "secret");
        else if (operation == "UserList")
            service.UserList(kSerial);
        else if (operation == "GetLastFirmwareVersion")
            service.GetLastFirmwareVersion();
        else if (operation == "GetLastFirmware")
            service.GetLastFirmware();
        else if (operation == "GetNews")
            service.GetNews();
        else if (operation == "UploadFeedback")
            service.UploadFeedback("Ошибка\tжурнал\r\n", "Всё хорошо");
        else
            qFatal("no such operation");
    } catch (const EExceptionWebService& e) {
        return e.Message();
    }
    return QString();
}
}

namespace {
// The local service over TLS only, with a certificate made for the test (for 127.0.0.1 and, when
// given, a host name) that the program's TLS trusts while the object lives.
struct TTlsService {
    explicit TTlsService(const QString& hostName = QString())
    {
        QString names = "IP:127.0.0.1";
        if (!hostName.isEmpty())
            names += ",DNS:" + hostName;
        QProcess openssl;
        // -nodes leaves the private key without a passphrase, so QSslKey can read it below with
        // none given. The key is an elliptic curve one and must stay in step with QSsl::Ec there.
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"),
                                  "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=" + names});
        // waitForFinished() is also false when openssl is not installed, so that case ends here
        // with a message too.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            Error = "openssl cannot make a certificate: " + QString::fromLocal8Bit(openssl.readAllStandardError());
            return;
        }
        QFile certFile(dir.filePath("cert.pem"));
        QFile keyFile(dir.filePath("key.pem"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            Error = "the certificate cannot be read";
            return;
        }
        const QSslCertificate certificate(&certFile);
        const QSslKey key(&keyFile, QSsl::Ec);
        // The certificate and key are handed over before Start(), so the service speaks TLS from
        // its first connection and Address is an https one.
        sim.UseTls(certificate, key);
        sim.model().Seed(kSerial);
        Address = sim.Start();
        // Built on the saved configuration, so the usual authorities stay. The certificate is
        // self-signed and therefore its own root: adding it as an authority is enough for it to be
        // accepted. The default is process-wide and serves connections made later, so wrappers
        // must connect after this point.
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    // Puts the process-wide default back for the following tests. After an early return this sets
    // the value that was already there.
    ~TTlsService() { QSslConfiguration::setDefaultConfiguration(saved); }

    // "VERSION CARD" of Welcome and the owner's ClientAuth through a wrapper for the address
    // given, or the failure's message.
    QString WelcomeAndLogin(const QString& wsdlAddress)
    {
        try {
            // A wrapper of its own for each call, so the description is read anew from the address
            // under test, and Welcome and ClientAuth then follow what it says. Success gives, for
            // example, "1.6 1001".
            TServiceWrapper service(wsdlAddress);
            const QString version = service.Welcome();
            return version + " " + QString::number(service.ClientAuth(kSerial, "owner", "secret"));
        } catch (const EExceptionWebService& e) {
            return e.Message();
        }
    }
    // The recorded operations in order, with the reading of the description listed as "WSDL".
    // Comparing the whole list also shows that nothing was sent twice.
    QStringList Operations() const
    {
        QStringList operations;
        for (const Request& r : sim.Requests())
            operations << r.operation;
        return operations;
    }

    QTemporaryDir dir;
    ServSim::ServiceSim sim;
    QUrl Address;
    QString Error;
    // A member initializer runs before the constructor's body, so this holds the configuration as
    // it was before the certificate was added.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
};
}

// The tests share one simulated service but mostly make their own wrapper, because a wrapper keeps
// state between calls: the description it has read, the login header, the cards and the versions.
// A test scripts or seeds the service, calls the wrapper, then checks both the result and the
// requests the service recorded.
class TestServiceWrap : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;
    QString wsdl;

    // A wrapper that has not logged in and has not yet read the description. Tests that count
    // "WSDL" requests or expect no header depend on that.
    std::unique_ptr<TServiceWrapper> Fresh() { return std::make_unique<TServiceWrapper>(wsdl); }

    // The contract's description as the local service publishes it.
    QByteArray Description() const
    {
        // The calls are posted to the address without its query: ".../Service.asmx?WSDL" becomes
        // ".../Service.asmx". Setting a null query removes the question mark as well.
        QUrl endpoint = sim.WsdlAddress();
        endpoint.setQuery(QString());
        return ServiceDescription(endpoint.toString());
    }

    // Picks the recorded requests of one operation, in their order. "WSDL" finds the readings of
    // the description; an operation that was not sent gives an empty list, so first() needs a size
    // check or a call known to have gone out.
    QList<Request> RequestsOf(const QString& operation) const
    {
        QList<Request> found;
        for (const Request& r : sim.Requests())
            if (r.operation == operation)
                found << r;
        return found;
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        wsdl = sim.Start().toString();
        QVERIFY(!wsdl.isEmpty());
    }

    // Runs before each test and each data row. The request list is emptied too, since many tests
    // count requests from zero.
    void init()
    {
        sim.ClearScript();
        sim.ClearRequests();
        sim.model().Seed(kSerial);
    }

    void wireForm_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QStringList>("params");
        const QStringList none;
        const QStringList auth = {"serial=" + kSerial, "login=owner", "passwd=secret"};
        const QStringList serial = {"serial=" + kSerial};
        const QStringList feedback = {"flog=" + Utf16Base64("Ошибка\tжурнал\r\n"),
                                      "frep=" + Utf16Base64("Всё хорошо")};
        // Seven operations, each before and after a login, give 14 rows. For the last four the
        // header column equals loggedIn; Welcome, ClientAuth and GetNews are expected without the
        // header even after a login.
        for (bool loggedIn : {false, true}) {
            const char* when = loggedIn ? "after login" : "before login";
            QTest::addRow("Welcome %s", when) << "Welcome" << loggedIn << false << none;
            QTest::addRow("ClientAuth %s", when) << "ClientAuth" << loggedIn << false << auth;
            QTest::addRow("GetNews %s", when) << "GetNews" << loggedIn << false << none;
            QTest::addRow("UserList %s", when) << "UserList" << loggedIn << loggedIn << serial;
            QTest::addRow("GetLastFirmwareVersion %s", when) << "GetLastFirmwareVersion" << loggedIn << loggedIn << none;
            QTest::addRow("GetLastFirmware %s", when) << "GetLastFirmware" << loggedIn << loggedIn << none;
            QTest::addRow("UploadFeedback %s", when) << "UploadFeedback" << loggedIn << loggedIn << feedback;
        }
    }
    void wireForm()
    {
        QFETCH(QString, operation);
        QFETCH(bool, loggedIn);
        QFETCH(bool, header);
        QFETCH(QStringList, params);
        auto service = Fresh();
        if (loggedIn)
            QCOMPARE(service->ClientAuth(kSerial, "owner", "secret"), 1001);
        // Drops the login made above. Without this the "ClientAuth after login" row would find two
        // ClientAuth requests instead of one.
        sim.ClearRequests();
        // The returned message is not checked: the service may refuse a call made before the
        // login, but it has recorded the request by then, and the request is what this test reads.
        Invoke(*service, operation);

        const QList<Request> calls = RequestsOf(operation);
        QCOMPARE(calls.size(), 1);
        const Request& r = calls.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QString("/Service.asmx"));
        QCOMPARE(r.Header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
        // SOAP 1.1 wants the action in double quotes, so they are part of the expected value: a
        // quote, the namespace, the operation's name, a quote.
        QCOMPARE(r.Header("SOAPAction"), ('"' + ServiceNamespace() + operation + '"').toUtf8());
        QVERIFY(r.body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

        const WireCall call = ParseWireCall(r.body, ServiceNamespace());
        QVERIFY(call.wellFormed);
        QVERIFY(call.qualified);
        QCOMPARE(call.operation, operation);
        QCOMPARE(call.hasHeader, header);
        // The header repeats the login and password that ClientAuth accepted, while its Serial
        // element stays empty although ClientAuth was given a serial.
        if (header)
            QCOMPARE(call.header, QStringList({"Serial=", "Login=owner", "Password=secret"}));
        QCOMPARE(call.params, params);
    }

    void descriptionFetchedOncePerWrapper()
    {
        auto service = Fresh();
        // Two different calls on one wrapper share a single reading of the description. The second
        // wrapper reads it again, which makes two: it is kept per wrapper, not for the whole
        // program.
        service->Welcome();
        service->GetNews();
        QCOMPARE(RequestsOf("WSDL").size(), 1);
        auto next = Fresh();
        next->Welcome();
        QCOMPARE(RequestsOf("WSDL").size(), 2);
    }

    void descriptionAddress()
    {
        // With the setting empty the wrapper falls back to the built-in address. It is compared
        // both with the literal and with DefaultWsdlAddress(), so a change of the constant shows
        // here.
        Settings::SetValue("WSDL", QString());
        QCOMPARE(TServiceWrapper().WsdlAddress(), QString("https://service.zorvel3.ru/Service.asmx?WSDL"));
        QCOMPARE(TServiceWrapper().WsdlAddress(), DefaultWsdlAddress());
        Settings::SetValue("WSDL", wsdl);
        TServiceWrapper fromSetting;
        QCOMPARE(fromSetting.WsdlAddress(), wsdl);
        QCOMPARE(fromSetting.Welcome(), QString("1.6"));
        // The setting outlives this test, so it is emptied again for later tests that build a
        // wrapper without an address.
        Settings::SetValue("WSDL", QString());
    }

    void welcomeStoresTheRecord()
    {
        // The order is WSVersion, ImageVersion, FirmwareVersion, SoftVersion, as the checks below
        // show. Each value differs from the others, so two mixed-up fields cannot pass.
        sim.model().SetVersions({"1.7", "2.6", "3.3", "1.1.0"});
        sim.model().SetNewsReady(false);
        auto service = Fresh();
        QCOMPARE(service->Welcome(), QString("1.7"));
        QCOMPARE(service->WSVersion(), QString("1.7"));
        QCOMPARE(service->ImageVersion(), QString("2.6"));
        QCOMPARE(service->FirmwareVersion(), QString("3.3"));
        QCOMPARE(service->SoftVersion(), QString("1.1.0"));
        QVERIFY(!service->NewsReady());
        // Welcome fills the version fields, but the loaded mark belongs to GetLastFirmwareVersion
        // and stays off; firmwareVersionAskedOnce() covers the difference.
        QVERIFY(!service->VersionsLoaded());
    }

    void emptyVersionFailsAfterStoringTheRest()
    {
        // The call itself succeeds, so the message is not the one for a lost link, and it names
        // the procedure HELLO. The other fields of the reply are stored before the failure is
        // raised and stay readable.
        sim.SetWSVersion(QString());
        auto service = Fresh();
        QCOMPARE(Invoke(*service, "Welcome"), QString("Невозможно выполнить процедуру HELLO веб-службы."));
        QCOMPARE(service->FirmwareVersion(), QString("3.2"));
        QCOMPARE(service->ImageVersion(), QString("2.5"));
        QVERIFY(service->NewsReady());
    }

    // Each failure's message names the call that failed.
    void failureMessages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("failure");
        // The operation whose answer is spoilt. It is usually the one called, but may be "WSDL",
        // the reading of the description that comes before the first call.
        QTest::addColumn<QString>("scripted");
        QTest::addColumn<QString>("message");
        QTest::newRow("Welcome, fault") << "Welcome" << "fault" << "Welcome" << LinkLostBlank("Welcome");
        // The description fails before Welcome is sent, yet the message names Welcome, the call
        // the user asked for.
        QTest::newRow("Welcome, description lost") << "Welcome" << "http500" << "WSDL" << LinkLostBlank("Welcome");
        QTest::newRow("Welcome, stalled reply") << "Welcome" << "delay" << "Welcome" << LinkLostBlank("Welcome");
        QTest::newRow("ClientAuth, HTTP 500") << "ClientAuth" << "http500" << "ClientAuth" << LinkLostBlank("ClientAuth");
        QTest::newRow("ClientAuth, dropped") << "ClientAuth" << "drop" << "ClientAuth" << LinkLostBlank("ClientAuth");
        QTest::newRow("UserList, fault") << "UserList" << "fault" << "UserList" << LinkLost("UserList");
        QTest::newRow("GetLastFirmwareVersion, dropped")
            << "GetLastFirmwareVersion" << "drop" << "GetLastFirmwareVersion" << LinkLost("GetLastFirmwareVersion");
        QTest::newRow("GetLastFirmware, HTTP 500") << "GetLastFirmware" << "http500" << "GetLastFirmware" << LinkLost("GetLastFirmware");
        QTest::newRow("UploadFeedback, fault") << "UploadFeedback" << "fault" << "UploadFeedback" << LinkLost("UploadFeedback");
        QTest::newRow("GetNews, stalled reply") << "GetNews" << "delay" << "GetNews" << LinkLost("GetNews");
        QTest::newRow("GetNews, dropped") << "GetNews" << "drop" << "GetNews" << LinkLost("GetNews");
        // A byte every 20 s never stalls the reply; the call's deadline still ends it.
        QTest::newRow("GetNews, trickled reply") << "GetNews" << "trickle" << "GetNews" << LinkLost("GetNews");
    }
    void failureMessages()
    {
        QFETCH(QString, operation);
        QFETCH(QString, failure);
        QFETCH(QString, scripted);
        QFETCH(QString, message);
        auto service = Fresh();
        // The other operations log in first, so that the scripted failure is the only reason for
        // theirs. This happens before the failure is scripted and before the timeouts are
        // shortened, so the login itself is not affected.
        if (operation != "Welcome" && operation != "ClientAuth" && operation != "GetNews")
            QCOMPARE(service->ClientAuth(kSerial, "owner", "secret"), 1001);
        if (failure == "fault")
            sim.ScriptFault(scripted);
        else if (failure == "http500")
            sim.ScriptHttp500(scripted);
        else if (failure == "drop")
            sim.ScriptDrop(scripted);
        // The stalled and the trickled reply end by the client's timeouts, shortened for them, yet
        // long enough for the service's description, which comes first.
        std::optional<TestSupport::TShortTimeouts> shorter;
        if (failure == "trickle" || failure == "delay")
            shorter.emplace(0.05);
        if (failure == "trickle")
            sim.ScriptTrickle(scripted, Clock::Timeout(20000));
        else if (failure == "delay")
            sim.ScriptDelay(scripted, 4 * Clock::Timeout(60000));   // far longer than the stall timeout
        // What the event log is told: the same message, once, by the wrapper that failed.
        QStringList told;
        // Set after the login, so it hears only the call under test. A wrong sender is turned into
        // a different text, which lets the one comparison of the list check sender, text and count
        // together.
        service->OnFailure = [&](TServiceWrapper* sender, const QString& text) {
            told << (sender == service.get() ? text : QStringLiteral("<another sender>"));
        };
        QCOMPARE(Invoke(*service, operation), message);
        // One entry exactly: a failure met while reading the description must not be told once for
        // the description and again for the call.
        QCOMPARE(told, QStringList{message});
        sim.ClearScript();
    }

    // Qt's HTTP stack sends a request again when the connection drops before the answer; the
    // calls that make the service act must not arrive twice.
    void actingCallsReachTheServiceOnce_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("ProcessFile") << "ProcessFile";
        QTest::newRow("UploadFeedback") << "UploadFeedback";
    }
    void actingCallsReachTheServiceOnce()
    {
        QFETCH(QString, operation);
        auto service = Fresh();
        QCOMPARE(service->ClientAuth(kSerial, "owner", "secret"), 1001);
        // Only the first request is dropped. If the HTTP stack sent the call again, the second
        // copy would be answered: two requests would be recorded and no message returned, so the
        // checks below would fail.
        sim.ScriptDrop(operation, 1);
        QString message;
        if (operation == "UploadFeedback") {
            message = Invoke(*service, operation);
        } else {
            // ProcessFile is reached through UploadFile() and not through Invoke(). The file is
            // closed first so that its content is on disk when the wrapper opens it by name;
            // QTemporaryFile removes it only when the object goes.
            QTemporaryFile file;
            QVERIFY(file.open());
            file.write("fLaC");
            file.close();
            try {
                service->UploadFile(file.fileName(), "comment");
            } catch (const EExceptionWebService& e) {
                message = e.Message();
            }
        }
        QCOMPARE(RequestsOf(operation).size(), 1);
        QCOMPARE(message, operation == "UploadFeedback" ? LinkLost(operation) : LinkLostBlank(operation));
        // The connection was dropped before the model took anything in, so neither a file nor a
        // report may be stored.
        QVERIFY(sim.model().ReceivedFiles().isEmpty());
        QVERIFY(sim.model().Feedbacks().isEmpty());
        // The next user action reaches the service again.
        if (operation == "UploadFeedback")
            QCOMPARE(service->UploadFeedback("log", "report"), 1);
    }

    // Behind a TLS-terminating proxy the description, read over https, names the http address of
    // the host behind the proxy. The calls carry the owner's password: they go over https all the
    // same. The local service here speaks only TLS, with a certificate made for the test.
    void httpEndpointOfAnHttpsDescription()
    {
        TTlsService tls;
        QVERIFY2(tls.Error.isEmpty(), qPrintable(tls.Error));
        QCOMPARE(tls.Address.scheme(), QString("https"));
        // This service answers nothing but TLS, so a call sent to an http address would bring back
        // a failure message in place of "1.6 1001".
        QCOMPARE(tls.WelcomeAndLogin(tls.Address.toString()), QString("1.6 1001"));
        QCOMPARE(tls.Operations(), QStringList({"WSDL", "Welcome", "ClientAuth"}));
    }

    // An http description address of another computer is used in its https form, and the
    // wrapper says so for the event log; this computer's own loopback address keeps http.
    void httpAddressOfAnotherComputer_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("used");
        QTest::newRow("another computer") << "http://service.zorvel3.ru/Service.asmx?WSDL"
                                          << "https://service.zorvel3.ru/Service.asmx?WSDL";
        // 80 is the default port of http and is dropped, which leaves the default port of https. A
        // port chosen on purpose, such as 8080 in the next row, is kept.
        QTest::newRow("another computer, port 80") << "http://service.zorvel3.ru:80/Service.asmx?WSDL"
                                                   << "https://service.zorvel3.ru/Service.asmx?WSDL";
        QTest::newRow("another computer, port 8080") << "http://10.1.2.3:8080/Service.asmx?WSDL"
                                                     << "https://10.1.2.3:8080/Service.asmx?WSDL";
        QTest::newRow("https as given") << "https://service.zorvel3.ru/Service.asmx?WSDL"
                                        << "https://service.zorvel3.ru/Service.asmx?WSDL";
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:8123/Service.asmx?WSDL" << "http://127.0.0.1:8123/Service.asmx?WSDL";
        // The host is recognised without regard to case, and the address keeps its spelling.
        QTest::newRow("localhost") << "http://LocalHost:8123/Service.asmx?WSDL" << "http://LocalHost:8123/Service.asmx?WSDL";
        QTest::newRow("::1") << "http://[::1]:8123/Service.asmx?WSDL" << "http://[::1]:8123/Service.asmx?WSDL";
    }
    void httpAddressOfAnotherComputer()
    {
        QFETCH(QString, given);
        QFETCH(QString, used);
        // The constructor reads the setting, so it is emptied right after, before the checks, and
        // a failed check cannot leave it behind for other tests.
        Settings::SetValue("WSDL", given);
        const TServiceWrapper service;
        Settings::SetValue("WSDL", QString());
        QCOMPARE(service.WsdlAddress(), used);
        // An unchanged address must give no note; a changed one must be reported with both the
        // given and the used form.
        if (given == used) {
            QCOMPARE(service.AddressNote(), QString());
        } else {
            QVERIFY2(service.AddressNote().contains(given) && service.AddressNote().contains(used),
                     qPrintable(service.AddressNote()));
        }
    }

    // The same over the wire: the service, reached through a name of this computer that is not
    // "localhost", speaks only TLS; an http setting naming it still reaches it, and the login and
    // password go inside TLS.
    void httpSettingReachesTheServiceOverTls()
    {
        const QString name = OwnLoopbackName();
        if (name.isEmpty())
            QSKIP("this computer's name does not lead to 127.0.0.1");
        // The name has to be in the certificate, because the client connects by that name and
        // compares it.
        TTlsService tls(name);
        QVERIFY2(tls.Error.isEmpty(), qPrintable(tls.Error));
        // The port of the TLS service is kept and only scheme and host change, so the https form
        // the wrapper makes of this address leads to the same service.
        QUrl setting = tls.Address;
        setting.setScheme("http");
        setting.setHost(name);
        QCOMPARE(tls.WelcomeAndLogin(setting.toString()), QString("1.6 1001"));
        QCOMPARE(tls.Operations(), QStringList({"WSDL", "Welcome", "ClientAuth"}));
    }

    // A service of another build publishes another target namespace: the calls follow the
    // description the service publishes, not the namespace built into the program.
    void namespaceOfTheDescription()
    {
        const QString ns = "http://example.org/registrator-2/";
        // A service of its own, so the changed namespace does not reach the tests that use the
        // shared one.
        ServSim::ServiceSim other;
        other.SetNamespace(ns);
        other.model().Seed(kSerial);
        TServiceWrapper service(other.Start().toString());
        QCOMPARE(service.Welcome(), QString("1.6"));
        QCOMPARE(service.ClientAuth(kSerial, "owner", "secret"), 1001);
        QCOMPARE(service.UserList(kSerial), 5);
        QTemporaryFile file;
        QVERIFY(file.open());
        // The upload brings its own operations into the request list, so the loop below checks
        // their namespace as well as that of the simple calls.
        file.write(QByteArray(3000, 'z'));
        file.close();
        const QString result = service.UploadFile(file.fileName(), "comment");
        QVERIFY2(result.startsWith("OK"), qPrintable(result));
        QCOMPARE(other.model().ReceivedFiles().size(), 1);
        for (const Request& r : other.Requests()) {
            // Reading the description carries no call, so it has no action or body to check.
            if (r.operation == "WSDL")
                continue;
            QCOMPARE(r.Header("SOAPAction"), ('"' + ns + r.operation + '"').toUtf8());
            QVERIFY(ParseWireCall(r.body, ns).qualified);
        }
    }

    // Where the description leaves the namespace or an action out, the program's own contract
    // fills the gap.
    void contractFillsTheDescriptionsGaps()
    {
        QByteArray text = Description();
        const QByteArray ns = ServiceNamespace().toUtf8();
        const QByteArray declared = " targetNamespace=\"" + ns + '"';
        // The search starts at the definitions element, so the attribute removed is the one found
        // from there on.
        text.remove(text.indexOf(declared, text.indexOf("<wsdl:definitions")), declared.size());
        // Only Welcome loses its action; the other operations keep theirs. Together with the
        // missing namespace this leaves the wrapper nothing in the description to build Welcome's
        // action from.
        text.replace("soapAction=\"" + ns + "Welcome\" ", "");
        sim.ScriptAnswer("WSDL", text);
        auto service = Fresh();
        QCOMPARE(service->Welcome(), QString("1.6"));
        QCOMPARE(RequestsOf("Welcome").first().Header("SOAPAction"), ('"' + ServiceNamespace() + "Welcome\"").toUtf8());
    }

    // A description without an operation the program calls: a clear message naming it, and
    // nothing is sent for it.
    void operationMissingFromTheDescription_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        const QString missing = "Невозможно выполнить процедуру %1 веб-службы: её нет в описании веб-службы.";
        QTest::newRow("UserList") << "UserList" << missing.arg("UserList");
        QTest::newRow("UploadFileChank") << "UploadFileChank" << missing.arg("UploadFileChank");
    }
    void operationMissingFromTheDescription()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        QByteArray text = Description();
        const QByteArray start = "<wsdl:operation name=\"" + operation.toUtf8() + "\">";
        // The search starts at the binding, since a WSDL description names an operation in its
        // port type as well. Only the binding's entry is cut out.
        const qsizetype at = text.indexOf(start, text.indexOf("<wsdl:binding"));
        QVERIFY(at > 0);
        const QByteArray end = "</wsdl:operation>";
        // Removes the entry with its closing tag, which is 17 characters long. With the entry at
        // 100 and the closing tag at 400, 400 + 17 - 100 = 317 bytes go.
        text.remove(at, text.indexOf(end, at) + end.size() - at);
        sim.ScriptAnswer("WSDL", text);
        auto service = Fresh();
        // The login still works with the shortened description: a missing operation stops only the
        // calls that need it.
        QCOMPARE(service->ClientAuth(kSerial, "owner", "secret"), 1001);
        QString got;
        try {
            if (operation == "UserList") {
                service->UserList(kSerial);
            } else {
                // UploadFileChank is reached through UploadFile(). Even a file of four bytes needs
                // it, so the upload must stop with the message for the missing operation.
                QTemporaryFile file;
                QVERIFY(file.open());
                file.write("fLaC");
                file.close();
                service->UploadFile(file.fileName(), QString());
            }
        } catch (const EExceptionWebService& e) {
            got = e.Message();
        }
        QCOMPARE(got, message);
        QCOMPARE(RequestsOf(operation).size(), 0);
    }

    void clientAuthMapping_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("header");
        // A positive result is the owner's card and the only one here that sets the header. -2 is
        // a valid login of someone who is not the owner, 0 a wrong password, and -1 a serial that
        // is not the one seeded.
        QTest::newRow("owner") << kSerial << "owner" << "secret" << 1001 << true;
        QTest::newRow("someone who is not the owner") << kSerial << "ПЕТРОВА" << "petrova7" << -2 << false;
        QTest::newRow("wrong password") << kSerial << "owner" << "wrong" << 0 << false;
        QTest::newRow("owner of another device") << "Z3A99999" << "owner" << "secret" << -1 << false;
    }
    void clientAuthMapping()
    {
        QFETCH(QString, serial);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, result);
        QFETCH(bool, header);
        auto service = Fresh();
        QCOMPARE(service->ClientAuth(serial, login, password), result);
        QCOMPARE(service->HasAuthHeader(), header);
        // After a refusal OwnerLogin() stays empty, so the login that was tried is not kept.
        QCOMPARE(service->OwnerLogin(), header ? login : QString());
    }

    void refusedLoginKeepsTheEarlierHeader()
    {
        auto service = Fresh();
        QCOMPARE(service->ClientAuth(kSerial, "owner", "secret"), 1001);
        // Three ways to fail after a good login: two refusals by the service and a dropped
        // connection. None of them may replace or clear the header.
        QCOMPARE(service->ClientAuth(kSerial, "ПЕТРОВА", "petrova7"), -2);
        QCOMPARE(service->ClientAuth(kSerial, "owner", "bad"), 0);
        sim.ScriptDrop("ClientAuth");
        QCOMPARE(Invoke(*service, "ClientAuth"), LinkLostBlank("ClientAuth"));
        sim.ClearScript();
        sim.ClearRequests();
        QCOMPARE(service->UserList(kSerial), 5);
        // Read from the request itself, which shows what the wrapper sends and not merely what it
        // reports about its state.
        const WireCall call = ParseWireCall(RequestsOf("UserList").first().body, ServiceNamespace());
        QCOMPARE(call.header, QStringList({"Serial=", "Login=owner", "Password=secret"}));
    }

    void userListKeepsCardsOnFailure()
    {
        auto service = Fresh();
        service->ClientAuth(kSerial, "owner", "secret");
        QCOMPARE(service->UserList(kSerial), 5);
        // The third seeded card, taken by reference from the wrapper's list. Its checks are done
        // before the next UserList(), which may replace the list.
        const TUserCard& blocked = service->ServerCards().at(2);
        QCOMPARE(blocked.ID, 1003);
        QCOMPARE(blocked.Login, QString("КУЗНЕЦОВ"));
        QCOMPARE(blocked.Name, QString("Кузнецов Игорь Сергеевич"));
        QCOMPARE(blocked.State, 22);
        QVERIFY(!blocked.Owner);
        QVERIFY(service->ServerCards().first().Owner);
        sim.ScriptFault("UserList");
        QCOMPARE(Invoke(*service, "UserList"), LinkLost("UserList"));
        // The failed call leaves the five cards of the earlier answer in place. A successful empty
        // answer, as below, does replace them.
        QCOMPARE(service->ServerCardCount(), 5);
        // A device without cards on the service: an empty list, no failure.
        sim.ClearScript();
        sim.model().SetCards({});
        QCOMPARE(service->UserList(kSerial), 0);
        QVERIFY(service->ServerCards().isEmpty());
    }

    void firmwareVersionAskedOnce()
    {
        auto service = Fresh();
        service->ClientAuth(kSerial, "owner", "secret");
        // The fault is used up by one call. The failure must not count as having asked, so the
        // next call goes to the service again.
        sim.ScriptFault("GetLastFirmwareVersion", 1);
        QCOMPARE(Invoke(*service, "GetLastFirmwareVersion"), LinkLost("GetLastFirmwareVersion"));
        QVERIFY(!service->VersionsLoaded());
        sim.model().SetVersions({"1.6", "2.7", "3.4", "1.0.4"});
        const TVersion first = service->GetLastFirmwareVersion();
        QCOMPARE(first.FirmwareVersion, QString("3.4"));
        QCOMPARE(first.ImageVersion, QString("2.7"));
        QVERIFY(service->VersionsLoaded());
        // The service now has 3.5, but the wrapper must still give the 3.4 it read before. Two
        // requests in all, the failed one and the good one, prove that it did not ask again.
        sim.model().SetVersions({"1.6", "2.8", "3.5", "1.0.4"});
        const TVersion second = service->GetLastFirmwareVersion();
        QCOMPARE(second.FirmwareVersion, QString("3.4"));
        QCOMPARE(RequestsOf("GetLastFirmwareVersion").size(), 2);   // the failed one and one more
        // Welcome writes the pair too, without marking it as read from GetLastFirmwareVersion.
        service->Welcome();
        // Welcome replaced 3.4 with 3.5 in the same fields, and GetLastFirmwareVersion() hands
        // that out without a third request.
        QCOMPARE(service->FirmwareVersion(), QString("3.5"));
        QCOMPARE(service->GetLastFirmwareVersion().FirmwareVersion, QString("3.5"));
        QCOMPARE(RequestsOf("GetLastFirmwareVersion").size(), 2);
    }

    void feedback()
    {
        auto service = Fresh();
        // With nothing to send the wrapper reports success, 1, without contacting the service: not
        // even the description is read.
        QCOMPARE(service->UploadFeedback(QString(), QString()), 1);
        QCOMPARE(RequestsOf("UploadFeedback").size(), 0);
        QCOMPARE(RequestsOf("WSDL").size(), 0);

        QCOMPARE(service->UploadFeedback(QString(), "Спасибо"), 1);
        const WireCall call = ParseWireCall(RequestsOf("UploadFeedback").first().body, ServiceNamespace());
        QCOMPARE(call.params.first(), QString("flog="));   // an empty byte array is an empty value
        // Written out by hand as a check apart from Utf16Base64(). Seven letters give 14 bytes,
        // low byte first: the first letter is U+0421, so 0x21, which is "!", then 0x04. The length
        // is given so that the comparison covers all 14.
        QCOMPARE(QByteArray::fromBase64(call.Param("frep").toLatin1()), QByteArray("!\x04\x3f\x04\x30\x04\x41\x04\x38\x04\x31\x04\x3e\x04", 14));
        QCOMPARE(sim.model().Feedbacks().last().report, QString("Спасибо"));

        sim.model().SetFeedbackResult(-1);
        // A negative answer from the service is returned as the result; it is not turned into an
        // exception.
        QCOMPARE(service->UploadFeedback("log", QString()), -1);
    }

    void newsAndRelease()
    {
        sim.model().SetNews("<b>Новое</b>");
        auto service = Fresh();
        // The markup arrives as it was set: escaped on the wire, but not stripped or left escaped
        // in the result.
        QCOMPARE(service->GetNews(), QString("<b>Новое</b>"));
        sim.model().SetNews(QString());
        // Empty news is a valid answer and not a failure.
        QCOMPARE(service->GetNews(), QString());
        service->ClientAuth(kSerial, "owner", "secret");
        // The release text keeps its CR LF line ends on the way.
        QCOMPARE(service->GetLastFirmware(), sim.model().ReleaseText());
    }
};

QTEST_GUILESS_MAIN(TestServiceWrap)
#include "tst_servicewrap.moc"
