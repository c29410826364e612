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
    // The description named an http endpoint, which is called over https: the description was
    // read over https, or the endpoint is on another computer than this one.
    bool endpointMadeSecure = false;
};

// The calls carry the owner's login and password, which never cross the network in the clear:
// an http address of a host other than the loopback address ("localhost", 127.0.0.0/8, ::1) in
// its https form; any other address as it is.
QUrl SecureAddress(const QUrl& address);

// Reads PORT of SERVICE from the description at DESCRIPTION_ADDRESS (a relative endpoint is
// taken relative to it). Raises ESoapError when the description is no XML, goes past the bounds
// of TXmlBounds or lacks the port's SOAP address.
TServiceDescription ReadDescription(const QByteArray& wsdl, const QUrl& descriptionAddress, const QString& service,
                                    const QString& port);
