#include "SoapClient.h"

#include "BlockingCall.h"
#include "Clock.h"

#include <QEventLoop>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamReader>

#include <memory>

namespace {
const int kStallTimeoutMs = 60000;
const char* const kWsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
const char* const kWsdlSoapNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";
}

TSoapClient::TSoapClient(const QString& wsdlAddress, const QString& service, const QString& port, const QString& ns)
    : m_wsdlAddress(wsdlAddress), m_service(service), m_port(port), m_ns(ns)
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QUrl TSoapClient::Endpoint()
{
    if (m_endpoint.isValid())
        return m_endpoint;
    const QUrl address(m_wsdlAddress, QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https"))
        throw ESoapError(QStringLiteral("The description address \"%1\" is not an http or https address.").arg(m_wsdlAddress));
    const Answer answer = Exchange(QNetworkRequest(address), nullptr);
    if (answer.status != 200)
        throw ESoapError(QStringLiteral("The description could not be read: HTTP %1.").arg(answer.status));
    m_endpoint = FindEndpoint(answer.body, address, m_service, m_port);
    return m_endpoint;
}

TSoapNode TSoapClient::Call(const QString& operation, const QVector<TSoapNode>& params, const AuthSoapHd* header)
{
    QNetworkRequest request(Endpoint());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    request.setRawHeader("SOAPAction", '"' + (m_ns + operation).toUtf8() + '"');
    const QByteArray envelope = BuildEnvelope(m_ns, operation, params, header);
    const Answer answer = Exchange(request, &envelope);
    if (answer.status == 200)
        return ParseResponse(answer.body, m_ns, operation);
    // A fault comes with status 500 and its text says more than the status does; a status 500
    // is a failure whatever its body holds.
    if (answer.status == 500)
        ParseResponse(answer.body, m_ns, operation);
    throw ESoapError(QStringLiteral("%1: HTTP %2.").arg(operation).arg(answer.status));
}

TSoapClient::Answer TSoapClient::Exchange(QNetworkRequest request, const QByteArray* postBody)
{
    request.setTransferTimeout(Clock::Scaled(kStallTimeoutMs));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        postBody ? m_network.post(request, *postBody) : m_network.get(request),
        [](QNetworkReply* r) { r->deleteLater(); });
    if (!reply->isFinished()) {
        const BlockingCall::TScope blocking;
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer.status == 0)
        throw ESoapError(QStringLiteral("%1: %2").arg(request.url().toString(), reply->errorString()));
    answer.body = reply->readAll();
    return answer;
}

QUrl FindEndpoint(const QByteArray& wsdl, const QUrl& descriptionAddress, const QString& service, const QString& port)
{
    const QString wsdlNs = QString::fromLatin1(kWsdlNamespace);
    const QString soapNs = QString::fromLatin1(kWsdlSoapNamespace);
    QXmlStreamReader xml(wsdl);
    int depth = 0;
    int serviceDepth = -1;
    int portDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QString name = xml.name().toString();
            const bool inWsdl = xml.namespaceUri() == wsdlNs;
            const QString nameAttr = xml.attributes().value(QStringLiteral("name")).toString();
            if (serviceDepth < 0 && inWsdl && name == "service" && nameAttr == service) {
                serviceDepth = depth;
            } else if (serviceDepth > 0 && portDepth < 0 && inWsdl && name == "port" && nameAttr == port) {
                portDepth = depth;
            } else if (portDepth > 0 && depth == portDepth + 1 && xml.namespaceUri() == soapNs && name == "address") {
                const QString location = xml.attributes().value(QStringLiteral("location")).toString().trimmed();
                const QUrl endpoint = descriptionAddress.resolved(QUrl(location));
                // The calls carry the owner's credentials: only to a web address.
                if (location.isEmpty() || !endpoint.isValid()
                    || (endpoint.scheme() != "http" && endpoint.scheme() != "https"))
                    break;
                return endpoint;
            }
        } else if (xml.isEndElement()) {
            if (depth == portDepth)
                portDepth = -1;
            if (depth == serviceDepth)
                serviceDepth = -1;
            --depth;
        }
    }
    if (xml.hasError())
        throw ESoapError(QStringLiteral("The service description is not readable XML: %1").arg(xml.errorString()));
    throw ESoapError(QStringLiteral("The service description has no SOAP address for service \"%1\", port \"%2\".")
                         .arg(service, port));
}
