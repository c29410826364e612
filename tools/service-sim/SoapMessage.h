#pragma once
// SOAP 1.1 envelopes as the service reads and writes them: a request becomes a small element
// tree; a response is written in the document/literal wrapped form.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamWriter>

#include <optional>

namespace ServSim {

inline constexpr char SoapEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

// A call the service refuses: answered with a SOAP fault (HTTP 500). code is "Client" when the
// request is at fault, "Server" when the service is.
struct SoapFault {
    QString code;
    QString text;
};

struct XmlElement {
    QString ns;
    QString name;
    QString text;  // the character data of a leaf element
    bool nil = false;
    QList<XmlElement> children;
};

struct SoapCall {
    XmlElement operation;                  // the one element of the body
    std::optional<XmlElement> authHeader;  // AuthSoapHd from the envelope header
};

// Throws SoapFault when xml is no SOAP 1.1 envelope with exactly one element in its body, or
// when its header holds an element the service must understand and does not know.
SoapCall ParseSoapCall(const QByteArray& xml, const QString& serviceNamespace);

// Writes the answer of one operation: <OperationResponse><OperationResult>...
class SoapResponse {
public:
    SoapResponse(const QString& serviceNamespace, const QString& operation);
    void Text(const QString& name, const QString& value);
    void Int(const QString& name, int value);
    void Bool(const QString& name, bool value);
    void Begin(const QString& name);
    void End();
    QByteArray Finish();

private:
    QString ns_;
    QByteArray xml_;
    QXmlStreamWriter writer_;
};

QByteArray FaultEnvelope(const SoapFault& fault);

// A Welcome answer in namespace ns whose result holds, after its five fields, the raw XML of
// padding `copies` times; head goes between the XML declaration and the envelope, declarations
// into the result's start tag. The envelope and its fields are 9 elements. For answers that are
// large in kind rather than in text: many elements, long namespaces, a document type.
QByteArray PaddedWelcomeAnswer(const QString& ns, const QByteArray& padding, int copies, const QByteArray& head = {},
                               const QByteArray& declarations = {});

}
