#pragma once
// Every request the local service received, as it came, for tests to look at. Safe from any
// thread.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

namespace ServSim {

struct Request {
    QByteArray method;
    QString path;  // with the query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // "WSDL" for the description, the body element's name for a SOAP call, else empty.
    QString operation;

    // The value of the header of that name (any letter case); empty when absent.
    QByteArray Header(const QByteArray& name) const;
    // The operation, or for a request that is no call "METHOD PATH".
    QString Name() const;
};

class RequestLog {
public:
    void Append(const Request& request);
    // true: requests from now on are only counted, not kept (long runs that only count them).
    void SetCountOnly(bool countOnly);
    QList<Request> All() const;
    void Clear();
    // How many requests of each operation, in the order first seen.
    QList<QPair<QString, int>> Counts() const;

private:
    static void Count(QList<QPair<QString, int>>& counts, const QString& name, int times);

    mutable QMutex mutex_;
    QList<Request> requests_;
    bool countOnly_ = false;
    QList<QPair<QString, int>> counted_;   // requests counted only, per operation
};

}
