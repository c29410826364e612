/*
 * Sends requests to a web service over real HTTP and picks the answers apart as plain XML. Call
 * wraps an operation in a SOAP 1.1 envelope and hands it to Post; Post and Get both end in Wait,
 * which turns the asynchronous reply into a finished HttpAnswer. The static helpers build the text
 * that goes into an envelope, and the free functions read the body that comes back. Texts are
 * pasted into the XML unescaped, so callers must pass valid XML.
 */
#include "SoapProbe.h"

#include "ServiceContract.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QXmlStreamReader>

SoapProbe::SoapProbe(const QUrl& endpoint) : endpoint_(endpoint) {}

// Blocks in a nested event loop until the reply is finished. The isFinished test matters because a
// signal sent before the connect would never end the loop. Without an HTTP answer the status
// attribute is empty and becomes 0.
static HttpAnswer Wait(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.body = reply->readAll();
    reply->deleteLater();
    return answer;
}

HttpAnswer SoapProbe::Get(const QUrl& url)
{
    return Wait(network_.get(QNetworkRequest(url)));
}

HttpAnswer SoapProbe::Post(const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request(endpoint_);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return Wait(network_.post(request, body));
}

HttpAnswer SoapProbe::Call(const QString& operation, const QString& parameters, const QString& header)
{
    const QString ns = ServiceNamespace();
    QString xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                  "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:z=\"" + ns + "\">";
    if (!header.isEmpty())
        xml += "<soap:Header>" + header + "</soap:Header>";
    xml += "<soap:Body><z:" + operation + ">" + parameters + "</z:" + operation + "></soap:Body></soap:Envelope>";
    return Post(xml.toUtf8(), {{"Content-Type", "text/xml; charset=\"utf-8\""},
                               {"SOAPAction", ("\"" + ns + operation + "\"").toUtf8()}});
}

QString SoapProbe::OwnerHeader(const QString& login, const QString& password)
{
    return "<z:AuthSoapHd><z:Serial></z:Serial><z:Login>" + login + "</z:Login><z:Password>" + password
           + "</z:Password></z:AuthSoapHd>";
}

// The three-text arg fills %1 to %3 in one pass; the later calls each fill the lowest marker left,
// so their order must follow the template.
QString SoapProbe::Chank(const QString& fileName, const QByteArray& chunk, const QByteArray& file, int start,
                         const QString& base64)
{
    return QString("<z:chank><z:fileName>%1</z:fileName><z:MD5>%2</z:MD5><z:fileMD5>%3</z:fileMD5>"
                   "<z:fileSize>%4</z:fileSize><z:start>%5</z:start><z:size>%6</z:size>"
                   "<z:base64>%7</z:base64></z:chank>")
        .arg(fileName, Md5(chunk), Md5(file))
        .arg(file.size())
        .arg(start)
        .arg(chunk.size())
        .arg(base64);
}

QString SoapProbe::Base64Lines(const QByteArray& data)
{
    const QString text = QString::fromLatin1(data.toBase64());
    QString lines;
    for (qsizetype i = 0; i < text.size(); i += 76) {
        lines += text.mid(i, 76);
        // The CR goes out as a character reference because an XML parser turns a literal CR LF
        // into a single LF. 100 bytes give 136 characters: a line of 76, a break, and 60 more.
        if (i + 76 <= text.size())
            lines += "&#13;\n";
    }
    return lines;
}

QString SoapProbe::Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper());
}

QStringList ElementTexts(const QByteArray& xml, const QString& name)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // Reading the text consumes the whole element, so its children's texts are joined into one
        // entry.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name
            && reader.namespaceUri() == ServiceNamespace())
            texts.append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    return texts;
}

QStringList ChildNames(const QByteArray& xml, const QString& name)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name) {
            QStringList names;
            while (reader.readNextStartElement()) {
                names.append(reader.name().toString());
                // Skips the grandchildren, leaving only direct children in the list.
                reader.skipCurrentElement();
            }
            return names;
        }
    }
    return {};
}

QPair<QString, QString> Fault(const QByteArray& xml)
{
    QPair<QString, QString> fault;
    QXmlStreamReader reader(xml);
    // atEnd is also true after a parse error, so a body that is not XML yields two empty strings.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"faultcode")
            fault.first = reader.readElementText();
        else if (reader.name() == u"faultstring")
            fault.second = reader.readElementText();
    }
    return fault;
}
