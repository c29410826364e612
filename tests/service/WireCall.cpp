/*
 * Reads the envelope in one pass and sorts elements by their depth below Header or Body. An
 * element's text is recorded at its end tag, and only if no child was opened in between.
 */
#include "WireCall.h"

#include <QXmlStreamReader>

namespace {
const QString kEnvelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
}

QString WireCall::Param(const QString& name) const
{
    // The "=" belongs to the comparison, so "id" does not find "idx=5". An empty leaf gives an
    // empty text, as a missing one does.
    for (const QString& p : params)
        if (p.startsWith(name + "="))
            return p.mid(name.size() + 1);
    return QString();
}

WireCall ParseWireCall(const QByteArray& body, const QString& serviceNamespace)
{
    WireCall call;
    QXmlStreamReader xml(body);
    QString section;   // "Header" or "Body" while inside one
    int depth = 0;
    int sectionDepth = 0;
    QString leafName;
    QString leafText;
    bool leafOpen = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.namespaceUri() == kEnvelope && (xml.name() == u"Header" || xml.name() == u"Body")) {
                section = xml.name().toString();
                sectionDepth = depth;
                call.hasHeader = call.hasHeader || section == "Header";
                continue;
            }
            if (section.isEmpty())
                continue;
            if (xml.namespaceUri() != serviceNamespace)
                call.qualified = false;
            if (section == "Body" && depth == sectionDepth + 1)
                call.operation = xml.name().toString();
            leafName = xml.name().toString();
            leafText.clear();
            leafOpen = true;
        } else if (xml.isCharacters()) {
            leafText += xml.text();
        } else if (xml.isEndElement()) {
            // With Envelope at 1, Body at 2 and the operation at 3, a parameter at 4 passes 4 > 3,
            // while an operation without parameters does not list itself.
            if (leafOpen && !section.isEmpty() && depth > sectionDepth + (section == "Body" ? 1 : 0)) {
                // In the header, AuthSoapHd itself has children, so only its leaves count.
                (section == "Header" ? call.header : call.params) << leafName + "=" + leafText;
            }
            // Cleared at every end tag, so a parent closing after its children is not taken for a
            // leaf.
            leafOpen = false;
            if (depth == sectionDepth)
                section.clear();
            --depth;
        }
    }
    // atEnd() is also true after a parse error, so broken XML ends the loop and keeps what was
    // read up to there.
    call.wellFormed = !xml.hasError();
    return call;
}
