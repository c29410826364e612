// The XML of requests and responses, the Base64 form of byte arrays and the endpoint lookup.
#include "ServiceContract.h"
#include "SoapClient.h"
#include "SoapEnvelope.h"
#include "TestSupport.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {
// The target namespace these tests pass to the envelope functions. Leaves shortens it to "tns", so
// an expected list shows at once whether an element landed in it.
const QString kNs = QStringLiteral("http://example.test/zorvel/");
const QString kEnv = QString::fromLatin1(kSoapEnvelopeNamespace);

// Wraps the inner XML in a SOAP envelope and body. The two-argument arg() fills both places in one
// pass, so a "%1" inside the inner text would stay as it is.
QByteArray Response(const QString& inner)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<soap:Envelope xmlns:soap=\"%1\"><soap:Body>%2</soap:Body></soap:Envelope>")
        .arg(kEnv, inner)
        .toUtf8();
}

// The element texts of a request, in document order, as "ns|name=text" for leaves.
QStringList Leaves(const QByteArray& xml)
{
    // An element counts as a leaf when its end tag follows its own start tag with no other start
    // tag between. For <a><b>x</b></a> the start of b replaces the name and text of a, the end of
    // b adds "b=x" and clears the flag, and the end of a adds nothing. Malformed XML ends the loop
    // with the leaves read so far.
    QStringList leaves;
    QXmlStreamReader r(xml);
    QString text;
    bool leaf = false;
    QString ns, name;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            leaf = true;
            text.clear();
            ns = r.namespaceUri().toString();
            name = r.name().toString();
        } else if (r.isCharacters()) {
            // The reader may deliver one text in several pieces, for instance around character
            // references, so the pieces are joined until the end tag.
            text += r.text();
        } else if (r.isEndElement()) {
            // A foreign namespace is written out in full and an absent one as an empty prefix, so
            // either makes the comparison with the expected "tns|" entry fail.
            if (leaf)
                leaves << QStringLiteral("%1|%2=%3").arg(ns == kNs ? "tns" : ns, name, text);
            leaf = false;
        }
    }
    return leaves;
}
}

