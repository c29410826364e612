#pragma once
// What an XML text of the service may make the client build. Within the size bound of a reply
// (TSoapClient::MaxReplyBytes) what is read stays within some tens of megabytes: the elements are
// counted, and no document type is taken, whose entities would make a few bytes into thousands
// of characters (SOAP 1.1 allows none in a message, nor does any description need one).
#include <QString>
#include <QXmlStreamReader>

class TXmlBounds {
public:
    // The contract's largest answer is the card list, 8 elements a card: room for 12,500 cards,
    // where a device holds 255.
    static constexpr int MaxElements = 100000;

    // what: the text, as the errors name it ("The answer").
    explicit TXmlBounds(const QString& what) : m_what(what) {}

    // The reader's next token. Throws ESoapError on a document type and on the element after
    // MaxElements.
    QXmlStreamReader::TokenType Next(QXmlStreamReader& xml);

private:
    QString m_what;
    int m_elements = 0;
};
