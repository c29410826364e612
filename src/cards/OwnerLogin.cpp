/*
 * Checks the owner's login on the service against the device's serial number and turns the numeric
 * answer into a result, logging it before returning.
 */
#include "OwnerLogin.h"

#include "CardTexts.h"
#include "EventLog.h"
#include "ServiceWrap.h"
#include "uDevice.h"

TOwnerLogin::TOwnerLogin(TDevice& device, TServiceWrapper& service, TEventLog& log)
    : m_device(device), m_service(service), m_log(log)
{
}

void TOwnerLogin::Start(TEventLog& log)
{
    log.Add(QStringLiteral("Проверка логина и пароля владельца прибора...."), mkInfo);
}

TLoginResult TOwnerLogin::Run(const QString& login, const QString& password)
{
    // Getting the serial number may read the device, so a device failure can end the call before
    // the service is asked.
    const int result = m_service.ClientAuth(m_device.SerialNumber(), login, password);
    if (result > 0) {
        m_log.Add(kOwnerAuthorized, mkInfo);
        return TLoginResult::Authorized;
    }
    // -1: the owner of other devices; -2: a card that owns no device.
    if (result == -1 || result == -2) {
        m_log.Add(kLoginNotOwner, mkError);
        return TLoginResult::NotOwner;
    }
    // Every other answer, 0 included, counts as refused.
    m_log.Add(kLoginRefused, mkError);
    return TLoginResult::Refused;
}
