#pragma once
// The service interface zorvelSoap: its eleven operations as typed calls over TSoapClient, with
// the records mapped to and from their elements.
#include "SoapClient.h"
#include "ServiceTypes.h"

#include <optional>

class TZorvelSoap {
public:
    explicit TZorvelSoap(TSoapClient& rio) : m_rio(rio) {}

    // The header goes with the next call only ("Headers" of the remote-call object).
    void SendHeader(const AuthSoapHd& header) { m_header = header; }

    QString Hello();
    TWelcome Welcome();
    TUserCard ClientAuth(const QString& serial, const QString& login, const QString& passwd);
    QVector<TUserCard> UserList(const QString& serial);
    TVersion GetLastFirmwareVersion();
    QString GetLastFirmware();
    QString GetNews();
    QString UploadNews(const QByteArray& f);
    int UploadFeedback(const QByteArray& flog, const QByteArray& frep);
    QString ProcessFile(const QString& fileName, const QByteArray& comment);
    QString UploadFileChank(const TChank& chank);

private:
    TSoapNode Call(const QString& operation, const QVector<TSoapNode>& params = {},
                   TSoapClient::Delivery delivery = TSoapClient::Delivery::MayRepeat);

    TSoapClient& m_rio;
    std::optional<AuthSoapHd> m_header;
};
