#pragma once
// The owner's login on the service: the login and password of the owner's card checked against
// the device's serial number. Remembering logins is the asker's business, not this one's.
#include <QString>

class TDevice;
class TEventLog;
class TServiceWrapper;

enum class TLoginResult {
    Authorized,   // the service knows the owner: its later calls carry the owner's header
    NotOwner,     // a valid card, but not the owner's of this device
    Refused,      // wrong login or password
};

class TOwnerLogin {
public:
    // All three outlive the login.
    TOwnerLogin(TDevice& device, TServiceWrapper& service, TEventLog& log);

    // Logs "Проверка логина и пароля владельца прибора....": the check begins (the wizard
    // says it when it starts asking, before there is a login to check).
    static void Start(TEventLog& log);
    // Asks the service and logs the outcome: "Владелец прибора авторизован" (info), or
    // "Серийный номер прибора не соответствует логину" / "Неверный логин или пароль владельца
    // прибора" (error). The password goes nowhere else. A service failure raises
    // EExceptionWebService, a device failure EException.
    TLoginResult Run(const QString& login, const QString& password);

private:
    TDevice& m_device;
    TServiceWrapper& m_service;
    TEventLog& m_log;
};
