// The local web service over real HTTP on 127.0.0.1, seen through hand-written envelopes.
#include "ServiceContract.h"
#include "ServiceSim.h"
#include "SoapProbe.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

using namespace ServSim;

// The order counts: descriptionDeclaresTheContract compares this list with the port type and the
// binding entry by entry.
static const QStringList Operations = {"Hello", "Welcome", "ClientAuth", "UserList", "GetLastFirmwareVersion",
                                       "GetLastFirmware", "GetNews", "UploadNews", "UploadFeedback",
                                       "ProcessFile", "UploadFileChank"};
// Operations whose binding declares a SOAP header, in the order of the list above. Declared does
// not mean required: headerRules expects GetLastFirmware to answer without one.
static const QStringList HeaderOperations = {"UserList", "GetLastFirmwareVersion", "GetLastFirmware",
                                             "UploadFeedback", "ProcessFile", "UploadFileChank"};

// Byte i depends on its position, and the shifted term keeps the 256-byte blocks from being alike:
// byte 0 is 0, byte 256 is 2. The pattern repeats only after 32768 bytes, so in a 25000-byte file
// a chunk put in the wrong place changes the content. Size 0 gives an empty array.
static QByteArray TestFile(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31 + (i >> 7)) & 0xFF);
    return data;
}

// Encodes the text as UTF-16 with the low byte first and no byte order mark, then as Base64. "x"
// becomes the bytes 78 00 and so "eAA="; an empty text stays empty.
static QString Utf16Base64(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return QString::fromLatin1(bytes.toBase64());
}

// All tests share one running service and one probe. initTestCase starts the service once, and
// init puts its model, script and request log back before each test, so a test may change them
// freely but must not stop the shared service.
class ServiceSimTest : public QObject {
    Q_OBJECT

    ServiceSim sim;
    // The address as Start returns it, with the WSDL query; endpoint is the same address without
    // the query, where calls are posted.
    QUrl wsdl;
    QUrl endpoint;
    std::unique_ptr<SoapProbe> probe;

    // value(0) gives an empty string when the result element is absent, so a fault shows up as a
    // failed comparison and not as an index out of range.
    QString Result(const HttpAnswer& answer, const QString& operation)
    {
        return ElementTexts(answer.body, operation + "Result").value(0);
    }

    // Sends the chunk of file at start; returns the service's reply.
    QString SendChunk(const QByteArray& file, int start, const QString& name = "M0001.flac")
    {
        // mid stops at the end of the file: for 25000 bytes the chunk at 20480 has 4520 bytes.
        const QByteArray chunk = file.mid(start, 10240);
        const HttpAnswer answer = probe->Call(
            "UploadFileChank", SoapProbe::Chank(name, chunk, file, start, SoapProbe::Base64Lines(chunk)),
            SoapProbe::OwnerHeader());
        // A failed call comes back as readable text, so a comparison with "OK" fails with the HTTP
        // status and fault string in its message.
        if (answer.status != 200)
            return "HTTP " + QString::number(answer.status) + " " + Fault(answer.body).second;
        return Result(answer, "UploadFileChank");
    }

    // Closes the upload of the named file. The comment travels as Base64 of UTF-16, so it needs no
    // XML escaping, while the name is pasted in as it is.
    QString ProcessFile(const QString& comment = {}, const QString& name = "M0001.flac")
    {
        const HttpAnswer answer = probe->Call(
            "ProcessFile", "<z:fileName>" + name + "</z:fileName><z:Comment>" + Utf16Base64(comment) + "</z:Comment>",
            SoapProbe::OwnerHeader());
        return Result(answer, "ProcessFile");
    }

private slots:
    // Runs once before the first test. If the service could not start, Start returns an empty
    // address and the run ends here instead of failing in every test.
    void initTestCase()
    {
        wsdl = sim.Start();
        QVERIFY(wsdl.isValid());
        endpoint = wsdl.adjusted(QUrl::RemoveQuery);
        probe = std::make_unique<SoapProbe>(endpoint);
    }

    // Runs before each test function and each data row. Tests leave emptied cards, a changed
    // feedback result or lasting faults behind, and others rely on the seeded accounts and count
    // the recorded requests from zero.
    void init()
    {
        sim.model().Seed(Model::DefaultSerial);
        sim.ClearScript();
        sim.ClearRequests();
    }

