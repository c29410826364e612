#pragma once
// The transport of the SOAP calls ("Rio"): reads the service's description, then posts envelopes
// to the endpoint it names, in the namespace and with the SOAP actions it declares. Calls block
// the caller until the answer is in; on the window's thread the window keeps repainting meanwhile
// and user input waits, on the work thread that thread alone waits. A
// reply that stalls for 60 s, or that has not come in full after 120 s, fails the call, and so
// do a reply larger than MaxReplyBytes, a redirect (never followed) and the end of the program
// while a call waits.
#include "ServiceDescription.h"
#include "SoapEnvelope.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <vector>

class QNetworkRequest;

// The service's description has no operation of that name: the service cannot be asked for it.
class ESoapMissingOperation : public ESoapError {
public:
    explicit ESoapMissingOperation(const QString& operation)
        : ESoapError(QStringLiteral("The service description has no operation %1.").arg(operation)),
          m_operation(operation)
    {
    }
    const QString& Operation() const { return m_operation; }

private:
    QString m_operation;
};

class TSoapClient {
public:
    // Whether the HTTP stack may send a call again by itself when the connection drops before
    // the answer. A call that makes the service act must reach it at most once per user action;
    // it goes over a connection of its own.
    enum class Delivery { MayRepeat, AtMostOnce };

    // NS is the contract's own namespace, used where the description declares none.
    TSoapClient(const QString& wsdlAddress, const QString& service, const QString& port, const QString& ns);
    ~TSoapClient();
    TSoapClient(const TSoapClient&) = delete;
    TSoapClient& operator=(const TSoapClient&) = delete;

    // Reads the description on the first call only, then always returns the same address.
    QUrl Endpoint();
    TSoapNode Call(const QString& operation, const QVector<TSoapNode>& params, const AuthSoapHd* header,
                   Delivery delivery = Delivery::MayRepeat);

    // The largest answer taken, description included. The largest is a release (GetLastFirmware),
    // whose text is bounded by what the device can take (TIniImager's MaxReleaseLength, 4 MB);
    // the rest leaves room for the envelope and for the escapes of XML text.
    static constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;

    // The time, in nanoseconds, every client of this process has spent on its exchanges with the
    // service, from the request to the whole answer: the service's share of a run, for probes
    // that must tell it from the program's own work.
    static qint64 ExchangedNs();

    const QString& WsdlAddress() const { return m_wsdlAddress; }
    // The namespace of the calls: the description's once it has been read.
    const QString& Namespace() const { return m_ns; }

private:
    // The finished reply's status and body; ESoapError when no HTTP answer came.
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    Answer Exchange(QNetworkRequest request, const QByteArray* postBody, Delivery delivery);

    QString m_wsdlAddress;
    QString m_service;
    QString m_port;
    QString m_ns;
    TServiceDescription m_description;
    // A manager serves only the thread it was made on: each thread that calls (the window's, the
    // work's) has its own.
    QNetworkAccessManager& Network();
    std::vector<QNetworkAccessManager*> m_networks;
};
