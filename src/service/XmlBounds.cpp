/*
 * Steps an XML reader for the parsing code and throws before the caller can build anything from a
 * refused token.
 */
#include "XmlBounds.h"

#include "SoapEnvelope.h"

QXmlStreamReader::TokenType TXmlBounds::Next(QXmlStreamReader& xml)
{
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD)
        throw ESoapError(QStringLiteral("%1 declares a document type, which the client does not take.").arg(m_what));
    // Only start elements count: element 100,000 passes, element 100,001 throws.
    if (token == QXmlStreamReader::StartElement && ++m_elements > MaxElements)
        throw ESoapError(QStringLiteral("%1 holds more than %2 elements.").arg(m_what).arg(MaxElements));
    return token;
}
