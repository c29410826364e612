#pragma once
// The program's one client of the web service. Steps call these operations, never the service
// itself; every failure reaches them as EExceptionWebService with the message they show.
#include "Exception.h"
#include "ServiceTypes.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class TSoapClient;
class TZorvelSoap;

// Every failure of the web service; the wizard routes it to the service check.
class EExceptionWebService : public EException {
public:
    using EException::EException;
};

// The version of the service interface this client is built for.
extern const QString ServiceInterfaceVersion;
// The program file's version, or "неизвестна".
extern const QString ProgramVersion;
QString ProgramFileVersion();

// "Нарушена связь с веб-службой (процедура OPERATION).", with a blank at the end for the calls
// whose message the caller continues: a failed call's message says which call it was.
QString LinkLostText(const QString& operation, bool trailingBlank = false);
// The message of a failed service call: LINK_LOST, the operation's own message, unless the
// service's description lacks the operation, which the message then names.
QString ServiceFailureText(const std::exception& failure, const QString& linkLost);

// The description address used when the "WSDL" setting is missing or empty.
QString DefaultWsdlAddress();

class TServiceWrapper {
public:
    // The description address from the "WSDL" setting, or the default.
    TServiceWrapper();
    // A given description address (empty: as above).
    explicit TServiceWrapper(const QString& wsdlAddress);
    ~TServiceWrapper();
    TServiceWrapper(const TServiceWrapper&) = delete;
    TServiceWrapper& operator=(const TServiceWrapper&) = delete;

    // Returns the service's interface version; an empty one fails with the HELLO message after
    // the rest of the record has been stored.
    QString Welcome();
    // The card number (> 0) of the device's owner, -2 for someone who is not the owner, or the
    // service's own value of 0 or less. Only an owner's login is kept for the header.
    int ClientAuth(const QString& serial, const QString& login, const QString& password);
    // Reads the cards bound to the device into ServerCards; returns their number.
    int UserList(const QString& serial);
    // Sends the file in chunks, then has the service process it with the comment; returns the
    // service's verdict. Reports progress through the four events below.
    QString UploadFile(const QString& filePath, const QString& comment);
    // Asks the service once per wrapper; later calls return the stored pair.
    TVersion GetLastFirmwareVersion();
    QString GetLastFirmware();
    // 1 without a call when both texts are empty; otherwise the service's answer (< 0: refused).
    int UploadFeedback(const QString& logText, const QString& reportText);
    QString GetNews();

    // The description address in use: an http address of another computer than this one is
    // used in its https form.
    const QString& WsdlAddress() const { return m_wsdlAddress; }
    // What the event log says once when the address given was replaced by its https form;
    // empty when it was used as given.
    QString AddressNote() const;
    const QString& WSVersion() const { return m_wsVersion; }
    const QString& SoftVersion() const { return m_softVersion; }
    const QString& FirmwareVersion() const { return m_firmwareVersion; }
    const QString& ImageVersion() const { return m_imageVersion; }
    bool NewsReady() const { return m_newsReady; }
    bool VersionsLoaded() const { return m_versionsLoaded; }
    const QVector<TUserCard>& ServerCards() const { return m_serverCards; }
    int ServerCardCount() const { return int(m_serverCards.size()); }
    const QString& OwnerLogin() const { return m_ownerLogin; }
    bool HasAuthHeader() const { return m_authHeader.has_value(); }

    // A call failed with this message, just before the failure is raised: the event log gets a
    // row for it wherever the failure goes afterwards.
    std::function<void(TServiceWrapper* sender, const QString& text)> OnFailure;

    // Progress of UploadFile; the sender is the wrapper.
    std::function<void(TServiceWrapper* sender, const QString& fileName, int chunkCount)> OnUploadStart;
    std::function<void(TServiceWrapper* sender, const QString& reply, int start, int size)> OnChunkSent;
    std::function<void(TServiceWrapper* sender)> OnChunksDone;
    std::function<void(TServiceWrapper* sender, const QString& result)> OnProcessed;
    // Called between the chunks of UploadFile: the caller's pause (a stop is taken there).
    std::function<void()> OnWait;

    // Restarts ("ERR1") and repeats ("ERR2") one upload may take before it gives up.
    static const int kMaxChunkRetries = 16;

private:
    // Tells OnFailure, then raises EExceptionWebService with the text.
    [[noreturn]] void Fail(const QString& text);
    // Attaches the owner's header, when there is one, to the next call.
    void SendHeader();
    void UploadChunks(QFile& file, const QString& fileName);

    QString m_givenAddress;
    QString m_wsdlAddress;
    std::unique_ptr<TSoapClient> Rio;
    std::unique_ptr<TZorvelSoap> Service;
    std::optional<AuthSoapHd> m_authHeader;
    QString m_ownerLogin;
    QString m_ownerPassword;
    QVector<TUserCard> m_serverCards;
    QString m_firmwareVersion;
    QString m_imageVersion;
    QString m_wsVersion;
    QString m_softVersion;
    bool m_newsReady = false;
    bool m_versionsLoaded = false;
};
