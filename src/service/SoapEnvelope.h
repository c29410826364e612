#pragma once
// SOAP 1.1 messages of a document/literal wrapped service: the request envelope that a call
// sends and the result that its response carries. Only the XML; the transport is TSoapClient.
#include "Exception.h"
#include "ServiceTypes.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// A call that failed inside the SOAP layer: no connection, an HTTP error, a SOAP fault, an
// answer that does not fit the contract. The wrapper turns it into its own messages.
class ESoapError : public EException {
public:
    using EException::EException;
};

// One element of a message: a leaf with text, or a record with children in their order.
struct TSoapNode {
    QString name;
    QString ns;
    QString text;
    QVector<TSoapNode> children;

    static TSoapNode Leaf(const QString& name, const QString& text);
    // The first child of that local name, or null.
    const TSoapNode* Child(const QString& childName) const;
};

extern const char* const kSoapEnvelopeNamespace;

// The request for OPERATION in namespace NS; the header element is present only with a header.
QByteArray BuildEnvelope(const QString& ns, const QString& operation, const QVector<TSoapNode>& params,
                         const AuthSoapHd* header);

// The OPERATION + "Result" element of the OPERATION + "Response" in BODY. A response without a
// result element (a null result) gives a node with an empty name. Raises ESoapError on a SOAP
// fault, on a body that is not that response and on one past the bounds of TXmlBounds.
TSoapNode ParseResponse(const QByteArray& body, const QString& ns, const QString& operation);

// Byte arrays as the service reads them: Base64 with CR LF after every 76 characters.
QString Base64Lines(const QByteArray& bytes);
// Texts sent as byte arrays: UTF-16 little-endian code units, no terminator, no byte-order mark.
QByteArray Utf16LeBytes(const QString& text);
