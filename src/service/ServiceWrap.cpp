/*
 * Wraps the calls of the web service and keeps what they returned: versions, cards and the owner's
 * login. An operation goes through Service, which is built on the client in Rio; an EException on
 * the way is turned into a message and passed to Fail, which tells OnFailure and raises
 * EExceptionWebService. A successful ClientAuth stores the header that SendHeader attaches, so the
 * calls that need the owner's credentials must come after it.
 */
#include "ServiceWrap.h"

#include "ProgramVersionInfo.h"
#include "ServiceContract.h"
#include "ServiceDescription.h"
#include "Settings.h"
#include "SoapClient.h"
#include "ZorvelSoap.h"

const QString ServiceInterfaceVersion = QStringLiteral("1.6");
const QString ProgramVersion = ProgramFileVersion();

namespace {
const QString kNoHello = QStringLiteral("Невозможно выполнить процедуру HELLO веб-службы.");
// Welcome, ClientAuth and UploadFile say it with a trailing blank.
const bool kBlank = true;
}

QString LinkLostText(const QString& operation, bool trailingBlank)
{
    return QStringLiteral("Нарушена связь с веб-службой (процедура %1).").arg(operation)
        + (trailingBlank ? QStringLiteral(" ") : QString());
}

QString ServiceFailureText(const std::exception& failure, const QString& linkLost)
{
    // The cast finds the exception's real type behind the base reference, so callers may catch a
    // general type and still get the operation named.
    if (const auto* missing = dynamic_cast<const ESoapMissingOperation*>(&failure))
        return QStringLiteral("Невозможно выполнить процедуру %1 веб-службы: её нет в описании веб-службы.")
            .arg(missing->Operation());
    return linkLost;
}

QString ProgramFileVersion()
{
    const QString version = QStringLiteral(ZORVEL3_FILE_VERSION);
    return version.isEmpty() ? QStringLiteral("неизвестна") : version;
}

QString DefaultWsdlAddress()
{
    return QStringLiteral("https://") + Settings::ServiceHost() + QStringLiteral("/Service.asmx?WSDL");
}

TServiceWrapper::TServiceWrapper() : TServiceWrapper(Settings::Value(QStringLiteral("WSDL"))) {}

namespace {
QString DescriptionAddress(const QString& given)
{
    if (given.isEmpty())
        return DefaultWsdlAddress();
    // An address that does not parse strictly is passed on as given, and TSoapClient::Endpoint
    // refuses it with its text in the message.
    const QUrl address(given, QUrl::StrictMode);
    const QUrl secure = SecureAddress(address);
    return address.isValid() && secure.scheme() != address.scheme() ? secure.toString() : given;
}
}

// Members are built in the order the class declares them, not the order written here:
// m_wsdlAddress must stay declared before Rio, and Rio before Service, which is built on *Rio.
TServiceWrapper::TServiceWrapper(const QString& wsdlAddress)
    : m_givenAddress(wsdlAddress),
      m_wsdlAddress(DescriptionAddress(wsdlAddress)),
      Rio(std::make_unique<TSoapClient>(m_wsdlAddress, QStringLiteral("zorvel"), QStringLiteral("zorvelSoap"),
                                        ServiceNamespace())),
      Service(std::make_unique<TZorvelSoap>(*Rio))
{
}

// Defined here because destroying the two unique_ptrs needs the complete classes, which the header
// only forward-declares.
TServiceWrapper::~TServiceWrapper() = default;

QString TServiceWrapper::AddressNote() const
{
    if (m_givenAddress.isEmpty() || m_givenAddress == m_wsdlAddress)
        return QString();
    return QStringLiteral("Адрес веб-службы %1 не защищён: обращения к веб-службе идут по адресу %2, чтобы логин и "
                          "пароль не передавались открытым текстом.")
        .arg(m_givenAddress, m_wsdlAddress);
}

void TServiceWrapper::Fail(const QString& text)
{
    if (OnFailure)
        OnFailure(this, text);
    throw EExceptionWebService(text);
}

