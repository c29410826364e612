#include "SoapEnvelope.h"

#include "XmlBounds.h"

#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

const char* const kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

namespace {

const int kBase64Line = 76;

// A CR written as it is would reach the service as a plain line feed (XML parsers fold CR LF
// into LF); as a character reference it arrives unchanged.
void WriteText(QXmlStreamWriter& xml, const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('\r'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        if (!parts[i].isEmpty())
            xml.writeCharacters(parts[i]);
    }
}

void WriteNode(QXmlStreamWriter& xml, const QString& ns, const TSoapNode& node)
{
    xml.writeStartElement(ns, node.name);
    if (node.children.isEmpty())
        WriteText(xml, node.text);
    for (const TSoapNode& child : node.children)
        WriteNode(xml, ns, child);
    xml.writeEndElement();
}

// The contract's answers nest a handful of levels. A reply nested without end must fail as an
// answer that does not fit, not use up the stack.
const int kMaxDepth = 64;

// One answer being read. Its elements share their namespace texts: a long namespace declared
// once and named by a million short elements must not be copied a million times.
struct TReading {
    explicit TReading(const QByteArray& body) : xml(body) {}
    QXmlStreamReader xml;
    TXmlBounds bounds{QStringLiteral("The answer")};
    QSet<QString> namespaces;

    QString Namespace()
    {
        const QString uri = xml.namespaceUri().toString();
        const auto known = namespaces.constFind(uri);
        return known != namespaces.constEnd() ? *known : *namespaces.insert(uri);
    }
};

// Reads the element the reader stands on, with everything inside it; depth counts the element
// itself and those around it.
TSoapNode ReadNode(TReading& in, int depth = 1)
{
    if (depth > kMaxDepth)
        throw ESoapError(QStringLiteral("The answer nests its elements more than %1 deep.").arg(kMaxDepth));
    QXmlStreamReader& xml = in.xml;
    TSoapNode node;
    node.name = xml.name().toString();
    node.ns = in.Namespace();
    while (in.bounds.Next(xml) != QXmlStreamReader::EndElement && !xml.atEnd()) {
        if (xml.isCharacters())
            node.text += xml.text();
        else if (xml.isStartElement())
            node.children.append(ReadNode(in, depth + 1));
    }
    if (!node.children.isEmpty())
        node.text.clear();
    return node;
}

bool Is(const TSoapNode& node, const QString& ns, const QString& name)
{
    return node.ns == ns && node.name == name;
}

QString FaultText(const TSoapNode& fault)
{
    const TSoapNode* text = fault.Child(QStringLiteral("faultstring"));
    const TSoapNode* code = fault.Child(QStringLiteral("faultcode"));
    return QStringLiteral("SOAP fault %1: %2")
        .arg(code ? code->text.trimmed() : QString(), text ? text->text.trimmed() : QString());
}

}

TSoapNode TSoapNode::Leaf(const QString& name, const QString& text)
{
    TSoapNode node;
    node.name = name;
    node.text = text;
    return node;
}

const TSoapNode* TSoapNode::Child(const QString& childName) const
{
    for (const TSoapNode& child : children)
        if (child.name == childName)
            return &child;
    return nullptr;
}

QByteArray BuildEnvelope(const QString& ns, const QString& operation, const QVector<TSoapNode>& params,
                         const AuthSoapHd* header)
{
    const QString env = QString::fromLatin1(kSoapEnvelopeNamespace);
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeNamespace(env, QStringLiteral("soap"));
    xml.writeNamespace(ns, QStringLiteral("tns"));
    xml.writeStartElement(env, QStringLiteral("Envelope"));
    if (header) {
        xml.writeStartElement(env, QStringLiteral("Header"));
        TSoapNode auth;
        auth.name = QStringLiteral("AuthSoapHd");
        auth.children = {TSoapNode::Leaf(QStringLiteral("Serial"), header->Serial),
                         TSoapNode::Leaf(QStringLiteral("Login"), header->Login),
                         TSoapNode::Leaf(QStringLiteral("Password"), header->Password)};
        WriteNode(xml, ns, auth);
        xml.writeEndElement();
    }
    xml.writeStartElement(env, QStringLiteral("Body"));
    TSoapNode call;
    call.name = operation;
    call.children = params;
    WriteNode(xml, ns, call);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer leaves out characters that XML cannot carry (control characters such as NUL)
    // and says so only here: a changed value must not be sent.
    if (xml.hasError())
        throw ESoapError(QStringLiteral("%1: a text holds a character that cannot be sent.").arg(operation));
    return body;
}

TSoapNode ParseResponse(const QByteArray& body, const QString& ns, const QString& operation)
{
    const QString env = QString::fromLatin1(kSoapEnvelopeNamespace);
    TReading in(body);
    while (!in.xml.atEnd() && in.bounds.Next(in.xml) != QXmlStreamReader::StartElement) {
    }
    if (!in.xml.isStartElement())
        throw ESoapError(QStringLiteral("The answer is not XML: %1").arg(in.xml.errorString()));
    const TSoapNode envelope = ReadNode(in);
    if (in.xml.hasError())
        throw ESoapError(QStringLiteral("The answer is not well-formed XML: %1").arg(in.xml.errorString()));
    if (!Is(envelope, env, QStringLiteral("Envelope")))
        throw ESoapError(QStringLiteral("The answer is not a SOAP 1.1 envelope."));

    const TSoapNode* soapBody = nullptr;
    for (const TSoapNode& part : envelope.children)
        if (Is(part, env, QStringLiteral("Body")))
            soapBody = &part;
    if (!soapBody || soapBody->children.isEmpty())
        throw ESoapError(QStringLiteral("The SOAP envelope has no body."));

    const TSoapNode& response = soapBody->children.first();
    if (Is(response, env, QStringLiteral("Fault")))
        throw ESoapError(FaultText(response));
    if (!Is(response, ns, operation + QStringLiteral("Response")))
        throw ESoapError(QStringLiteral("Unexpected answer element {%1}%2.").arg(response.ns, response.name));

    for (const TSoapNode& result : response.children) {
        if (result.name != operation + QStringLiteral("Result"))
            continue;
        if (result.ns != ns)
            throw ESoapError(QStringLiteral("The result element is not in the service namespace."));
        return result;
    }
    return TSoapNode();
}

QString Base64Lines(const QByteArray& bytes)
{
    const QByteArray plain = bytes.toBase64();
    QString text;
    text.reserve(plain.size() + plain.size() / kBase64Line * 2);
    for (qsizetype at = 0; at < plain.size(); at += kBase64Line) {
        const qsizetype n = qMin<qsizetype>(kBase64Line, plain.size() - at);
        text += QLatin1String(plain.constData() + at, n);
        if (n == kBase64Line)
            text += QLatin1String("\r\n");
    }
    return text;
}

QByteArray Utf16LeBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar ch : text) {
        bytes.append(char(ch.unicode() & 0xFF));
        bytes.append(char(ch.unicode() >> 8));
    }
    return bytes;
}
