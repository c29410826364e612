#pragma once
// The contract of the maker's web service: its target namespace and its WSDL document
// (service "zorvel", port "zorvelSoap", eleven document/literal operations).
#include <QByteArray>
#include <QString>

// The target namespace of the service, an http URI ending in "/"; every SOAP action is this
// namespace followed by the operation's name.
QString ServiceNamespace();

// The WSDL document (UTF-8) whose port "zorvelSoap" points at endpointAddress, in the namespace
// ns (every SOAP action is ns followed by the operation's name).
QByteArray ServiceDescription(const QString& endpointAddress, const QString& ns = ServiceNamespace());