// Checks the pure text functions without a server: what BuildEnvelope writes is read back through
// Leaves, while ParseResponse and ReadDescription get hand-made XML. Qt Test runs a slot once per
// row of the slot of the same name ending in _data, so the column names there must match the
// QFETCH names.
class TestSoapEnvelope : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void base64Lines_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("lineBreaks");
        QTest::addColumn<bool>("endsWithBreak");
        // A line holds 76 characters, which is 57 bytes, and a full line is followed by CR LF even
        // when it is the last. So 57 bytes give 76 + 2 = 78 characters, and 58 bytes give 78 + 4 =
        // 82.
        QTest::newRow("empty") << 0 << 0 << 0 << false;
        QTest::newRow("one group") << 3 << 4 << 0 << false;
        QTest::newRow("one group short of a line") << 54 << 72 << 0 << false;
        // 56 bytes are 18 whole groups and 2 bytes over. The padded 19th group fills the line to
        // 76 characters, so the break follows here as it does after 57 bytes.
        QTest::newRow("padded to a full line") << 56 << 78 << 1 << true;
        QTest::newRow("exactly one line") << 57 << 78 << 1 << true;
        QTest::newRow("one byte over a line") << 58 << 82 << 1 << false;
        // 10240 = 179 * 57 + 37. The 179 full lines take 179 * 78 = 13962 characters and the
        // remaining 37 bytes take 52, together 14014.
        QTest::newRow("full chunk") << 10240 << 14014 << 179 << false;
        // 25000 bytes leave 25000 - 2 * 10240 = 4520 for the third chunk. That is 79 full lines
        // and 17 bytes: 79 * 78 + 24 = 6186 characters.
        QTest::newRow("last chunk of 25000 bytes") << 4520 << 6186 << 79 << false;
    }
    void base64Lines()
    {
        QFETCH(int, bytes);
        QFETCH(int, characters);
        QFETCH(int, lineBreaks);
        QFETCH(bool, endsWithBreak);
        QByteArray data(bytes, Qt::Uninitialized);
        // The step of 7 has no common factor with 256, so the larger rows run through every byte
        // value, zero included.
        for (int i = 0; i < bytes; ++i)
            data[i] = char(i * 7 + 3);
        const QString text = Base64Lines(data);
        QCOMPARE(text.size(), characters);
        QCOMPARE(int(text.count(QLatin1String("\r\n"))), lineBreaks);
        QCOMPARE(text.endsWith(QLatin1String("\r\n")), endsWithBreak);
        const QStringList lines = text.split(QLatin1String("\r\n"));
        // The piece after the last break is left out: it is empty when the text ends with a break
        // and shorter than a line otherwise.
        for (int i = 0; i + 1 < lines.size(); ++i)
            QCOMPARE(lines[i].size(), 76);
        // fromBase64 in its default mode skips characters outside the alphabet, so the line breaks
        // need not be removed first.
        QCOMPARE(QByteArray::fromBase64(text.toLatin1()), data);
    }

    void utf16LittleEndian()
    {
        QCOMPARE(Utf16LeBytes(QString()), QByteArray());
        // The letters are U+0041 and U+0436, low byte first: 41 00 36 04. The length 4 is given
        // because the second byte is zero and would otherwise end the literal.
        QCOMPARE(Utf16LeBytes(QStringLiteral("Aж")), QByteArray("A\x00\x36\x04", 4));
    }

    void envelopeWithoutHeader()
    {
        // The password holds characters that are markup in XML. Leaves reads them back unescaped,
        // so the comparison proves that the receiver gets the text as typed.
        const QByteArray xml = BuildEnvelope(kNs, "ClientAuth",
                                             {TSoapNode::Leaf("serial", "0012AB34"), TSoapNode::Leaf("login", "ольга"),
                                              TSoapNode::Leaf("passwd", "p<&>\"")},
                                             nullptr);
        QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        QVERIFY(!xml.contains("Header"));
        QCOMPARE(Leaves(xml), QStringList({"tns|serial=0012AB34", "tns|login=ольга", "tns|passwd=p<&>\""}));
    }

    // A text XML cannot carry would be sent changed: the call fails instead.
    void characterThatCannotBeSent()
    {
        // The zero character is added as a QChar because inside the literal it would end the
        // string. XML 1.0 has no way to write it, not even as a character reference.
        QVERIFY_THROWS_EXCEPTION(ESoapError, BuildEnvelope(kNs, "ClientAuth",
                                                           {TSoapNode::Leaf("serial", QString("Z3A") + QChar(0) + "17")},
                                                           nullptr));
        // The same rule for the header: the body is empty here, so the failure can come from the
        // password alone.
        const AuthSoapHd header{QString(), "owner", QString("sec") + QChar(1) + "ret"};
        QVERIFY_THROWS_EXCEPTION(ESoapError, BuildEnvelope(kNs, "UserList", {}, &header));
    }

    void envelopeWithHeader()
    {
        // The serial is a null string, yet its element must still be sent, empty and in first
        // place: the expected list begins with "tns|Serial=".
        const AuthSoapHd header{QString(), "owner", "secret"};
        TSoapNode chank;
        chank.name = "chank";
        // An XML reader turns a bare CR LF into a single LF. The pair comes back whole below only
        // if the CR was written as a character reference.
        chank.children = {TSoapNode::Leaf("fileName", "a.flac"), TSoapNode::Leaf("base64", "QUJD\r\nREVG")};
        const QByteArray xml = BuildEnvelope(kNs, "UploadFileChank", {chank}, &header);
        QCOMPARE(Leaves(xml), QStringList({"tns|Serial=", "tns|Login=owner", "tns|Password=secret",
                                           "tns|fileName=a.flac", "tns|base64=QUJD\r\nREVG"}));
        // The header comes before the body, both in the envelope namespace.
        QXmlStreamReader r(xml);
        QStringList order;
        // readNextStartElement returns false at an end tag as well as at the end of the document.
        // The second condition carries the walk on past end tags, and the check inside the loop
        // ignores them.
        while (r.readNextStartElement() || !r.atEnd())
            if (r.isStartElement() && r.namespaceUri() == kEnv)
                order << r.name().toString();
        QCOMPARE(order, QStringList({"Envelope", "Header", "Body"}));
    }

    void parseResult()
    {
        // The node returned is the result element, not the response element around it. A child
        // that is absent is reported as null, which callers must check before they use it.
        const TSoapNode result = ParseResponse(
            Response(QStringLiteral("<WelcomeResponse xmlns=\"%1\"><WelcomeResult><WSVersion>1.6</WSVersion>"
                                    "<NewsReady>true</NewsReady></WelcomeResult></WelcomeResponse>")
                         .arg(kNs)),
            kNs, "Welcome");
        QCOMPARE(result.name, QString("WelcomeResult"));
        QCOMPARE(result.children.size(), 2);
        QCOMPARE(result.Child("WSVersion")->text, QString("1.6"));
        QVERIFY(!result.Child("SoftVersion"));
    }

    void parseNullResult()
    {
        // A response element without a result is a valid answer, not an error: it gives a node
        // with an empty name.
        const TSoapNode result =
            ParseResponse(Response(QStringLiteral("<GetNewsResponse xmlns=\"%1\"/>").arg(kNs)), kNs, "GetNews");
        QVERIFY(result.name.isEmpty());
    }

    void parseFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        // A piece of text the error must contain, so that a row passes for its own reason and not
        // through some other failure.
        QTest::addColumn<QString>("needle");
        QTest::newRow("fault") << Response(QStringLiteral("<soap:Fault><faultcode>soap:Server</faultcode>"
                                                          "<faultstring>Нет доступа</faultstring></soap:Fault>"))
                               << "Нет доступа";
        // Every row is parsed as the answer to GetNews, so a well-formed answer to Hello must be
        // refused by name.
        QTest::newRow("other operation")
            << Response(QStringLiteral("<HelloResponse xmlns=\"%1\"><HelloResult/></HelloResponse>").arg(kNs))
            << "HelloResponse";
        QTest::newRow("other namespace")
            << Response("<GetNewsResponse xmlns=\"http://other.test/\"><GetNewsResult/></GetNewsResponse>")
            << "other.test";
        // The prefix n puts the response element in the right namespace, but the result without a
        // prefix is in none.
        QTest::newRow("unqualified result")
            << Response(QStringLiteral("<n:GetNewsResponse xmlns:n=\"%1\"><GetNewsResult>x</GetNewsResult>"
                                       "</n:GetNewsResponse>")
                            .arg(kNs))
            << "namespace";
        QTest::newRow("not xml") << QByteArray("<html><body>Bad gateway") << "XML";
        QTest::newRow("not an envelope") << QByteArray("<a/>") << "envelope";
        QTest::newRow("empty body") << Response(QString()) << "no body";
        // Deep enough to exhaust the stack of a reader that follows the nesting as it comes.
        QTest::newRow("nested without end")
            << Response(QStringLiteral("<GetNewsResponse xmlns=\"%1\"><GetNewsResult>").arg(kNs)
                        + QStringLiteral("<a>").repeated(1000000))
            << "deep";
    }
    void parseFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, needle);
        try {
            ParseResponse(body, kNs, "GetNews");
            // Reached when the parser accepts the body. QFAIL records the failure and returns; it
            // throws nothing that the handler below could catch.
            QFAIL("no failure");
        } catch (const ESoapError& e) {
            QVERIFY2(e.Message().contains(needle), qPrintable(e.Message()));
        }
    }

    void endpoint_data()
    {
        QTest::addColumn<QString>("location");
        // An empty endpoint means that ReadDescription must throw for this location.
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("absolute") << "https://svc.test/Service.asmx" << "https://svc.test/Service.asmx";
        // The location is resolved against the address of the description: "/soap" keeps its host
        // and port and replaces the path and the query.
        QTest::newRow("relative") << "/soap" << "http://127.0.0.1:8123/soap";
        QTest::newRow("file address refused") << "file:///etc/passwd" << "";
        QTest::newRow("empty") << "" << "";
    }
    void endpoint()
    {
        QFETCH(QString, location);
        QFETCH(QString, endpoint);
        // The wanted port sits beside a SOAP 1.2 port and inside a second service of another name.
        const QByteArray wsdl = QStringLiteral(
            "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\""
            " xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\">"
            "<service name=\"other\"><port name=\"zorvelSoap\"><soap:address location=\"http://wrong.test/\"/></port></service>"
            "<service name=\"zorvel\">"
            "<port name=\"zorvelSoap12\"><soap12:address location=\"http://wrong12.test/\"/></port>"
            "<port name=\"zorvelSoap\"><soap:address location=\"%1\"/></port>"
            "</service></definitions>")
                                    .arg(location)
                                    .toUtf8();
        const QUrl base("http://127.0.0.1:8123/Service.asmx?WSDL");
        if (endpoint.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(ESoapError, ReadDescription(wsdl, base, "zorvel", "zorvelSoap"));
        } else {
            QCOMPARE(ReadDescription(wsdl, base, "zorvel", "zorvelSoap").endpoint.toString(), endpoint);
        }
    }

    // Behind a TLS-terminating proxy the description, read over https, names the http address of
    // the host behind the proxy: the calls, which carry the owner's password, go over https.
    void httpsDescriptionKeepsCallsOnHttps_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("endpoint");
        const QString https = "https://svc.test/Service.asmx?WSDL";
        QTest::newRow("http endpoint") << https << "http://svc.test/Service.asmx" << "https://svc.test/Service.asmx";
        // 80 is the default port of http and must not be carried over to https, where it would
        // name the wrong listener. A port given on purpose, such as 8080 in the next row, is kept.
        QTest::newRow("http endpoint on port 80")
            << https << "http://svc.test:80/Service.asmx" << "https://svc.test/Service.asmx";
        QTest::newRow("http endpoint on another port")
            << https << "http://svc.test:8080/Service.asmx" << "https://svc.test:8080/Service.asmx";
        QTest::newRow("https endpoint") << https << "https://svc.test/Service.asmx" << "https://svc.test/Service.asmx";
        // Over plain http the calls stay on this computer: an endpoint of another one is called over
        // https, as is one that the description of another computer names.
        const QString loopback = "http://127.0.0.1:8123/Service.asmx?WSDL";
        QTest::newRow("loopback description, endpoint of another computer")
            << loopback << "http://svc.test:8080/Service.asmx" << "https://svc.test:8080/Service.asmx";
        QTest::newRow("loopback description, endpoint on 127.0.0.1")
            << loopback << "http://127.0.0.1:8123/Service.asmx" << "http://127.0.0.1:8123/Service.asmx";
        QTest::newRow("loopback description, endpoint on localhost")
            << loopback << "http://localhost:8123/Service.asmx" << "http://localhost:8123/Service.asmx";
        // The IPv6 loopback address counts as this computer too, so the endpoint keeps plain http.
        QTest::newRow("loopback description, endpoint on ::1")
            << loopback << "http://[::1]:8123/Service.asmx" << "http://[::1]:8123/Service.asmx";
        QTest::newRow("description of another computer over http")
            << "http://svc.test/Service.asmx?WSDL" << "http://svc.test/Service.asmx" << "https://svc.test/Service.asmx";
    }
    void httpsDescriptionKeepsCallsOnHttps()
    {
        QFETCH(QString, description);
        QFETCH(QString, location);
        QFETCH(QString, endpoint);
        const TServiceDescription read =
            ReadDescription(ServiceDescription(location), QUrl(description), "zorvel", "zorvelSoap");
        QCOMPARE(read.endpoint.toString(), endpoint);
        // The flag reports a change of scheme. It stays false when the location was https already
        // and when a loopback endpoint is left on http.
        QCOMPARE(read.endpointMadeSecure, location.startsWith("http:") && endpoint.startsWith("https:"));
    }
};

// These tests need no window system, so the program runs on a QCoreApplication.
QTEST_GUILESS_MAIN(TestSoapEnvelope)
#include "tst_soapenvelope.moc"
