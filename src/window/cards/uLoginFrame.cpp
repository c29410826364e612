/*
 * Asks for a login and password, has them checked on the work thread and steers the wizard by the
 * outcome. RunStep fills the login list and has the remembered passwords read into m_passwords,
 * from which a change of the login text sets the password field. CheckLogin copies the inputs and
 * starts the check together with the keyring update; ShowLogin then branches on the result. An
 * authorized or unchecked login restores btnNext's handler and moves on, while a rejection keeps
 * the step waiting until FailedLogins passes the limit.
 */
#include "uLoginFrame.h"

#include "Exception.h"
#include "OwnerLogin.h"
#include "RememberedLogins.h"
#include "uMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

using RememberedLogins::TKeyringOutcome;

namespace {
// Rejections allowed in one run; the one after them ends the run.
const int kRejectionsAllowed = 3;

const QString kEnterAndPress = QStringLiteral("После ввода данных нажмите кнопку \"Далее\"");
// Starts with a space because ShowRejection appends it directly to the reason.
const QString kPleaseRetry = QStringLiteral(" Введите правильный логин и пароль, пожалуйста.");
const QString kKeyringFailed = QStringLiteral("хранилище паролей недоступно");
const QString kKeyringGaveUp =
    QStringLiteral("хранилище паролей не ответило ранее и до перезапуска программы не опрашивается");

// Every character typed, pasted or chosen is taken in upper case.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // The text is changed in place through the reference and then accepted, so no input is
        // refused, only converted: "ab1" becomes "AB1".
        input = input.toUpper();
        return Acceptable;
    }
    void fixup(QString& input) const override { input = input.toUpper(); }
};

QLabel* BoldLabel(QWidget* parent, const QString& caption, int left, int top)
{
    auto* label = new QLabel(caption, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->move(left, top);
    // The size is taken after the bold font is set, as bold text is wider than the default.
    label->adjustSize();
    return label;
}
}

TLoginFrame::TLoginFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    // Below the checkbox, whose bottom edge is at 152 + 17 = 169.
    lbExtMessage->move(lbExtMessage->x(), 184);

    Label1 = BoldLabel(this, "Логин", 201, 93);
    cbLogin = new QComboBox(this);
    cbLogin->setGeometry(256, 88, 121, 21);
    cbLogin->setEditable(true);
    // A login typed and confirmed with Enter is not added to the list; the list holds only what
    // RunStep put there.
    cbLogin->setInsertPolicy(QComboBox::NoInsert);
    cbLogin->lineEdit()->setValidator(new TUpperCaseValidator(cbLogin));
    connect(cbLogin, &QComboBox::editTextChanged, this, [this] { cbLoginChange(); });

    Label5 = BoldLabel(this, "Пароль", 201, 124);
    edPassword = new QLineEdit(this);
    edPassword->setGeometry(256, 120, 121, 21);
    edPassword->setEchoMode(QLineEdit::Password);

    cbSaveReg = new QCheckBox("Запомнить меня на компьютере", this);
    // As wide as the caption needs in the bundled fonts.
    cbSaveReg->setGeometry(200, 152, qMax(193, cbSaveReg->sizeHint().width()), 17);
    cbSaveReg->setChecked(false);
}

void TLoginFrame::RunStep()
{
    LoadCaptionImages("authOwnerCaption", "locker");
    TOwnerLogin::Start(Main()->Events);
    ShowStepMessage("Производится проверка логина и пароля. Введите логин и пароль карты владельца прибора.",
                    kEnterAndPress, mkInfo);
    SetInputsEnabled(true);
    SetNextHandler([this] { CheckLogin(); });
    btnNext->setEnabled(true);
    cbLogin->setFocus();
    // Passwords of an earlier pass through the step must not fill the field while the keyring is
    // being read again.
    m_passwords.clear();

    if (!RememberedLogins::Exists())
        return;
    const QStringList logins = RememberedLogins::Logins();
    {
        // Clearing and filling the list would each emit editTextChanged and run cbLoginChange for
        // passing texts; with the signals held back it is called once by hand below.
        const QSignalBlocker quiet(cbLogin);
        cbLogin->clear();
        cbLogin->addItems(logins);
        // indexOf gives -1 when the last login is not in the list, and qMax turns that into the
        // first entry. With logins A and B, last login B selects 1 and an unknown one selects 0;
        // an empty list selects nothing.
        const int last = logins.indexOf(RememberedLogins::LastLogin());
        cbLogin->setCurrentIndex(logins.isEmpty() ? -1 : qMax(last, 0));
    }
    // m_passwords is still empty here, so this empties the password field until the keyring has
    // answered.
    cbLoginChange();
    cbSaveReg->setChecked(true);
    // The keyring is asked on the work thread, which may wait for it: the passwords are shown
    // when they have come.
    auto passwords = std::make_shared<QHash<QString, QString>>();
    Main()->RunWork(
        [logins, passwords] {
            for (const QString& login : logins)
                passwords->insert(login, RememberedLogins::Password(login));
        },
        [this, passwords] {
            // Back on the window's thread, where the members and widgets may be touched; the work
            // above fills only the shared hash.
            m_passwords = std::move(*passwords);
            cbLoginChange();
        });
}