    void descriptionNamesItsOwnEndpoint_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("upper case") << "WSDL";
        QTest::newRow("lower case") << "wsdl";
    }
    // The query is accepted in either case, and the answer must equal, byte for byte, the
    // description generated for the address the client used.
    void descriptionNamesItsOwnEndpoint()
    {
        QFETCH(QString, query);
        QUrl url = endpoint;
        url.setQuery(query);
        const HttpAnswer answer = probe->Get(url);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.contentType.startsWith("text/xml"));
        QCOMPARE(answer.body, ServiceDescription(endpoint.toString()));
    }

    // The document as a SOAP toolkit reads it: port type, binding, service and port.
    void descriptionDeclaresTheContract()
    {
        // The description is generated directly, without HTTP, for an address the running service
        // does not have. That shows that the location comes from the argument.
        const QByteArray wsdlText = ServiceDescription("http://example.test/Service.asmx");
        QXmlStreamReader reader(wsdlText);
        QStringList portTypeOperations, boundOperations, actions, withHeader;
        // section remembers which part of the document the reader is in, since operation elements
        // occur in both the port type and the binding.
        QString section, location, targetNamespace, serviceName, portName, elementForm;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            // Reads from the element the reader stands on and returns a copy, so the value
            // outlives the next readNext.
            const auto attribute = [&](const char* name) { return reader.attributes().value(name).toString(); };
            const QStringView name = reader.name();
            // Inside the binding an operation element appears twice: the WSDL one carries the
            // name, the SOAP one the soapAction, and the namespace ending tells them apart. The
            // WSDL test must come first, because the branch after it takes whatever operation is
            // left. A header belongs to the operation named last, so one operation with two
            // headers would appear twice in withHeader and fail the comparison.
            if (name == u"definitions")
                targetNamespace = attribute("targetNamespace");
            else if (name == u"schema")
                elementForm = attribute("elementFormDefault");
            else if (name == u"portType" || name == u"binding")
                section = name.toString();
            else if (name == u"operation" && section == "portType" && reader.namespaceUri().endsWith(u"/wsdl/"))
                portTypeOperations << attribute("name");
            else if (name == u"operation" && section == "binding" && reader.namespaceUri().endsWith(u"/wsdl/"))
                boundOperations << attribute("name");
            else if (name == u"operation" && section == "binding")
                actions << attribute("soapAction");
            else if (name == u"header" && section == "binding")
                withHeader << boundOperations.last();
            else if (name == u"service") {
                section = "service";
                serviceName = attribute("name");
            }
            else if (name == u"port")
                portName = attribute("name");
            else if (name == u"address")
                location = attribute("location");
        }
        // The loop also ends at a parse error, so without this check a broken document would only
        // show up as puzzling list differences.
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(targetNamespace, ServiceNamespace());
        // The closing slash matters because a SOAPAction is the namespace and the operation name
        // joined with nothing between them.
        QVERIFY(ServiceNamespace().startsWith("http://") && ServiceNamespace().endsWith("/"));
        // Qualified means that parameters carry the service namespace too, which is why the
        // envelopes here write z: before each of them.
        QCOMPARE(elementForm, "qualified");
        QCOMPARE(portTypeOperations, Operations);
        QCOMPARE(boundOperations, Operations);
        QStringList expectedActions;
        for (const QString& operation : Operations)
            expectedActions << ServiceNamespace() + operation;
        QCOMPARE(actions, expectedActions);
        QCOMPARE(withHeader, HeaderOperations);
        QCOMPARE(serviceName, "zorvel");
        QCOMPARE(portName, "zorvelSoap");
        QCOMPARE(location, "http://example.test/Service.asmx");
    }

    // The address holds an ampersand, quotes and angle brackets. The reader undoes the escaping,
    // so getting the same text back shows that each was escaped exactly once; a bare ampersand
    // would already be a parse error.
    void descriptionEscapesTheEndpoint()
    {
        const QString address = "http://h.test/S.asmx?a=1&b=\"<2>\"";
        QXmlStreamReader reader(ServiceDescription(address));
        QString location;
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"address")
                location = reader.attributes().value("location").toString();
        QVERIFY(!reader.hasError());
        QCOMPARE(location, address);
    }

    void welcomeAnswersTheModel_data()
    {
        QTest::addColumn<QString>("wsVersion");
        QTest::addColumn<bool>("newsReady");
        QTest::newRow("current") << "1.6" << true;
        // The service version can be set apart from the others: the model is given 1.6, yet the
        // answer must say 1.7.
        QTest::newRow("other version, no news") << "1.7" << false;
        QTest::newRow("empty version") << "" << true;
    }
    void welcomeAnswersTheModel()
    {
        QFETCH(QString, wsVersion);
        QFETCH(bool, newsReady);
        // The four versions are, in order, service, image, firmware and software. They differ from
        // one another so that a mixed-up field is noticed.
        sim.model().SetVersions({"1.6", "4.1", "5.0", "2.0.1"});
        sim.SetWSVersion(wsVersion);
        sim.model().SetNewsReady(newsReady);
        const HttpAnswer answer = probe->Call("Welcome");
        QCOMPARE(answer.status, 200);
        // The order of the children is checked as well as their names, since the contract
        // describes a sequence.
        QCOMPARE(ChildNames(answer.body, "WelcomeResult"),
                 QStringList({"WSVersion", "ImageVersion", "FirmwareVersion", "SoftVersion", "NewsReady"}));
        // For the empty version the expected list holds one empty string: the element must be
        // present but empty. A missing element would give an empty list.
        QCOMPARE(ElementTexts(answer.body, "WSVersion"), QStringList{wsVersion});
        QCOMPARE(ElementTexts(answer.body, "ImageVersion"), QStringList{"4.1"});
        QCOMPARE(ElementTexts(answer.body, "FirmwareVersion"), QStringList{"5.0"});
        QCOMPARE(ElementTexts(answer.body, "SoftVersion"), QStringList{"2.0.1"});
        QCOMPARE(ElementTexts(answer.body, "NewsReady"), QStringList{newsReady ? "true" : "false"});
    }

    void clientAuthTellsOwnersFromOthers_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("owner");
        const QString device = Model::DefaultSerial;
        // Logins match in any case, passwords only exactly. The ID tells the outcomes apart: a
        // positive number is a known person, 0 a refused login, -1 a serial that is not this
        // device's. Owner is a separate answer, so 1002 is recognised and still not an owner.
        QTest::newRow("owner") << device << "owner" << "secret" << 1001 << "true";
        QTest::newRow("owner in upper case") << device << "OWNER" << "secret" << 1001 << "true";
        QTest::newRow("wrong password") << device << "owner" << "Secret" << 0 << "false";
        QTest::newRow("unknown login") << device << "nobody" << "secret" << 0 << "false";
        QTest::newRow("empty login and password") << device << "" << "" << 0 << "false";
        QTest::newRow("card without account") << device << "ВАСИЛЬЕВ" << "" << 0 << "false";
        QTest::newRow("person owning no device") << device << "ПЕТРОВА" << "petrova7" << 1002 << "false";
        QTest::newRow("owner of another device") << "Z3B00099" << "owner" << "secret" << -1 << "false";
    }
    void clientAuthTellsOwnersFromOthers()
    {
        QFETCH(QString, serial);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, id);
        QFETCH(QString, owner);
        const HttpAnswer answer = probe->Call("ClientAuth", "<z:serial>" + serial + "</z:serial><z:login>" + login
                                                                + "</z:login><z:passwd>" + password + "</z:passwd>");
        // A refused login is an ordinary answer with status 200, not a fault; only the fields tell
        // the client that it failed.
        QCOMPARE(answer.status, 200);
        QCOMPARE(ChildNames(answer.body, "ClientAuthResult"),
                 QStringList({"ID", "Login", "Password", "Name", "Serial", "State", "Owner"}));
        QCOMPARE(ElementTexts(answer.body, "ID"), QStringList{QString::number(id)});
        QCOMPARE(ElementTexts(answer.body, "Owner"), QStringList{owner});
        // The password element is present but blank in each row, even when the login was right.
        QCOMPARE(ElementTexts(answer.body, "Password"), QStringList{""});
    }

    void userListListsTheDeviceCards()
    {
        const QString call = QString("<z:serial>%1</z:serial>").arg(Model::DefaultSerial);
        // The login in the SOAP header is matched without regard to case too, as in ClientAuth.
        const HttpAnswer answer = probe->Call("UserList", call, SoapProbe::OwnerHeader("OWNER"));
        QCOMPARE(answer.status, 200);
        QCOMPARE(ElementTexts(answer.body, "ID"), QStringList({"1001", "1002", "1003", "1004", "1005"}));
        QCOMPARE(ElementTexts(answer.body, "Login"),
                 QStringList({"owner", "ПЕТРОВА", "КУЗНЕЦОВ", "СОКОЛОВА", "ВАСИЛЬЕВ"}));
        QCOMPARE(ElementTexts(answer.body, "State"), QStringList({"21", "21", "22", "23", "21"}));
        QCOMPARE(ElementTexts(answer.body, "Owner"), QStringList({"true", "false", "false", "false", "false"}));
        // Five cards give five password elements, each of them blank.
        QCOMPARE(ElementTexts(answer.body, "Password"), QStringList(5, ""));
        QCOMPARE(ChildNames(answer.body, "TUserCard"),
                 QStringList({"ID", "Login", "Password", "Name", "Serial", "State", "Owner"}));

        // With no cards left the owner's header is still accepted, so the header check does not
        // depend on the card list. The answer then holds an empty result element and no fault.
        sim.model().SetCards({});
        const HttpAnswer empty = probe->Call("UserList", call, SoapProbe::OwnerHeader());
        QCOMPARE(empty.status, 200);
        QCOMPARE(ElementTexts(empty.body, "UserListResult"), QStringList{""});
        QVERIFY(ElementTexts(empty.body, "TUserCard").isEmpty());

        // Valid owner credentials do not help with a foreign serial: this is refused as the
        // client's mistake, where ClientAuth answers such a serial with the ID -1.
        const HttpAnswer foreign = probe->Call("UserList", "<z:serial>Z3B00099</z:serial>", SoapProbe::OwnerHeader());
        QCOMPARE(foreign.status, 500);
        QCOMPARE(Fault(foreign.body).first, "soap:Client");
    }

    void firmwareAndNewsComeFromTheModel()
    {
        const HttpAnswer versions = probe->Call("GetLastFirmwareVersion", {}, SoapProbe::OwnerHeader());
        QCOMPARE(ChildNames(versions.body, "GetLastFirmwareVersionResult"),
                 QStringList({"ImageVersion", "FirmwareVersion"}));
        QCOMPARE(ElementTexts(versions.body, "ImageVersion"), QStringList{"2.5"});
        QCOMPARE(ElementTexts(versions.body, "FirmwareVersion"), QStringList{"3.2"});

        // Called without a header. Equality with the model's text also shows that the CR LF pairs
        // came through the XML, where a literal CR would have been lost.
        const QString release = Result(probe->Call("GetLastFirmware"), "GetLastFirmware");
        QCOMPARE(release, sim.model().ReleaseText());
        const QStringList lines = release.split("\r\n");
        // Looks for an LF preceded by anything but a CR, which would betray a line with a bare LF.
        QVERIFY2(!release.contains(QRegularExpression("[^\r]\n")), "every line ends in CR LF");
        QCOMPARE(lines.first(), "[IMAGE]");
        QCOMPARE(lines.at(1), "VERSION=2.5");
        // FL_VERSION becomes 2.5, as the image's last line
        QCOMPARE(lines.at(lines.indexOf("[COMMANDS]") - 1), "13312,2=0502");
        QVERIFY(lines.indexOf("[COMMANDS]") < lines.indexOf("[FIRMWARE]"));
        QCOMPARE(lines.at(lines.indexOf("[FIRMWARE]") + 1), "VERSION=3.2");
        // The text ends in CR LF, so split leaves an empty last entry and the last real line is
        // the one before it.
        QCOMPARE(lines.at(lines.size() - 2), "q");

        // Markup, an ampersand, quotes and a CR LF in one text: the news must arrive as text, with
        // nothing read as XML and no line end changed.
        sim.model().SetNews("<b>Жирный</b><br>строка & <a href=\"https://x.test/\">ссылка</a>\r\nконец");
        QCOMPARE(Result(probe->Call("GetNews"), "GetNews"), sim.model().News());
        QVERIFY(!Result(probe->Call("Hello"), "Hello").isEmpty());
    }

    void feedbackIsStoredAsText()
    {
        // The tab, the line end and, in the report, the angle brackets need no escaping here,
        // because both texts travel as Base64.
        const QString log = "Ошибка\t01.02.2024 10:00:00\tНет связи\r\n";
        const QString report = "Спасибо! \"Кавычки\" & <угловые>";
        HttpAnswer answer = probe->Call("UploadFeedback",
                                        "<z:flog>" + Utf16Base64(log) + "</z:flog><z:frep>" + Utf16Base64(report) + "</z:frep>",
                                        SoapProbe::OwnerHeader());
        QCOMPARE(Result(answer, "UploadFeedback"), "1");
        QCOMPARE(sim.model().Feedbacks().size(), 1);
        QCOMPARE(sim.model().Feedbacks().first().log, log);
        QCOMPARE(sim.model().Feedbacks().first().report, report);
        // The sender is taken from the login in the SOAP header; a message without a header is
        // stored below with an empty sender.
        QCOMPARE(sim.model().Feedbacks().first().sender, "owner");

        // Empty byte arrays are empty Base64 values; the message comes without a header.
        answer = probe->Call("UploadFeedback", "<z:flog></z:flog><z:frep>" + Utf16Base64("x") + "</z:frep>");
        QCOMPARE(Result(answer, "UploadFeedback"), "1");
        QCOMPARE(sim.model().Feedbacks().last().log, "");
        QCOMPARE(sim.model().Feedbacks().last().sender, "");

        // A scripted negative result means the message was turned down, so the count checked below
        // stays at 2.
        sim.model().SetFeedbackResult(-1);
        answer = probe->Call("UploadFeedback", "<z:flog></z:flog><z:frep>" + Utf16Base64("y") + "</z:frep>");
        QCOMPARE(Result(answer, "UploadFeedback"), "-1");
        QCOMPARE(sim.model().Feedbacks().size(), 2);

        // Three bytes are no UTF-16 text.
        answer = probe->Call("UploadFeedback", "<z:flog>QUJD</z:flog><z:frep></z:frep>");
        // An undecodable text is a fault of the call, unlike the refusal above, which is a normal
        // answer carrying -1.
        QCOMPARE(answer.status, 500);

        // Submitted news is only collected in the model; what GetNews hands out must stay as it
        // was.
        answer = probe->Call("UploadNews", "<z:f>" + Utf16Base64("<p>Новость</p>") + "</z:f>");
        QCOMPARE(Result(answer, "UploadNews"), "OK");
        QCOMPARE(sim.model().SubmittedNews(), QStringList{"<p>Новость</p>"});
        QVERIFY(sim.model().News() != "<p>Новость</p>");
    }

    // Three kinds of operation appear here. UserList and ProcessFile need the owner's header,
    // GetLastFirmware does without one but checks it if it is there, and Welcome ignores it even
    // when the password is wrong.
    void headerRules_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("status");
        const QString serial = QString("<z:serial>%1</z:serial>").arg(Model::DefaultSerial);
        const QString owner = SoapProbe::OwnerHeader();
        const QString wrong = SoapProbe::OwnerHeader("owner", "guess");
        const QString notOwner = SoapProbe::OwnerHeader("ПЕТРОВА", "petrova7");
        const QString process = "<z:fileName>a.flac</z:fileName><z:Comment></z:Comment>";
        QTest::newRow("UserList without header") << "UserList" << serial << "" << 500;
        QTest::newRow("UserList wrong password") << "UserList" << serial << wrong << 500;
        QTest::newRow("UserList by a non-owner") << "UserList" << serial << notOwner << 500;
        QTest::newRow("UserList by the owner") << "UserList" << serial << owner << 200;
        QTest::newRow("ProcessFile without header") << "ProcessFile" << process << "" << 500;
        // No chunk of this file was ever sent, yet the status is 200: a missing upload is reported
        // in the result text and not as a fault.
        QTest::newRow("ProcessFile by the owner") << "ProcessFile" << process << owner << 200;
        QTest::newRow("GetLastFirmware without header") << "GetLastFirmware" << "" << "" << 200;
        QTest::newRow("GetLastFirmware wrong password") << "GetLastFirmware" << "" << wrong << 500;
        QTest::newRow("GetLastFirmwareVersion by the owner") << "GetLastFirmwareVersion" << "" << owner << 200;
        QTest::newRow("Welcome ignores headers") << "Welcome" << "" << wrong << 200;
    }
    void headerRules()
    {
        QFETCH(QString, operation);
        QFETCH(QString, parameters);
        QFETCH(QString, header);
        QFETCH(int, status);
        const HttpAnswer answer = probe->Call(operation, parameters, header);
        QCOMPARE(answer.status, status);
        // Only refusals carry a fault, and each of them must blame the client.
        if (status == 500)
            QCOMPARE(Fault(answer.body).first, "soap:Client");
    }

    // Each row departs from the well-formed first one in one respect, so that a refusal can be
    // traced to that respect.
    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("faultCode");
        const QByteArray ns = ServiceNamespace().toUtf8();
        // The prefix here is s where SoapProbe::Call writes soap, so the service has to go by the
        // namespace and not by the prefix.
        const QByteArray open = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:z=\"" + ns + "\"><s:Body>";
        const QByteArray close = "</s:Body></s:Envelope>";
        const QByteArray welcome = open + "<z:Welcome/>" + close;
        const QByteArray xml = "text/xml; charset=\"utf-8\"";
        QTest::newRow("well-formed") << welcome << "\"" + ns + "Welcome\"" << xml << 200 << "";
        // The action header and the body must name the same operation; neither of them wins over
        // the other.
        QTest::newRow("action of another operation") << welcome << "\"" + ns + "GetNews\"" << xml << 500 << "soap:Client";
        QTest::newRow("no action") << welcome << QByteArray() << xml << 500 << "soap:Client";
        // The content type is turned down at the HTTP level with 415, before any SOAP, so there is
        // no fault code to expect.
        QTest::newRow("not text/xml") << welcome << "\"" + ns + "Welcome\"" << QByteArray("application/soap+xml") << 415 << "";
        QTest::newRow("unknown operation") << open + "<z:Goodbye/>" + close << "\"" + ns + "Goodbye\"" << xml << 500 << "soap:Client";
        QTest::newRow("operation outside the namespace")
            << open + "<Welcome/>" + close << "\"" + ns + "Welcome\"" << xml << 500 << "soap:Client";
        QTest::newRow("unqualified parameter")
            << open + "<z:UserList><serial>1</serial></z:UserList>" + close << "\"" + ns + "UserList\"" << xml << 500 << "soap:Client";
        // The contract's order is serial, login, passwd. With login first the request is refused
        // even though both names are known.
        QTest::newRow("parameters out of order")
            << open + "<z:ClientAuth><z:login>a</z:login><z:serial>1</z:serial></z:ClientAuth>" + close
            << "\"" + ns + "ClientAuth\"" << xml << 500 << "soap:Client";
        QTest::newRow("not XML") << QByteArray("<s:Envelope") << "\"" + ns + "Welcome\"" << xml << 500 << "soap:Client";
        QTest::newRow("two body elements")
            << open + "<z:Welcome/><z:Hello/>" + close << "\"" + ns + "Welcome\"" << xml << 500 << "soap:Client";
        // SOAP 1.2 has an envelope namespace of its own, and SOAP 1.1 answers an envelope from
        // another namespace with the code VersionMismatch.
        QTest::newRow("SOAP 1.2 envelope")
            << QByteArray("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body/></s:Envelope>")
            << "\"" + ns + "Welcome\"" << xml << 500 << "soap:VersionMismatch";
        // SOAP 1.1 does not allow a document type declaration in a message, so this is refused
        // although the envelope after it is well-formed.
        QTest::newRow("document type declaration")
            << "<!DOCTYPE s:Envelope [<!ENTITY e \"x\">]>" + welcome << "\"" + ns + "Welcome\"" << xml << 500 << "soap:Client";
        // A header block marked mustUnderstand has to be refused by a receiver that does not know
        // it, with a fault code reserved for this case.
        QTest::newRow("header the service must understand")
            << "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header><x:T xmlns:x=\"urn:x\" "
               "s:mustUnderstand=\"1\"/></s:Header><s:Body><z:Welcome xmlns:z=\"" + ns + "\"/>" + close
            << "\"" + ns + "Welcome\"" << xml << 500 << "soap:MustUnderstand";
    }
    void malformedRequestsAreRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        QFETCH(QString, faultCode);
        QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", contentType}};
        // An empty action means that the header is left out altogether, which differs from sending
        // it with an empty value.
        if (!action.isEmpty())
            headers.append({"SOAPAction", action});
        const HttpAnswer answer = probe->Post(body, headers);
        QCOMPARE(answer.status, status);
        QCOMPARE(Fault(answer.body).first, faultCode);
    }

    void otherPathsAreNotServed()
    {
        // Without the WSDL query a GET on the right path is the wrong method, 405; on another path
        // even the right query gives 404.
        QCOMPARE(probe->Get(endpoint).status, 405);
        QUrl other = endpoint;
        other.setPath("/Other.asmx");
        other.setQuery("WSDL");
        QCOMPARE(probe->Get(other).status, 404);
    }

    void uploadReassemblesTheFile_data()
    {
        QTest::addColumn<int>("size");
        // The sizes cover a lone short chunk, a file that ends exactly on a chunk border, and
        // 25000 bytes sent as 10240, 10240 and 4520.
        QTest::newRow("one byte") << 1;
        QTest::newRow("one full chunk") << 10240;
        QTest::newRow("two chunks and a short one") << 25000;
    }
    void uploadReassemblesTheFile()
    {
        QFETCH(int, size);
        const QByteArray file = TestFile(size);
        // The loop stops before start reaches size, so the 10240-byte file is one chunk and no
        // empty chunk follows it.
        for (int start = 0; start < size; start += 10240)
            QCOMPARE(SendChunk(file, start), "OK");
        const QString reply = ProcessFile("Комментарий: ЭКГ после нагрузки");
        // The reply continues after "OK ", so only its beginning is compared.
        QVERIFY2(reply.startsWith("OK "), qPrintable(reply));
        QCOMPARE(sim.model().ReceivedFiles().size(), 1);
        const ReceivedFile received = sim.model().ReceivedFiles().first();
        QCOMPARE(received.fileName, "M0001.flac");
        QCOMPARE(received.data, file);
        QCOMPARE(received.comment, "Комментарий: ЭКГ после нагрузки");
        QCOMPARE(received.owner, "owner");
    }

    // The damage hits the second of three chunks, so the test also shows that the first one is
    // kept while the second is asked for again.
    void uploadAsksAgainForADamagedChunk_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("wrong chunk digest") << "md5";
        QTest::newRow("invalid Base64") << "base64";
        QTest::newRow("size differs from the bytes") << "size";
    }
    void uploadAsksAgainForADamagedChunk()
    {
        QFETCH(QString, damage);
        const QByteArray file = TestFile(25000);
        QCOMPARE(SendChunk(file, 0), "OK");
        const QByteArray chunk = file.mid(10240, 10240);
        QString record = SoapProbe::Chank("M0001.flac", chunk, file, 10240, SoapProbe::Base64Lines(chunk));
        // Each change leaves the rest of the record intact. The digest becomes that of the first
        // 100 bytes, the first four Base64 characters become four from outside the alphabet, so
        // the length stays the same, and the size is one too small.
        if (damage == "md5")
            record.replace(SoapProbe::Md5(chunk), SoapProbe::Md5(chunk.left(100)));
        else if (damage == "base64")
            record.replace(QRegularExpression("<z:base64>...."), "<z:base64>*&amp;$!");
        else
            record.replace("<z:size>10240</z:size>", "<z:size>10239</z:size>");
        const HttpAnswer answer = probe->Call("UploadFileChank", record, SoapProbe::OwnerHeader());
        // ERR2 asks for this chunk only. Sending it once more and going on must complete the file
        // without returning to the start.
        QCOMPARE(Result(answer, "UploadFileChank"), "ERR2");
        QCOMPARE(SendChunk(file, 10240), "OK");
        QCOMPARE(SendChunk(file, 20480), "OK");
        QVERIFY(ProcessFile().startsWith("OK "));
        QCOMPARE(sim.model().ReceivedFiles().first().data, file);
    }

    void uploadStartsOverWhenTheWholeFileIsWrong()
    {
        const QByteArray file = TestFile(25000);
        QByteArray announced = file;
        announced[24999] = char(announced[24999] ^ 1);  // the client's digest is of other bytes
        // Sends a chunk whose own digest is right while the whole-file digest is that of
        // announced, which differs in the lowest bit of the last byte.
        const auto send = [&](int start) {
            const QByteArray chunk = file.mid(start, 10240);
            QString record = SoapProbe::Chank("M0001.flac", chunk, file, start, SoapProbe::Base64Lines(chunk));
            record.replace(SoapProbe::Md5(file), SoapProbe::Md5(announced));
            return Result(probe->Call("UploadFileChank", record, SoapProbe::OwnerHeader()), "UploadFileChank");
        };
        QCOMPARE(send(0), "OK");
        QCOMPARE(send(10240), "OK");
        // The mismatch can only be seen once all 25000 bytes are there, so the first two chunks
        // pass and the last one gets ERR1. The upload is then gone, and ProcessFile finds nothing
        // to accept.
        QCOMPARE(send(20480), "ERR1");
        QVERIFY(!ProcessFile().startsWith("OK"));
        QVERIFY(sim.model().ReceivedFiles().isEmpty());
    }

    // Chunks must come without gaps: after the one at 0 the next start is 10240. A chunk that
    // skips ahead costs the whole upload, so even the right next chunk is refused afterwards.
    void uploadStartsOverWhenAChunkIsOutOfPlace()
    {
        const QByteArray file = TestFile(25000);
        QCOMPARE(SendChunk(file, 10240), "ERR1");  // nothing came before it
        QCOMPARE(SendChunk(file, 0), "OK");
        QCOMPARE(SendChunk(file, 20480), "ERR1");  // the middle one is missing
        QCOMPARE(SendChunk(file, 10240), "ERR1");  // and the upload was dropped
    }

    void processFileRefusesWhatDidNotArrive_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chunksSent");
        QTest::newRow("empty file, nothing sent") << 0 << 0;
        QTest::newRow("nothing sent") << 25000 << 0;
        // Two chunks make 20480 of 25000 bytes, and a partial file must not be handed to the
        // model.
        QTest::newRow("two of three chunks") << 25000 << 2;
    }
    void processFileRefusesWhatDidNotArrive()
    {
        QFETCH(int, size);
        QFETCH(int, chunksSent);
        const QByteArray file = TestFile(size);
        for (int i = 0; i < chunksSent; ++i)
            QCOMPARE(SendChunk(file, i * 10240), "OK");
        const QString reply = ProcessFile();
        // The refusal comes as result text beginning with ERROR. A fault would have no result
        // element and would fail here as an empty reply.
        QVERIFY2(reply.startsWith("ERROR"), qPrintable(reply));
        QVERIFY(sim.model().ReceivedFiles().isEmpty());
    }

    // These records could not come from a client that keeps to the contract, so they get a fault
    // rather than ERR1 or ERR2, which ask the client to send something again.
    void chunkOutsideTheContractIsAFault_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("file name with a folder") << "<z:fileName>M0001.flac" << "<z:fileName>../M0001.flac";
        // 24000 and the chunk's 10240 bytes make 34240, beyond the announced 25000.
        QTest::newRow("chunk beyond the file") << "<z:start>0" << "<z:start>24000";
        QTest::newRow("negative start") << "<z:start>0" << "<z:start>-1";
        QTest::newRow("size not a number") << "<z:fileSize>25000" << "<z:fileSize>25k";
    }
    void chunkOutsideTheContractIsAFault()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QByteArray file = TestFile(25000);
        const QByteArray chunk = file.left(10240);
        QString record = SoapProbe::Chank("M0001.flac", chunk, file, 0, SoapProbe::Base64Lines(chunk));
        // If the text to be replaced were not in the record, replace would change nothing and the
        // row would send an intact chunk.
        QVERIFY(record.contains(from));
        record.replace(from, to);
        const HttpAnswer answer = probe->Call("UploadFileChank", record, SoapProbe::OwnerHeader());
        QCOMPARE(answer.status, 500);
        QCOMPARE(Fault(answer.body).first, "soap:Client");
    }

    void chunkLargerThanTheChunkLengthIsAFault()
    {
        const QByteArray file = TestFile(20000);
        // One byte over the limit of 10240. The digests and sizes agree with the bytes and the
        // chunk fits into the file, so only its length can be the reason for the refusal.
        const QByteArray chunk = file.left(10241);
        const HttpAnswer answer = probe->Call(
            "UploadFileChank", SoapProbe::Chank("M0001.flac", chunk, file, 0, SoapProbe::Base64Lines(chunk)),
            SoapProbe::OwnerHeader());
        QCOMPARE(answer.status, 500);
    }

    // The client follows each reply as the protocol says; the outcome shows what the service did
    // with the chunk it answered.
    void scriptedChunkReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("start again") << "ERR1" << true;
        QTest::newRow("send again") << "ERR2" << true;
        QTest::newRow("stop") << "END" << false;
        QTest::newRow("any other text") << "Продолжайте" << true;
    }
    void scriptedChunkReplies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, accepted);
        const QByteArray file = TestFile(25000);
        // Scripts the answer to the second chunk only; the first and the later ones are answered
        // normally.
        sim.ScriptChunkReply(2, reply);
        QCOMPARE(SendChunk(file, 0), "OK");
        QCOMPARE(SendChunk(file, 10240), reply);
        // Where a client goes on after each reply: ERR1 from 0, ERR2 from the same chunk, END not
        // at all, since 25000 ends the loop at once, and any other text from the next chunk at
        // 20480.
        int next = reply == "ERR1" ? 0 : reply == "ERR2" ? 10240 : reply == "END" ? 25000 : 20480;
        if (reply == "ERR1")
            QCOMPARE(SendChunk(file, 20480), "ERR1");  // what arrived before is forgotten
        for (; next < 25000; next += 10240)
            QCOMPARE(SendChunk(file, next), "OK");
        // After END the rest was never sent, so the file is refused. After an unknown text the
        // second chunk was not sent again, so acceptance shows that the service had kept it.
        QCOMPARE(ProcessFile().startsWith("OK "), accepted);
    }

    void scriptedFailures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("kind");
        QTest::newRow("fault") << "Welcome" << "fault";
        QTest::newRow("HTTP 500") << "GetNews" << "http500";
        QTest::newRow("dropped connection") << "Welcome" << "drop";
        QTest::newRow("description fails") << "WSDL" << "http500";
        QTest::newRow("description dropped") << "WSDL" << "drop";
    }
    void scriptedFailures()
    {
        QFETCH(QString, operation);
        QFETCH(QString, kind);
        // A dropped connection is scripted for good: QNetworkAccessManager quietly sends a request
        // again once when the connection closes before any answer.
        if (kind == "fault")
            sim.ScriptFault(operation, 1);
        else if (kind == "http500")
            sim.ScriptHttp500(operation, 1);
        else
            sim.ScriptDrop(operation);
        // The description is not a SOAP operation and has to be fetched with GET, but it is
        // scripted under the name WSDL like the others.
        const auto call = [&] { return operation == "WSDL" ? probe->Get(wsdl) : probe->Call(operation); };
        const HttpAnswer failed = call();
        if (kind == "drop") {
            // Status 0 means that no HTTP answer arrived; the reason is then in error.
            QCOMPARE(failed.status, 0);
            QVERIFY(failed.error != QNetworkReply::NoError);
        } else {
            QCOMPARE(failed.status, 500);
            // A scripted HTTP 500 has no SOAP fault in it, so the same status comes with an empty
            // fault code.
            QCOMPARE(Fault(failed.body).first, kind == "fault" ? "soap:Server" : "");
        }
        if (kind == "drop") {
            // The request and its automatic repeat were both recorded and both dropped. The script
            // has no count here, so it must be cleared before the call below can succeed.
            QCOMPARE(sim.Requests().size(), 2);
            sim.ClearScript();
        }
        QCOMPARE(call().status, 200);  // fault and HTTP 500 were scripted once only
    }

    // Whether a call is carried out when its connection goes or its answer is no SOAP: the
    // feedback is kept only where the connection went after the call.
    void scriptedLossOfTheAnswer_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("stored");
        // The HTTP stack sends a request once more by itself when its connection closes first.
        QTest::newRow("dropped before the call") << int(Script::Action::Drop) << 0 << 0;
        // The call is carried out before the connection goes, and the repeated request carries it
        // out again, so one call by the client leaves two feedbacks.
        QTest::newRow("dropped after the call") << int(Script::Action::DropAnswer) << 0 << 2;
        // Here the status says success while the call was not carried out: nothing is stored, and
        // the body is no envelope.
        QTest::newRow("garbage") << int(Script::Action::Garbage) << 200 << 0;
    }
    void scriptedLossOfTheAnswer()
    {
        QFETCH(int, action);
        QFETCH(int, status);
        QFETCH(int, stored);
        // The action travels through the data table as an int and is turned back into the
        // enumeration here.
        sim.ScriptAction("UploadFeedback", Script::Action(action));
        const QString call = "<z:flog></z:flog><z:frep>" + Utf16Base64("x") + "</z:frep>";
        const HttpAnswer answer = probe->Call("UploadFeedback", call);
        QCOMPARE(answer.status, status);
        QVERIFY(!answer.body.contains("Envelope"));
        QCOMPARE(sim.model().Feedbacks().size(), stored);
        sim.ClearScript();
        // With the script cleared the same call succeeds, so a lost answer leaves no lasting
        // trouble behind.
        QCOMPARE(Result(probe->Call("UploadFeedback", call), "UploadFeedback"), "1");
    }

    void scriptedFaultsLastUntilCleared()
    {
        // Without a count the fault stays until ClearScript, where a count of 1 covers a single
        // call. Only the named operation is affected, as the call to Welcome shows.
        sim.ScriptFault("ClientAuth");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(probe->Call("ClientAuth").status, 500);
        QCOMPARE(probe->Call("Welcome").status, 200);
        sim.ClearScript();
        // ClientAuth is called without any parameters and still answers 200: absent parameters are
        // accepted, while those in the wrong order are refused.
        QCOMPARE(probe->Call("ClientAuth").status, 200);
    }

    void scriptedDelayHoldsTheAnswer()
    {
        sim.ScriptDelay("GetNews", 300);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(probe->Call("GetNews").status, 200);
        // Only the lower bound is checked, so a slow machine cannot make the test fail.
        QVERIFY(timer.elapsed() >= 300);
    }

    void requestsAreRecorded()
    {
        probe->Get(wsdl);
        probe->Call("ClientAuth", "<z:serial>S</z:serial><z:login>owner</z:login><z:passwd>x</z:passwd>");
        const QList<Request> requests = sim.Requests();
        // Counts just the two requests above, because init emptied the log before this test.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].method, "GET");
        // The recorded path keeps the query, and a request for the description is logged under the
        // operation name WSDL.
        QCOMPARE(requests[0].path, "/Service.asmx?WSDL");
        QCOMPARE(requests[0].operation, "WSDL");
        QCOMPARE(requests[1].method, "POST");
        QCOMPARE(requests[1].path, "/Service.asmx");
        QCOMPARE(requests[1].operation, "ClientAuth");
        // The probe sends the header as SOAPAction and it is looked up here in lower case. The
        // quotes are part of the recorded value.
        QCOMPARE(requests[1].Header("soapaction"), "\"" + ServiceNamespace().toUtf8() + "ClientAuth\"");
        QVERIFY(requests[1].body.contains("<z:login>owner</z:login>"));

        // 100 bytes fit into one chunk, which is why the summary must count a single
        // UploadFileChank.
        const QByteArray file = TestFile(100);
        QCOMPARE(SendChunk(file, 0), "OK");
        QVERIFY(ProcessFile("заметка").startsWith("OK"));
        const QString summary = sim.Summary();
        QVERIFY2(summary.contains("WSDL: 1") && summary.contains("ClientAuth: 1")
                     && summary.contains("UploadFileChank: 1") && summary.contains("M0001.flac, 100 bytes"),
                 qPrintable(summary));
        sim.ClearRequests();
        QVERIFY(sim.Requests().isEmpty());
    }

    void stopDoesNotWaitForAStalledAnswer()
    {
        // A service of its own, since stopping the shared one would break the tests that follow.
        ServiceSim stalled;
        const QUrl address = stalled.Start();
        stalled.ScriptDelay("WSDL", 60000);
        // The probe cannot be used here: its Get would block until the answer, and Stop has to be
        // called while the answer is still held back.
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(address));
        // Waits until the request has reached the service. Stopping earlier would leave no pending
        // answer and prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(stalled.Requests().size(), 1, TestSupport::BailOutMs);
        QElapsedTimer timer;
        timer.start();
        stalled.Stop();
        // A stop that waited for the answer would take the minute of its delay.
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        // The wait keeps the event loop running, so that the client side can notice the closed
        // connection and finish the reply with an error.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), TestSupport::BailOutMs);
        QVERIFY(reply->error() != QNetworkReply::NoError);
        delete reply;

        // It serves again after a restart.
        const QUrl again = stalled.Start();
        // Removes the one-minute delay before the description is requested again; the probe's Get
        // blocks until its answer comes.
        stalled.ClearScript();
        QCOMPARE(SoapProbe(again.adjusted(QUrl::RemoveQuery)).Get(again).status, 200);
    }

    void takenPortGivesNoAddress()
    {
        ServiceSim second;
        // Must be set before Start. It keeps the expected message out of the log and fails the
        // test if the message never comes.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("listen failed"));
        // Asks for the port that the shared service is already listening on, so Start has to
        // return an empty address, and WsdlAddress must agree with it.
        QVERIFY(second.Start(quint16(wsdl.port())).isEmpty());
        QVERIFY(second.WsdlAddress().isEmpty());
    }
};

// Supplies main with the application object that the event loops and network classes need. The moc
// include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ServiceSimTest)
#include "tst_ServiceSim.moc"
