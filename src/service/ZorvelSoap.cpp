#include "ZorvelSoap.h"

namespace {

const QString& Text(const TSoapNode& record, const QString& field)
{
    static const QString kNone;
    const TSoapNode* node = record.Child(field);
    return node ? node->text : kNone;
}

int Integer(const TSoapNode& node, const QString& what)
{
    bool ok = false;
    const int value = node.text.trimmed().toInt(&ok);
    if (!ok)
        throw ESoapError(QStringLiteral("%1 is not an integer: \"%2\".").arg(what, node.text));
    return value;
}

int IntegerField(const TSoapNode& record, const QString& field)
{
    const TSoapNode* node = record.Child(field);
    if (!node)
        throw ESoapError(QStringLiteral("%1 lacks %2.").arg(record.name, field));
    return Integer(*node, field);
}

bool BooleanField(const TSoapNode& record, const QString& field)
{
    const TSoapNode* node = record.Child(field);
    const QString value = node ? node->text.trimmed() : QString();
    if (value == "true" || value == "1")
        return true;
    if (value == "false" || value == "0")
        return false;
    throw ESoapError(QStringLiteral("%1 of %2 is not a Boolean: \"%3\".").arg(field, record.name, value));
}

TUserCard ToUserCard(const TSoapNode& node)
{
    TUserCard card;
    card.ID = IntegerField(node, QStringLiteral("ID"));
    card.Login = Text(node, QStringLiteral("Login"));
    card.Password = Text(node, QStringLiteral("Password"));
    card.Name = Text(node, QStringLiteral("Name"));
    card.Serial = Text(node, QStringLiteral("Serial"));
    card.State = IntegerField(node, QStringLiteral("State"));
    card.Owner = BooleanField(node, QStringLiteral("Owner"));
    return card;
}

TSoapNode Bytes(const QString& name, const QByteArray& bytes) { return TSoapNode::Leaf(name, Base64Lines(bytes)); }

TSoapNode Required(const TSoapNode& result, const QString& operation)
{
    if (result.name.isEmpty())
        throw ESoapError(QStringLiteral("%1 returned no result.").arg(operation));
    return result;
}

}

TSoapNode TZorvelSoap::Call(const QString& operation, const QVector<TSoapNode>& params,
                            TSoapClient::Delivery delivery)
{
    const std::optional<AuthSoapHd> header = std::move(m_header);
    m_header.reset();
    return m_rio.Call(operation, params, header ? &*header : nullptr, delivery);
}

QString TZorvelSoap::Hello() { return Call(QStringLiteral("Hello")).text; }

TWelcome TZorvelSoap::Welcome()
{
    const TSoapNode result = Required(Call(QStringLiteral("Welcome")), QStringLiteral("Welcome"));
    TWelcome welcome;
    welcome.WSVersion = Text(result, QStringLiteral("WSVersion"));
    welcome.ImageVersion = Text(result, QStringLiteral("ImageVersion"));
    welcome.FirmwareVersion = Text(result, QStringLiteral("FirmwareVersion"));
    welcome.SoftVersion = Text(result, QStringLiteral("SoftVersion"));
    welcome.NewsReady = BooleanField(result, QStringLiteral("NewsReady"));
    return welcome;
}

TUserCard TZorvelSoap::ClientAuth(const QString& serial, const QString& login, const QString& passwd)
{
    return ToUserCard(Required(Call(QStringLiteral("ClientAuth"),
                                    {TSoapNode::Leaf(QStringLiteral("serial"), serial),
                                     TSoapNode::Leaf(QStringLiteral("login"), login),
                                     TSoapNode::Leaf(QStringLiteral("passwd"), passwd)}),
                               QStringLiteral("ClientAuth")));
}

QVector<TUserCard> TZorvelSoap::UserList(const QString& serial)
{
    const TSoapNode result = Call(QStringLiteral("UserList"), {TSoapNode::Leaf(QStringLiteral("serial"), serial)});
    QVector<TUserCard> cards;
    for (const TSoapNode& node : result.children) {
        if (node.name != QLatin1String("TUserCard"))
            throw ESoapError(QStringLiteral("UserList returned an element %1.").arg(node.name));
        cards.append(ToUserCard(node));
    }
    return cards;
}

TVersion TZorvelSoap::GetLastFirmwareVersion()
{
    const TSoapNode result =
        Required(Call(QStringLiteral("GetLastFirmwareVersion")), QStringLiteral("GetLastFirmwareVersion"));
    return {Text(result, QStringLiteral("ImageVersion")), Text(result, QStringLiteral("FirmwareVersion"))};
}

QString TZorvelSoap::GetLastFirmware() { return Call(QStringLiteral("GetLastFirmware")).text; }

QString TZorvelSoap::GetNews() { return Call(QStringLiteral("GetNews")).text; }

QString TZorvelSoap::UploadNews(const QByteArray& f)
{
    return Call(QStringLiteral("UploadNews"), {Bytes(QStringLiteral("f"), f)}).text;
}

int TZorvelSoap::UploadFeedback(const QByteArray& flog, const QByteArray& frep)
{
    const TSoapNode result = Call(QStringLiteral("UploadFeedback"),
                                  {Bytes(QStringLiteral("flog"), flog), Bytes(QStringLiteral("frep"), frep)},
                                  TSoapClient::Delivery::AtMostOnce);
    return Integer(Required(result, QStringLiteral("UploadFeedback")), QStringLiteral("UploadFeedbackResult"));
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
