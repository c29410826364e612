/*
 * Turns a request's XML into a small element tree and writes answers and faults back as envelopes.
 * Parsing makes one forward pass, and a refusal leaves it as a thrown SoapFault, so a returned
 * call has passed the checks. Answers and faults start from the same opening, which leaves
 * Envelope and Body open until the end of the document closes them. The padded answer alone is
 * joined from raw text.
 */
#include "SoapMessage.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace ServSim {

static const QString XsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

[[noreturn]] static void RefuseRequest(const QString& text)
{
    throw SoapFault{"Client", text};
}

// Expects the reader on a start tag and returns with it on the matching end tag, so the caller's
// next read finds the sibling. Calls itself once for each child element.
static XmlElement ReadElement(QXmlStreamReader& reader)
{
    XmlElement element;
    element.ns = reader.namespaceUri().toString();
    element.name = reader.name().toString();
    // The attributes belong to the current token and must be read before the loop moves on. Both
    // "true" and "1" are spellings of a true XML Schema boolean.
    const QStringView nil = reader.attributes().value(XsiNamespace, "nil");
    element.nil = nil == u"true" || nil == u"1";
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            element.children.append(ReadElement(reader));
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            element.text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // White space used to indent children is let through and then cleared; other text
            // beside children is refused. So <a> <b/> </a> gives an empty text, while <a>x<b/></a>
            // is a fault.
            if (!element.children.isEmpty() && !element.text.trimmed().isEmpty())
                RefuseRequest("Mixed content in <" + element.name + ">");
            if (!element.children.isEmpty())
                element.text.clear();
            return element;
        default:
            break;
        }
    }
    // Reached when the XML breaks off or is malformed inside the element. The partial element is
    // returned, and the reader's error state remains for ParseSoapCall to check.
    return element;
}

static void ReadHeader(QXmlStreamReader& reader, const QString& serviceNamespace, SoapCall& call)
{
    while (reader.readNextStartElement()) {
        // Read before ReadElement, which moves the reader past this entry's attributes.
        const bool mustUnderstand = reader.attributes().value(SoapEnvelopeNamespace, "mustUnderstand") == u"1";
        XmlElement entry = ReadElement(reader);
        // The namespace counts as well as the name: an AuthSoapHd from another namespace is
        // treated as unknown, which is a fault only if it is marked mustUnderstand. If the entry
        // is repeated, the last one is kept.
        if (entry.ns == serviceNamespace && entry.name == "AuthSoapHd")
            call.authHeader = entry;
        else if (mustUnderstand)
            throw SoapFault{"MustUnderstand", "Header element <" + entry.name + "> is not understood"};
    }
}

SoapCall ParseSoapCall(const QByteArray& xml, const QString& serviceNamespace)
{
    QXmlStreamReader reader(xml);
    SoapCall call;
    bool body = false;
    // Skips the declaration and comments before the root. A document type can stand only there, so
    // checking during this skip is enough. Empty input ends the loop without a start tag and is
    // refused next.
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement)
        if (reader.tokenType() == QXmlStreamReader::DTD)
            RefuseRequest("Document type declarations are not accepted");
    if (reader.tokenType() != QXmlStreamReader::StartElement || reader.name() != u"Envelope")
        RefuseRequest("The request is no SOAP envelope");
    // Checked after the name, so an Envelope of another SOAP version gets VersionMismatch and a
    // different root element gets Client.
    if (reader.namespaceUri() != QLatin1String(SoapEnvelopeNamespace))
        throw SoapFault{"VersionMismatch", "Only SOAP 1.1 envelopes are served"};
    while (reader.readNextStartElement()) {
        if (reader.namespaceUri() != QLatin1String(SoapEnvelopeNamespace))
            RefuseRequest("Unexpected element <" + reader.name().toString() + "> in the envelope");
        // Once the body has been read, a Header or a second Body falls through to the refusal
        // below.
        if (reader.name() == u"Header" && !body) {
            ReadHeader(reader, serviceNamespace, call);
        } else if (reader.name() == u"Body" && !body) {
            body = true;
            XmlElement content = ReadElement(reader);
            if (content.children.size() != 1)
                RefuseRequest("The body must hold exactly one element");
            call.operation = content.children.first();
        } else {
            RefuseRequest("Unexpected element <" + reader.name().toString() + "> in the envelope");
        }
    }
    // The loop above ends the same way at the envelope's end tag and at a read error; this tells
    // them apart. It comes before the body check so that a request cut off early is reported as
    // malformed.
    if (reader.hasError())
        RefuseRequest("Malformed XML: " + reader.errorString());
    if (!body)
        RefuseRequest("The envelope has no body");
    return call;
}

