#pragma once
// Wizard step 5: the owner of the device logs in with the login and password of the owner's
// card; logins, and on request their passwords, are remembered for the next start.
#include "OwnerLogin.h"
#include "RememberedLogins.h"
#include "uFrame.h"

#include <QHash>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TLoginFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TLoginFrame(TfrmMain* owner);

    void RunStep() override;
    // The text of cbLogin changed: the remembered password of that login, or none.
    void cbLoginChange();
    // btnNext's handler while the step waits for the login: the login is checked on the work
    // thread.
    void CheckLogin();

    // Rejected attempts in this run of the program; never reset.
    int FailedLogins = 0;

    QLabel* Label1;
    QComboBox* cbLogin;
    QLabel* Label5;
    QLineEdit* edPassword;
    QCheckBox* cbSaveReg;

private:
    // After the check; no result when the login could not be checked. kept: what the keyring
    // made of the password it was to remember (or forget) after a good login.
    void ShowLogin(std::optional<TLoginResult> result, bool remember, RememberedLogins::TKeyringOutcome kept);
    void Authorized(bool remember, RememberedLogins::TKeyringOutcome kept);
    void Rejected(TLoginResult result);
    void ShowRejection(TLoginResult result);
    // After this the step takes no more attempts in this run of the program.
    bool AttemptsUsedUp() const;
    void SetInputsEnabled(bool enabled);

    // The remembered logins' passwords, read from the keyring as the step opens; dropped once
    // the owner is authorized.
    QHash<QString, QString> m_passwords;
};
