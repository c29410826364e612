/*
 * Reads a WSDL text in one forward pass and joins two things found apart in it: the SOAP actions
 * of the bindings and the address of one requested port. ReadDescription gathers the actions of
 * all top-level bindings, since only the port element tells which binding it uses, and picks the
 * right set at the end. SecureAddress and ReadDescription share one test for http addresses that
 * lead off this computer, so the description and the endpoint follow the same rule.
 */
#include "ServiceDescription.h"

#include "SoapEnvelope.h"
#include "XmlBounds.h"

#include <QHostAddress>
#include <QXmlStreamReader>

namespace {
const QString kWsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString kWsdlSoapNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");

// The local part of a qualified name such as "tns:zorvelSoap".
QString LocalName(const QString& qualified) { return qualified.section(QLatin1Char(':'), -1); }

QUrl Secured(QUrl address)
{
    address.setScheme(QStringLiteral("https"));
    // An explicit port 80 is dropped so that https falls back to its own default port: host:80
    // becomes plain host, while host:8080 keeps its port.
    if (address.port() == 80)
        address.setPort(-1);
    return address;
}

bool IsLoopbackHost(const QUrl& address)
{
    const QString host = address.host();
    // QHostAddress parses numeric addresses and looks nothing up, so a host name other than
    // localhost does not count as loopback, even if it resolves to this computer.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

bool LeavesThisComputerInClear(const QUrl& address)
{
    return address.scheme() == QLatin1String("http") && !IsLoopbackHost(address);
}
}

QUrl SecureAddress(const QUrl& address) { return LeavesThisComputerInClear(address) ? Secured(address) : address; }

TServiceDescription ReadDescription(const QByteArray& wsdl, const QUrl& descriptionAddress, const QString& service,
                                    const QString& port)
{
    TServiceDescription description;
    QHash<QString, QHash<QString, QString>> bindings;   // binding name -> operation -> action
    QString portBinding;
    QString location;
    bool located = false;

    QXmlStreamReader xml(wsdl);
    TXmlBounds bounds(QStringLiteral("The service description"));
    // The root element has depth 1. The depths below hold the level of the element being read and
    // are -1 outside it: a binding at 2 has its operations at 3 and their SOAP operation at 4.
    int depth = 0;
    int serviceDepth = -1;
    int portDepth = -1;
    int bindingDepth = -1;
    QString binding;
    QString operation;
    int operationDepth = -1;
    while (!xml.atEnd()) {
        bounds.Next(xml);
        if (xml.isStartElement()) {
            ++depth;
            const QString name = xml.name().toString();
            const bool inWsdl = xml.namespaceUri() == kWsdlNs;
            const bool inSoap = xml.namespaceUri() == kWsdlSoapNs;
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString nameAttr = attributes.value(QStringLiteral("name")).toString();
            if (depth == 1 && inWsdl && name == "definitions") {
                description.targetNamespace = attributes.value(QStringLiteral("targetNamespace")).toString().trimmed();
            } else if (depth == 2 && inWsdl && name == "binding") {
                bindingDepth = depth;
                binding = nameAttr;
                bindings[binding];
            } else if (bindingDepth > 0 && depth == bindingDepth + 1 && inWsdl && name == "operation") {
                operationDepth = depth;
                operation = nameAttr;
                // Entered with a null action first, so that the operation counts as described even
                // without a soapAction; a SOAP child that has one overwrites the entry.
                bindings[binding].insert(operation, QString());
            } else if (operationDepth > 0 && depth == operationDepth + 1 && inSoap && name == "operation"
                       && attributes.hasAttribute(QStringLiteral("soapAction"))) {
                bindings[binding].insert(operation, attributes.value(QStringLiteral("soapAction")).toString());
            } else if (serviceDepth < 0 && inWsdl && name == "service" && nameAttr == service) {
                serviceDepth = depth;
            } else if (serviceDepth > 0 && portDepth < 0 && !located && inWsdl && name == "port" && nameAttr == port) {
                portDepth = depth;
                portBinding = LocalName(attributes.value(QStringLiteral("binding")).toString());
            } else if (portDepth > 0 && depth == portDepth + 1 && inSoap && name == "address") {
                location = attributes.value(QStringLiteral("location")).toString().trimmed();
                located = true;
            }
        } else if (xml.isEndElement()) {
            // Compared before depth is lowered, while it still holds the level of the closing
            // element.
            if (depth == operationDepth)
                operationDepth = -1;
            if (depth == bindingDepth)
                bindingDepth = -1;
            if (depth == portDepth)
                portDepth = -1;
            if (depth == serviceDepth)
                serviceDepth = -1;
            --depth;
        }
    }
    // atEnd is also true after a parse error, so broken XML ends the loop normally and shows only
    // here.
    if (xml.hasError())
        throw ESoapError(QStringLiteral("The service description is not readable XML: %1").arg(xml.errorString()));

    // An empty location would resolve to the description's own address and look valid, hence the
    // separate tests of located and location.
    const QUrl endpoint = descriptionAddress.resolved(QUrl(location));
    // The calls carry the owner's credentials: only to a web address.
    if (!located || location.isEmpty() || !endpoint.isValid()
        || (endpoint.scheme() != "http" && endpoint.scheme() != "https"))
        throw ESoapError(QStringLiteral("The service description has no SOAP address for service \"%1\", port \"%2\".")
                             .arg(service, port));
    // A TLS-terminating proxy often publishes the http address of the host behind it: having
    // reached the description over https, the calls stay on https.
    description.endpointMadeSecure = endpoint.scheme() == "http"
        && (descriptionAddress.scheme() == "https" || LeavesThisComputerInClear(endpoint));
    description.endpoint = description.endpointMadeSecure ? Secured(endpoint) : endpoint;
    // A binding name that was not found gives an empty map, and TSoapClient::Call then reports the
    // operation as missing.
    description.actions = bindings.value(portBinding);
    return description;
}
