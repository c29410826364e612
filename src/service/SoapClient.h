#pragma once
// The transport of the SOAP calls ("Rio"): finds the endpoint in the service's description and
// posts envelopes to it. Calls block the caller until the answer is in, while the window keeps
// repainting; user input waits. A reply that stalls for 60 s fails the call.
#include "SoapEnvelope.h"

#include <QNetworkAccessManager>
#include <QUrl>

class QNetworkRequest;

class TSoapClient {
public:
    TSoapClient(const QString& wsdlAddress, const QString& service, const QString& port, const QString& ns);

    // Fetches the description on the first call only, then always returns the same address.
    QUrl Endpoint();
    TSoapNode Call(const QString& operation, const QVector<TSoapNode>& params, const AuthSoapHd* header);

    const QString& WsdlAddress() const { return m_wsdlAddress; }
    const QString& Namespace() const { return m_ns; }

private:
    // The finished reply's status and body; ESoapError when no HTTP answer came.
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    Answer Exchange(QNetworkRequest request, const QByteArray* postBody);

    QString m_wsdlAddress;
    QString m_service;
    QString m_port;
    QString m_ns;
    QUrl m_endpoint;
    QNetworkAccessManager m_network;
};

// The SOAP address of PORT of SERVICE in the description at DESCRIPTION_ADDRESS (a relative
// address is taken relative to it). Raises ESoapError when the description lacks it.
QUrl FindEndpoint(const QByteArray& wsdl, const QUrl& descriptionAddress, const QString& service, const QString& port);