static void BeginEnvelope(QXmlStreamWriter& writer)
{
    writer.writeStartDocument();
    writer.writeNamespace(SoapEnvelopeNamespace, "soap");
    writer.writeNamespace("http://www.w3.org/2001/XMLSchema-instance", "xsi");
    writer.writeNamespace("http://www.w3.org/2001/XMLSchema", "xsd");
    writer.writeStartElement(SoapEnvelopeNamespace, "Envelope");
    writer.writeStartElement(SoapEnvelopeNamespace, "Body");
}

// xml_ is declared before writer_ in the class and so exists when the writer takes its address;
// that order must stay.
SoapResponse::SoapResponse(const QString& serviceNamespace, const QString& operation)
    : ns_(serviceNamespace), writer_(&xml_)
{
    BeginEnvelope(writer_);
    writer_.writeStartElement(operation + "Response");
    // Written while the start tag is still open, so the declaration lands on the Response element,
    // and the names below it need no prefix.
    writer_.writeDefaultNamespace(ns_);
}

void SoapResponse::Text(const QString& name, const QString& value)
{
    // A raw CR would reach the client as a bare LF (XML folds line ends); the release text and
    // the news keep their CR LF line ends only when CR travels as a character reference.
    writer_.writeStartElement(ns_, name);
    // "a\r\nb" splits into "a" and "\nb", with the reference written between them. A value without
    // CR is one piece and gets none.
    const QStringList pieces = value.split('\r');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            writer_.writeEntityReference("#13");
        writer_.writeCharacters(pieces[i]);
    }
    writer_.writeEndElement();
}

void SoapResponse::Int(const QString& name, int value)
{
    Text(name, QString::number(value));
}

void SoapResponse::Bool(const QString& name, bool value)
{
    Text(name, value ? "true" : "false");
}

void SoapResponse::Begin(const QString& name)
{
    writer_.writeStartElement(ns_, name);
}

void SoapResponse::End()
{
    writer_.writeEndElement();
}

// Closes every element still open, so it must be the last call on the object.
QByteArray SoapResponse::Finish()
{
    writer_.writeEndDocument();
    return xml_;
}

QByteArray FaultEnvelope(const SoapFault& fault)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    BeginEnvelope(writer);
    writer.writeStartElement(SoapEnvelopeNamespace, "Fault");
    // Fault children are unqualified; the code is a QName in the envelope's namespace.
    writer.writeTextElement("faultcode", "soap:" + fault.code);
    writer.writeTextElement("faultstring", fault.text);
    writer.writeEmptyElement("detail");
    writer.writeEndDocument();
    return xml;
}

// Nothing is escaped here, so ns, padding, head and declarations must already be fit for their
// places in the XML. Padding of <x/> with 3 copies makes 12 elements in all, and 0 copies adds
// nothing.
QByteArray PaddedWelcomeAnswer(const QString& ns, const QByteArray& padding, int copies, const QByteArray& head,
                               const QByteArray& declarations)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + head + "<soap:Envelope xmlns:soap=\""
           + SoapEnvelopeNamespace + "\"><soap:Body><WelcomeResponse xmlns=\"" + ns.toUtf8() + "\"><WelcomeResult "
           + declarations + "><WSVersion>1.6</WSVersion><ImageVersion>2.5</ImageVersion>"
           "<FirmwareVersion>3.2</FirmwareVersion><SoftVersion>1.0.4</SoftVersion><NewsReady>true</NewsReady>"
           + padding.repeated(copies) + "</WelcomeResult></WelcomeResponse></soap:Body></soap:Envelope>";
}

}