void TServiceWrapper::SendHeader()
{
    if (m_authHeader)
        Service->SendHeader(*m_authHeader);
}

QString TServiceWrapper::Welcome()
{
    TWelcome welcome;
    try {
        welcome = Service->Welcome();
    } catch (const EException& e) {
        Fail(ServiceFailureText(e, LinkLostText(QStringLiteral("Welcome"), kBlank)));
    }
    // The firmware and image versions also serve GetLastFirmwareVersion, but m_versionsLoaded is
    // not set here, so the first call there still asks the service.
    m_firmwareVersion = welcome.FirmwareVersion;
    m_imageVersion = welcome.ImageVersion;
    m_wsVersion = welcome.WSVersion;
    m_softVersion = welcome.SoftVersion;
    m_newsReady = welcome.NewsReady;
    if (m_wsVersion.isEmpty())
        Fail(kNoHello);
    return m_wsVersion;
}

int TServiceWrapper::ClientAuth(const QString& serial, const QString& login, const QString& password)
{
    TUserCard card;
    try {
        card = Service->ClientAuth(serial, login, password);
    } catch (const EException& e) {
        Fail(ServiceFailureText(e, LinkLostText(QStringLiteral("ClientAuth"), kBlank)));
    }
    // ID 0 returns 0; ID 7 without Owner returns -2; ID 7 with Owner returns 7. Only the last
    // stores anything, so a refusal leaves an earlier login and header in place.
    if (card.ID <= 0)
        return card.ID;
    if (!card.Owner)
        return -2;
    m_ownerLogin = login;
    m_ownerPassword = password;
    m_authHeader = AuthSoapHd{QString(), m_ownerLogin, m_ownerPassword};
    return card.ID;
}

int TServiceWrapper::UserList(const QString& serial)
{
    try {
        SendHeader();
        // Assigned only once the call has returned, so a failed call keeps the earlier list.
        m_serverCards = Service->UserList(serial);
    } catch (const EException& e) {
        Fail(ServiceFailureText(e, LinkLostText(QStringLiteral("UserList"))));
    }
    return ServerCardCount();
}

TVersion TServiceWrapper::GetLastFirmwareVersion()
{
    if (!m_versionsLoaded) {
        try {
            SendHeader();
            const TVersion latest = Service->GetLastFirmwareVersion();
            m_firmwareVersion = latest.FirmwareVersion;
            m_imageVersion = latest.ImageVersion;
            // Set last, after both versions are stored; a failed call leaves it false, so the next
            // one asks again.
            m_versionsLoaded = true;
        } catch (const EException& e) {
            m_versionsLoaded = false;
            Fail(ServiceFailureText(e, LinkLostText(QStringLiteral("GetLastFirmwareVersion"))));
        }
    }
    return {m_imageVersion, m_firmwareVersion};
}

QString TServiceWrapper::GetLastFirmware()
{
    try {
        SendHeader();
        return Service->GetLastFirmware();
    } catch (const EException& e) {
        Fail(ServiceFailureText(e, LinkLostText(QStringLiteral("GetLastFirmware"))));
    }
}

int TServiceWrapper::UploadFeedback(const QString& logText, const QString& reportText)
{
    // With just one text empty the call still goes out, carrying both.
    if (logText.isEmpty() && reportText.isEmpty())
        return 1;
    try {
        SendHeader();
        return Service->UploadFeedback(Utf16LeBytes(logText), Utf16LeBytes(reportText));
    } catch (const EException& e) {
        Fail(ServiceFailureText(e, LinkLostText(QStringLiteral("UploadFeedback"))));
    }
}

QString TServiceWrapper::GetNews()
{
    try {
        // Like Welcome and ClientAuth, this call goes without SendHeader.
        return Service->GetNews();
    } catch (const EException& e) {
        Fail(ServiceFailureText(e, LinkLostText(QStringLiteral("GetNews"))));
    }
}
