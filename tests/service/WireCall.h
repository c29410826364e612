#pragma once
// A SOAP request as it went over the wire, read with a plain XML reader of its own so that the
// tests do not judge the client's envelopes with the client's own parser.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct WireCall {
    bool wellFormed = false;
    bool hasHeader = false;
    // The header's children as "Name=text", in order; empty without a header.
    QStringList header;
    QString operation;
    // The operation's leaves as "name=text" in document order (a record's fields included).
    QStringList params;
    // Every element inside Header and Body is in the service namespace.
    bool qualified = true;

    // The text of the first leaf of that name.
    QString Param(const QString& name) const;
};

WireCall ParseWireCall(const QByteArray& body, const QString& serviceNamespace);