// A login without a remembered password gives an empty string, so editing the login also wipes a
// password that belonged to the previous text.
void TLoginFrame::cbLoginChange() { edPassword->setText(m_passwords.value(cbLogin->currentText())); }

void TLoginFrame::CheckLogin()
{
    // One check at a time: the button stays off until ShowLogin turns it on again.
    btnNext->setEnabled(false);
    TfrmMain* main = Main();
    // The widgets are read here, before the work starts, because the work thread must not touch
    // them.
    const QString login = cbLogin->currentText();
    const QString password = edPassword->text();
    const bool remember = cbSaveReg->isChecked();
    TDevice* device = main->TheDevice;
    TServiceWrapper* service = main->TheService.get();
    // Empty when the login could not be checked: the device or the service failed, or went.
    auto result = std::make_shared<std::optional<TLoginResult>>();
    auto kept = std::make_shared<TKeyringOutcome>(TKeyringOutcome::Done);
    main->RunWork(
        [device, service, log = &main->Events, login, password, remember, result, kept] {
            // Without a device or a service the result stays empty, and ShowLogin takes that as
            // not checked rather than as a rejection.
            if (!device || !service)
                return;
            try {
                *result = TOwnerLogin(*device, *service, *log).Run(login, password);
            } catch (const EException&) {
                // The failure does not count against the owner's attempts, since FailedLogins
                // grows only in Rejected.
                return;
            }
            // The keyring does as the owner asked once the login is known to be good.
            if (*result == TLoginResult::Authorized)
                *kept = remember ? RememberedLogins::Remember(login, password) : RememberedLogins::Forget(login);
        },
        [this, result, remember, kept] { ShowLogin(*result, remember, *kept); });
}

// The handler is restored before PressNext on both roads that leave the step; with CheckLogin
// still set, the press would start another check.
void TLoginFrame::ShowLogin(std::optional<TLoginResult> result, bool remember, TKeyringOutcome kept)
{
    btnNext->setEnabled(true);
    // This tests whether there is a result at all; its value is looked at only further down.
    if (!result) {
        Report(TOutcome::NotChecked);
        RestoreNextHandler();
        PressNext();
        return;
    }
    if (*result == TLoginResult::Authorized) {
        Authorized(remember, kept);
        PressNext();
        return;
    }
    Rejected(*result);
}

void TLoginFrame::Authorized(bool remember, TKeyringOutcome kept)
{
    ShowStepMessage("Владелец прибора авторизован.", "Нажмите кнопку \"Далее\"", mkInfo);
    // Past this point the passwords are not needed, so they do not stay in memory for the rest of
    // the run.
    m_passwords.clear();
    // The owner must know when the keyring keeps a password they asked it to forget, or does not
    // keep one they asked it to remember.
    if (kept != TKeyringOutcome::Done)
        Main()->LogMessage(QString("%1: %2.").arg(remember ? "Пароль не сохранён" : "Пароль не удалён из хранилища паролей",
                                                  kept == TKeyringOutcome::NotAsked ? kKeyringGaveUp : kKeyringFailed),
                           mkWarning);
    Report(TOutcome::Authorized);
    RestoreNextHandler();
}

void TLoginFrame::Rejected(TLoginResult result)
{
    Report(TOutcome::Rejected);
    ++FailedLogins;
    // The count is raised first: rejections 1 to 3 leave CheckLogin as the handler, and the fourth
    // (4 > 3) reports AttemptsUsedUp as well and gives the button back.
    if (FailedLogins > kRejectionsAllowed) {
        Report(TOutcome::AttemptsUsedUp);
        RestoreNextHandler();
    }
    ShowRejection(result);
}

void TLoginFrame::ShowRejection(TLoginResult result)
{
    // Authorized was dealt with in ShowLogin, so whatever is not NotOwner is shown as a wrong
    // login or password.
    const QString reason = result == TLoginResult::NotOwner
                               ? QStringLiteral("Серийный номер прибора не соответствует логину владельца прибора.")
                               : QStringLiteral("Неверный логин или пароль владельца прибора.");
    // A rejected password is typed anew, never appended to.
    edPassword->clear();
    if (!AttemptsUsedUp()) {
        ShowStepMessage(reason + kPleaseRetry, kEnterAndPress, mkError);
        edPassword->setFocus();
        return;
    }
    // Nothing typed now would be checked: the owner must know that before pressing "Далее".
    SetInputsEnabled(false);
    ShowStepMessage(reason + " Все попытки входа использованы.",
                    "Нажмите кнопку \"Далее\", чтобы завершить работу программы.", mkError);
}

bool TLoginFrame::AttemptsUsedUp() const { return FailedLogins > kRejectionsAllowed; }

void TLoginFrame::SetInputsEnabled(bool enabled)
{
    // The list type is spelled out because the three pointers have different classes and no common
    // type would be deduced.
    for (QWidget* input : std::initializer_list<QWidget*>{cbLogin, edPassword, cbSaveReg})
        input->setEnabled(enabled);
}
