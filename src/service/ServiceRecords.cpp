/*
 * Turns the result element of a SOAP answer into a typed record. The Read functions refuse an
 * absent result where the operation must have one, then take the fields by name through shared
 * helpers. A missing text field becomes an empty string, whereas a missing or malformed number or
 * Boolean raises ESoapError, so no half-read record reaches the caller.
 */
#include "ServiceRecords.h"

namespace {

// The static empty string lets a reference be returned for a missing field too; otherwise the
// reference points into the record and lives no longer than it.
const QString& Text(const TSoapNode& record, const QString& field)
{
    static const QString kNone;
    const TSoapNode* node = record.Child(field);
    return node ? node->text : kNone;
}

// Blanks around the number are allowed: " 12 " gives 12. An empty text and a value beyond int,
// such as 3000000000, both raise.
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

// A missing field leaves value empty and so ends in the same error as a wrong word; the comparison
// is case-sensitive, so "True" raises.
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

// An empty element name stands for no result. The argument itself is handed back, so the check can
// wrap it in an expression.
const TSoapNode& Required(const TSoapNode& result, const QString& operation)
{
    if (result.name.isEmpty())
        throw ESoapError(QStringLiteral("%1 returned no result.").arg(operation));
    return result;
}

}

TWelcome ReadWelcomeResult(const TSoapNode& result)
{
    Required(result, QStringLiteral("Welcome"));
    TWelcome welcome;
    welcome.WSVersion = Text(result, QStringLiteral("WSVersion"));
    welcome.ImageVersion = Text(result, QStringLiteral("ImageVersion"));
    welcome.FirmwareVersion = Text(result, QStringLiteral("FirmwareVersion"));
    welcome.SoftVersion = Text(result, QStringLiteral("SoftVersion"));
    welcome.NewsReady = BooleanField(result, QStringLiteral("NewsReady"));
    return welcome;
}

TUserCard ReadClientAuthResult(const TSoapNode& result)
{
    return ToUserCard(Required(result, QStringLiteral("ClientAuth")));
}

QVector<TUserCard> ReadUserListResult(const TSoapNode& result)
{
    QVector<TUserCard> cards;
    // Required is not used here: a result without children gives an empty list. One element of
    // another name rejects the whole list.
    for (const TSoapNode& node : result.children) {
        if (node.name != QLatin1String("TUserCard"))
            throw ESoapError(QStringLiteral("UserList returned an element %1.").arg(node.name));
        cards.append(ToUserCard(node));
    }
    return cards;
}

TVersion ReadLastFirmwareVersionResult(const TSoapNode& result)
{
    Required(result, QStringLiteral("GetLastFirmwareVersion"));
    return {Text(result, QStringLiteral("ImageVersion")), Text(result, QStringLiteral("FirmwareVersion"))};
}

int ReadUploadFeedbackResult(const TSoapNode& result)
{
    return Integer(Required(result, QStringLiteral("UploadFeedback")), QStringLiteral("UploadFeedbackResult"));
}
