/*
 * Turns the service's operations into blocking SOAP calls: arguments become named nodes, the
 * private Call sends them through the TSoapClient, and the result is taken as plain text or handed
 * to a Read...Result function for its typed value. The one state kept between calls is the pending
 * header; whichever operation runs next uses it up, so SendHeader belongs right before the call
 * meant to carry it. Errors thrown below pass through to the caller.
 */
#include "ZorvelSoap.h"

#include "ServiceRecords.h"

namespace {

TSoapNode Bytes(const QString& name, const QByteArray& bytes) { return TSoapNode::Leaf(name, Base64Lines(bytes)); }

}

TSoapNode TZorvelSoap::Call(const QString& operation, const QVector<TSoapNode>& params,
                            TSoapClient::Delivery delivery)
{
    // Moving from an optional leaves it engaged, so the reset is what empties it. Both steps come
    // before the exchange: a call that throws has still used up its header, and another try needs
    // SendHeader again.
    const std::optional<AuthSoapHd> header = std::move(m_header);
    m_header.reset();
    return m_rio.Call(operation, params, header ? &*header : nullptr, delivery);
}

QString TZorvelSoap::Hello() { return Call(QStringLiteral("Hello")).text; }

TWelcome TZorvelSoap::Welcome() { return ReadWelcomeResult(Call(QStringLiteral("Welcome"))); }

TUserCard TZorvelSoap::ClientAuth(const QString& serial, const QString& login, const QString& passwd)
{
    return ReadClientAuthResult(Call(QStringLiteral("ClientAuth"),
                                     {TSoapNode::Leaf(QStringLiteral("serial"), serial),
                                      TSoapNode::Leaf(QStringLiteral("login"), login),
                                      TSoapNode::Leaf(QStringLiteral("passwd"), passwd)}));
}

QVector<TUserCard> TZorvelSoap::UserList(const QString& serial)
{
    return ReadUserListResult(Call(QStringLiteral("UserList"), {TSoapNode::Leaf(QStringLiteral("serial"), serial)}));
}

TVersion TZorvelSoap::GetLastFirmwareVersion()
{
    return ReadLastFirmwareVersionResult(Call(QStringLiteral("GetLastFirmwareVersion")));
}

QString TZorvelSoap::GetLastFirmware() { return Call(QStringLiteral("GetLastFirmware")).text; }

QString TZorvelSoap::GetNews() { return Call(QStringLiteral("GetNews")).text; }

QString TZorvelSoap::UploadNews(const QByteArray& f)
{
    return Call(QStringLiteral("UploadNews"), {Bytes(QStringLiteral("f"), f)}).text;
}

int TZorvelSoap::UploadFeedback(const QByteArray& flog, const QByteArray& frep)
{
    // AtMostOnce keeps the HTTP stack from sending the feedback again by itself after a dropped
    // connection.
    return ReadUploadFeedbackResult(Call(QStringLiteral("UploadFeedback"),
                                         {Bytes(QStringLiteral("flog"), flog), Bytes(QStringLiteral("frep"), frep)},
                                         TSoapClient::Delivery::AtMostOnce));
}

QString TZorvelSoap::ProcessFile(const QString& fileName, const QByteArray& comment)
{
    return Call(QStringLiteral("ProcessFile"),
                {TSoapNode::Leaf(QStringLiteral("fileName"), fileName), Bytes(QStringLiteral("Comment"), comment)},
                TSoapClient::Delivery::AtMostOnce)
        .text;
}

QString TZorvelSoap::UploadFileChank(const TChank& chank)
{
    // The record travels as a single parameter with its fields as children. The numbers go as
    // decimal text, and base64 goes as the caller gives it, without passing through Bytes.
    TSoapNode record;
    record.name = QStringLiteral("chank");
    record.children = {TSoapNode::Leaf(QStringLiteral("fileName"), chank.fileName),
                       TSoapNode::Leaf(QStringLiteral("MD5"), chank.MD5),
                       TSoapNode::Leaf(QStringLiteral("fileMD5"), chank.fileMD5),
                       TSoapNode::Leaf(QStringLiteral("fileSize"), QString::number(chank.fileSize)),
                       TSoapNode::Leaf(QStringLiteral("start"), QString::number(chank.start)),
                       TSoapNode::Leaf(QStringLiteral("size"), QString::number(chank.size)),
                       TSoapNode::Leaf(QStringLiteral("base64"), chank.base64)};
    return Call(QStringLiteral("UploadFileChank"), {record}).text;
}
