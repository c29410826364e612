#pragma once
// What the client takes from the description (WSDL) that the service publishes: the endpoint of
// one port, the target namespace and the SOAP action of every operation of the port's binding.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

struct TServiceDescription {
    QUrl endpoint;
    // Empty when the description declares none.
    QString targetNamespace;
    // The operations of the port's binding; an operation whose SOAP action the description
    // leaves out maps to a null string.
    QHash<QString, QString> actions;
    // The description was read over https and named an http endpoint, which is called over https.
    bool endpointMadeSecure = false;
};

// Reads PORT of SERVICE from the description at DESCRIPTION_ADDRESS (a relative endpoint is
// taken relative to it). Raises ESoapError when the description is no XML or lacks the port's
// SOAP address.
TServiceDescription ReadDescription(const QByteArray& wsdl, const QUrl& descriptionAddress, const QString& service,
                                    const QString& port);
