#pragma once
// A hand-written SOAP client for looking at the local service from outside: envelopes are
// typed out here, answers read with plain XML, so the service is checked against the contract
// rather than against itself.
#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

struct HttpAnswer {
    int status = 0;  // 0: no HTTP answer at all
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentType;
    QByteArray body;
};

class SoapProbe {
public:
    explicit SoapProbe(const QUrl& endpoint);

    HttpAnswer Get(const QUrl& url);
    // POSTs the bytes as they are, with the given headers.
    HttpAnswer Post(const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers);
    // A well-formed call: SOAPAction and content type as the contract has them; parameters is
    // the XML inside the operation element, header the XML inside <soap:Header> (none if empty).
    HttpAnswer Call(const QString& operation, const QString& parameters = {}, const QString& header = {});

    static QString OwnerHeader(const QString& login = "owner", const QString& password = "secret");
    // The chunk record with the given fields; base64 is the text sent as it is.
    static QString Chank(const QString& fileName, const QByteArray& chunk, const QByteArray& file, int start,
                         const QString& base64);
    // Base64 broken into 76-character lines by CR LF, as the program sends byte arrays.
    static QString Base64Lines(const QByteArray& data);
    static QString Md5(const QByteArray& data);

private:
    QUrl endpoint_;
    QNetworkAccessManager network_;
};

// The texts of every element of that local name in the service namespace, in document order.
QStringList ElementTexts(const QByteArray& xml, const QString& name);
// The child element names of the first element of that name, in order.
QStringList ChildNames(const QByteArray& xml, const QString& name);
// faultcode and faultstring of a SOAP fault, or two empty strings.
QPair<QString, QString> Fault(const QByteArray& xml);
