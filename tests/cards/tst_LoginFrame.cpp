// Wizard step 5 in the real main window, against the emulator and the local service, with the
// passwords in a real keyring (a private gnome-keyring-daemon on a private D-Bus session, see
// scripts/with-keyring), once more with no keyring at all, and once with a session bus that never
// answers, so that the keyring times out at the start of the run: the step works the same, only
// no password is remembered, and the log says so.
#include "CardWizard.h"
#include "CardWorld.h"

#include "Keyring.h"
#include "RememberedLogins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {
const QString kEnterAndPress = QStringLiteral("После ввода данных нажмите кнопку \"Далее\"");
const QString kWrong = QStringLiteral(
    "Неверный логин или пароль владельца прибора. Введите правильный логин и пароль, пожалуйста.");
const QString kNotOwner = QStringLiteral(
    "Серийный номер прибора не соответствует логину владельца прибора. Введите правильный логин и пароль, пожалуйста.");
// A password that appears nowhere else, so that any trace of it is found.
const QString kOwnerPassword = QStringLiteral("Пароль-7f3Qz!");

QStringList g_messages;
void KeepMessage(QtMsgType, const QMessageLogContext&, const QString& text) { g_messages << text; }

QSettings UserSettings() { return QSettings(QStringLiteral("Zorvel3"), QStringLiteral("Registrator")); }

void WriteRemembered(const QStringList& logins, const QString& last)
{
    QSettings settings = UserSettings();
    settings.remove("users");
    settings.beginGroup("users");
    for (const QString& login : logins)
        settings.setValue(login, QString());
    if (!last.isNull())
        settings.setValue("Default", last);
}
}

class TestLoginFrame : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;
    std::unique_ptr<TCardWizard> wizard;
    bool keyring = false;
    // ZORVEL3_KEYRING: "0" none, "silent" one that never answers, else a real one; "locked"
    // (ZORVEL3_KEYRING_LOCKED=1): a real one of its own, which the test locks.
    QString mode;
    QTemporaryDir busFolder;
    QLocalServer silentBus;
    QStringList errorBoxes;

    TLoginFrame* Frame() const { return static_cast<TLoginFrame*>(wizard->Main->Frame(TStep::Login)); }
    // A password as the keyring gives it back: with no keyring, nothing is remembered.
    QString Remembered(const QString& password) const { return keyring ? password : QString(); }
    // What the current window's log file holds.
    QString LogFileText() const
    {
        QFile file(wizard->Main->LogFile.FileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void Enter(const QString& login, const QString& password)
    {
        // As typed or pasted: through the edit's validator (key clicks know Latin-1 only).
        Frame()->cbLogin->lineEdit()->clear();
        Frame()->cbLogin->lineEdit()->insert(login);
        Frame()->edPassword->setText(password);
    }
    // Clicks "Далее" and waits for the check the click starts, and the steps it leads to.
    void Press()
    {
        Frame()->btnNext->click();
        QVERIFY(WaitForWork(*wizard->Main));
    }
    // A new run of the program: a new window, the device and service as before.
    void Restart()
    {
        wizard.reset();
        wizard = std::make_unique<TCardWizard>(sim);
        QVERIFY(GoAndWait(*wizard->Main, TStep::Login));
        QCOMPARE(wizard->Current(), TStep::Login);
    }

    // The run without a keyring shows the same steps without remembered passwords: its pictures
    // must not replace those of the run with one.
    QString Shot(const QString& name) const { return keyring ? name : name + "-no-keyring"; }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!sim.Start().isEmpty());
        SetErrorBoxHandler([this](const QString& message) { errorBoxes << message; });
        mode = qEnvironmentVariable("ZORVEL3_KEYRING_LOCKED") == "1" ? QStringLiteral("locked")
                                                                     : qEnvironmentVariable("ZORVEL3_KEYRING");
        if (mode == "0") {
            QVERIFY(!Keyring::WritePassword("PROBE", "probe"));
        } else if (mode == "silent") {
            // A bus that takes the connection and never says a word: the first call times out.
            QVERIFY(silentBus.listen(busFolder.filePath("bus")));
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silentBus.fullServerName().toLocal8Bit());
            QVERIFY(!Keyring::WritePassword("PROBE", "probe"));
            QVERIFY(Keyring::GaveUp());
        } else {
            keyring = Keyring::WritePassword("PROBE", "probe");
            if (!keyring && mode != "1")
                QSKIP("No keyring here: scripts/test runs this test with one of its own (scripts/with-keyring).");
            QVERIFY2(keyring, "the keyring of scripts/with-keyring does not answer");
            QCOMPARE(Keyring::ReadPassword("PROBE"), std::optional<QString>("probe"));
            QVERIFY(Keyring::DeletePassword("PROBE"));
            QCOMPARE(Keyring::ReadPassword("PROBE"), std::nullopt);
            if (mode == "locked") {
                // The owner's password is in the keyring, which is then locked: with nobody to
                // unlock it, it neither takes nor gives up a password.
                QVERIFY(Keyring::WritePassword("OWNER", "secret"));
                QProcess lock;
                lock.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                                         "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                                         "array:objpath:/org/freedesktop/secrets/collection/login"});
                QVERIFY(lock.waitForFinished(30000) && lock.exitCode() == 0);
                keyring = false;
            }
        }
        qInstallMessageHandler(KeepMessage);
    }

    void init()
    {
        UserSettings().remove("users");
        if (keyring)
            for (const char* login : {"A", "B", "OWNER"})
                QVERIFY(Keyring::DeletePassword(login));
        errorBoxes.clear();
        Restart();
    }

    void cleanup()
    {
        QCOMPARE(errorBoxes, QStringList());
        QVERIFY(!QApplication::overrideCursor());
        wizard.reset();
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(nullptr);
        QCOMPARE(Keyring::GaveUp(), mode == "silent");
    }

    void firstStart()
    {
        TLoginFrame* frame = Frame();
        QCOMPARE(frame->cbLogin->count(), 0);
        QCOMPARE(frame->cbLogin->currentText(), QString());
        QCOMPARE(frame->edPassword->text(), QString());
        QCOMPARE(frame->edPassword->echoMode(), QLineEdit::Password);
        QVERIFY(!frame->cbSaveReg->isChecked());
        QVERIFY(frame->btnNext->isEnabled());
        QCOMPARE(frame->lbMainMessage->text(),
                 QString("Производится проверка логина и пароля. Введите логин и пароль карты владельца прибора."));
        QCOMPARE(frame->lbExtMessage->text(), kEnterAndPress);
        QCOMPARE(wizard->LogTexts().last(), QString("Проверка логина и пароля владельца прибора...."));
        QCOMPARE(sim.Requests().size(), 0);   // nothing is sent before the press
        TestSupport::SaveScreenshot(wizard->Main.get(), Shot("step05-login"));
    }

    void rememberedLogins_data()
    {
        QTest::addColumn<QStringList>("logins");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("stored");   // logins with a password in the keyring
        QTest::addColumn<QString>("shown");
        QTest::newRow("A and B, last B") << QStringList{"A", "B"} << "B" << QStringList{"A", "B"} << "B";
        QTest::newRow("last names no remembered login") << QStringList{"A", "B"} << "C" << QStringList{"A", "B"} << "A";
        QTest::newRow("no last login") << QStringList{"A", "B"} << QString() << QStringList{"A", "B"} << "A";
        QTest::newRow("a login without a password") << QStringList{"A", "B"} << "B" << QStringList{"A"} << "B";
        QTest::newRow("only the last login left") << QStringList{} << "B" << QStringList{} << "";
    }
    void rememberedLogins()
    {
        QFETCH(QStringList, logins);
        QFETCH(QString, last);
        QFETCH(QStringList, stored);
        QFETCH(QString, shown);
        WriteRemembered(logins, last);
        for (const QString& login : stored)
            Keyring::WritePassword(login, "pw-" + login);
        const auto passwordOf = [&](const QString& login) {
            return stored.contains(login) ? Remembered("pw-" + login) : QString();
        };

        Restart();
        TLoginFrame* frame = Frame();
        QStringList items;
        for (int i = 0; i < frame->cbLogin->count(); ++i)
            items << frame->cbLogin->itemText(i);
        QCOMPARE(items, logins);
        QCOMPARE(frame->cbLogin->currentText(), shown);
        QCOMPARE(frame->edPassword->text(), passwordOf(shown));
        QVERIFY(frame->cbSaveReg->isChecked());
        if (QByteArray(QTest::currentDataTag()) == "A and B, last B")
            TestSupport::SaveScreenshot(wizard->Main.get(), Shot("step05-login-remembered"));

        // Choosing and typing follow the remembered passwords.
        for (const QString& login : logins) {
            frame->cbLogin->setCurrentIndex(logins.indexOf(login));
            QCOMPARE(frame->edPassword->text(), passwordOf(login));
        }
        frame->cbLogin->lineEdit()->clear();
        QTest::keyClicks(frame->cbLogin->lineEdit(), "a");
        QCOMPARE(frame->cbLogin->currentText(), QString("A"));
        QCOMPARE(frame->edPassword->text(), passwordOf("A"));
        QTest::keyClicks(frame->cbLogin->lineEdit(), "b");
        QCOMPARE(frame->cbLogin->currentText(), QString("AB"));
        QCOMPARE(frame->edPassword->text(), QString());
    }

    void results_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        const QString wrongLog = "Неверный логин или пароль владельца прибора";
        const QString serialLog = "Серийный номер прибора не соответствует логину";
        QTest::newRow("wrong password: 0") << "owner" << "wrong" << 0 << kWrong << wrongLog;
        QTest::newRow("owner of another device: -1") << "other" << "other1" << -1 << kNotOwner << serialLog;
        QTest::newRow("not an owner: -2") << "петрова" << "petrova7" << -2 << kNotOwner << serialLog;
        QTest::newRow("another negative value") << "odd" << "odd1" << -5 << kWrong << wrongLog;
        QTest::newRow("empty login and password") << "" << "" << 0 << kWrong << wrongLog;
        QTest::newRow("blanks are sent as they are") << "owner " << "secret" << 0 << kWrong << wrongLog;
    }
    void results()
    {
        QFETCH(QString, typed);
        QFETCH(QString, password);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        QList<ServSim::Account> accounts = sim.model().Accounts();
        accounts << ServSim::Account{2001, "OTHER", "other1", "Другой владелец", {"Z3999999"}}
                 << ServSim::Account{-5, "ODD", "odd1", "Странная запись", {}};
        sim.model().SetAccounts(accounts);

        Enter(typed, password);
        QCOMPARE(Frame()->cbLogin->currentText(), typed.toUpper());
        Press();
        QCOMPARE(SentField(sim, "ClientAuth", "login"), typed.toUpper());
        QCOMPARE(wizard->Current(), TStep::Login);
        QCOMPARE(wizard->Main->NextStep, TStep::Login);
        QCOMPARE(Frame()->lbMainMessage->text(), message);
        QCOMPARE(Frame()->lbExtMessage->text(), kEnterAndPress);
        QVERIFY(Frame()->imgError->isVisible());
        QCOMPARE(wizard->LogTexts().last(), logged);
        QCOMPARE(Frame()->FailedLogins, 1);
        QVERIFY(Frame()->btnNext->isEnabled());
        QVERIFY(!wizard->Main->TheService->HasAuthHeader());
        QVERIFY(!UserSettings().childGroups().contains("users"));
        if (result == -1 || result == 0)
            TestSupport::SaveScreenshot(wizard->Main.get(), Shot(result ? "step05-login-not-owner" : "step05-login-wrong"));
    }

    void successRemembersAndForgets()
    {
        const auto ownerPasswordIs = [this] {
            sim.model().SetAccounts({{1001, "owner", kOwnerPassword, "Смирнов Алексей Петрович", {wizard->Serial}}});
        };
        ownerPasswordIs();
        Enter("owner", kOwnerPassword);
        Frame()->cbSaveReg->setChecked(true);
        Press();
        // One press: the step goes on to the card step by itself, which has made its plan.
        QCOMPARE(wizard->Current(), TStep::Cards);
        QCOMPARE(wizard->Main->NextStep, TStep::MeasurementList);
        QVERIFY(wizard->LogTexts().contains("Владелец прибора авторизован"));
        QCOMPARE(Frame()->lbMainMessage->text(), QString("Владелец прибора авторизован."));
        QCOMPARE(wizard->Main->TheService->OwnerLogin(), QString("OWNER"));
        QCOMPARE(UserSettings().value("users/Default").toString(), QString("OWNER"));
        QVERIFY(UserSettings().contains("users/OWNER"));
        QCOMPARE(Keyring::ReadPassword("OWNER").value_or(QString()), Remembered(kOwnerPassword));
        // The log's file, read before the window goes, holds the same rows.
        QString logFiles = LogFileText();
        QVERIFY2(logFiles.contains("\tВладелец прибора авторизован\n"), qPrintable(logFiles));

        // The next run of the program finds the login filled in.
        Restart();
        QCOMPARE(Frame()->cbLogin->currentText(), QString("OWNER"));
        QCOMPARE(Frame()->edPassword->text(), Remembered(kOwnerPassword));
        QVERIFY(Frame()->cbSaveReg->isChecked());

        // Unticked: the login and its password are forgotten, the last login stays.
        ownerPasswordIs();
        Frame()->edPassword->setText(kOwnerPassword);
        Frame()->cbSaveReg->setChecked(false);
        Press();
        QCOMPARE(wizard->Current(), TStep::Cards);
        logFiles += LogFileText();
        QVERIFY(!UserSettings().contains("users/OWNER"));
        QCOMPARE(UserSettings().value("users/Default").toString(), QString("OWNER"));
        QCOMPARE(Keyring::ReadPassword("OWNER"), std::nullopt);
        Restart();
        QCOMPARE(Frame()->cbLogin->count(), 0);
        QCOMPARE(Frame()->edPassword->text(), QString());
        QVERIFY(Frame()->cbSaveReg->isChecked());   // the group is still there

        // No trace of the password outside the keyring.
        QFile file(UserSettings().fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray settingsText = file.readAll();
        QVERIFY(settingsText.contains("Default=OWNER"));
        for (const QByteArray& form : {kOwnerPassword.toUtf8(), kOwnerPassword.toUtf8().toPercentEncoding(),
                                       kOwnerPassword.toUtf8().toBase64(), QByteArray("7f3Qz")})
            QVERIFY2(!settingsText.contains(form), settingsText.constData());
        QVERIFY(!wizard->LogTexts().join('\n').contains("7f3Qz"));
        QVERIFY(!logFiles.contains("7f3Qz"));
        QVERIFY(!g_messages.join('\n').contains("7f3Qz"));
    }

    // Characters that a settings key would take for group separators, and the escape itself.
    // A password that the keyring did not store or did not forget as the owner asked is a
    // warning in the log; with a keyring that works, nothing is said.
    // A login that was never remembered has nothing in the keyring to forget: unticked, it is
    // no warning either.
    void keyringFailureIsLogged_data()
    {
        QTest::addColumn<bool>("rememberedBefore");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("warned");
        QTest::newRow("remember me") << false << true << true;
        QTest::newRow("remembered before, remember me") << true << true << true;
        QTest::newRow("remembered before, do not remember me") << true << false << true;
        QTest::newRow("never remembered, do not remember me") << false << false << false;
    }
    void keyringFailureIsLogged()
    {
        QFETCH(bool, rememberedBefore);
        QFETCH(bool, remember);
        QFETCH(bool, warned);
        if (rememberedBefore) {
            WriteRemembered({"OWNER"}, "OWNER");
            Restart();
        }
        Enter("owner", "secret");
        Frame()->cbSaveReg->setChecked(remember);
        Press();
        QCOMPARE(wizard->Current(), TStep::Cards);
        QStringList warnings;
        for (int i = 0; i < wizard->Main->Events.Rows().size(); ++i)
            if (TEventLog::KindText(wizard->Main->Events.Rows()[i].Kind) == "Предупреждение")
                warnings << wizard->Main->Events.Rows()[i].Text;
        const QString what = remember ? "Пароль не сохранён: " : "Пароль не удалён из хранилища паролей: ";
        QStringList expected;
        if (warned && (mode == "0" || mode == "locked"))
            expected << what + "хранилище паролей недоступно.";
        else if (warned && mode == "silent")
            expected << what + "хранилище паролей не ответило ранее и до перезапуска программы не опрашивается.";
        QCOMPARE(warnings, expected);
        QCOMPARE(Keyring::ReadPassword("OWNER").value_or(QString()), Remembered(remember ? "secret" : QString()));
    }

    void loginsReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("login");
        QTest::newRow("slash") << "ИВАНОВ/ДОМ";
        QTest::newRow("backslash") << "OFFICE\\IVANOV";
        QTest::newRow("percent and what looks encoded") << "A%2FB%25";
        QTest::newRow("everything at once") << "/%\\";
    }
    void loginsReadBackAsWritten()
    {
        QFETCH(QString, login);
        RememberedLogins::Remember("B", "b-password");
        RememberedLogins::Remember(login, "password");
        QStringList logins = RememberedLogins::Logins();
        logins.sort();
        QStringList expected{login, "B"};
        expected.sort();
        QCOMPARE(logins, expected);
        QCOMPARE(RememberedLogins::LastLogin(), login);
        QCOMPARE(RememberedLogins::Password(login), keyring ? QString("password") : QString());
        QSettings users = UserSettings();
        users.beginGroup("users");
        QCOMPARE(users.childGroups(), QStringList());

        Restart();
        QCOMPARE(Frame()->cbLogin->currentText(), login);
        QCOMPARE(Frame()->edPassword->text(), keyring ? QString("password") : QString());

        RememberedLogins::Forget(login);
        QCOMPARE(RememberedLogins::Logins(), QStringList({"B"}));
        QCOMPARE(Keyring::ReadPassword(login), std::nullopt);
        RememberedLogins::Forget("B");
    }

    // Up to the fourth rejection the password is typed anew, with the cursor in its empty field;
    // the fourth says that the attempts are used up and takes no more input.
    void fourthRejectionCountsEarlierVisits_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "wrong" << "Неверный логин или пароль владельца прибора.";
        QTest::newRow("owner of another device") << "other1"
                                                 << "Серийный номер прибора не соответствует логину владельца прибора.";
    }
    void fourthRejectionCountsEarlierVisits()
    {
        QFETCH(QString, password);
        QFETCH(QString, reason);
        sim.model().SetAccounts(sim.model().Accounts()
                                << ServSim::Account{2001, "OTHER", "other1", "Другой владелец", {"Z3999999"}});
        const QString login = password == "wrong" ? "owner" : "other";
        QVERIFY(QTest::qWaitForWindowActive(wizard->Main.get()));
        TLoginFrame* frame = Frame();
        const QList<QWidget*> inputs{frame->cbLogin, frame->edPassword, frame->cbSaveReg};
        for (int attempt = 1; attempt <= 4; ++attempt) {
            if (attempt == 3) {   // the user wanders off and comes back: the count stays
                QVERIFY(GoAndWait(*wizard->Main, TStep::ServiceCheck));
                QVERIFY(GoAndWait(*wizard->Main, TStep::Login));
                QCOMPARE(frame->FailedLogins, 2);
            }
            Enter(login, password);
            Press();
            QCOMPARE(wizard->Current(), TStep::Login);
            QCOMPARE(frame->FailedLogins, attempt);
            QCOMPARE(wizard->Main->NextStep, attempt < 4 ? TStep::Login : TStep::Goodbye);
            QCOMPARE(frame->edPassword->text(), QString());
            QCOMPARE(frame->cbLogin->currentText(), login.toUpper());
            QVERIFY(frame->btnNext->isEnabled());
            for (QWidget* input : inputs)
                QCOMPARE(input->isEnabled(), attempt < 4);
            if (attempt < 4) {
                QCOMPARE(frame->lbMainMessage->text(), reason + " Введите правильный логин и пароль, пожалуйста.");
                QCOMPARE(frame->lbExtMessage->text(), kEnterAndPress);
                QCOMPARE(QApplication::focusWidget(), frame->edPassword);
            }
        }
        QCOMPARE(frame->lbMainMessage->text(), reason + " Все попытки входа использованы.");
        QCOMPARE(frame->lbExtMessage->text(), QString("Нажмите кнопку \"Далее\", чтобы завершить работу программы."));
        QCOMPARE(QApplication::focusWidget(), frame->btnNext);
        if (password == "wrong")
            TestSupport::SaveScreenshot(wizard->Main.get(), Shot("step05-login-attempts-used-up"));
        Press();
        QCOMPARE(wizard->Current(), TStep::Goodbye);

        // Shown again in this run (after the device or the service went), the step takes input.
        QVERIFY(GoAndWait(*wizard->Main, TStep::Login));
        for (QWidget* input : inputs)
            QVERIFY(input->isEnabled());
    }

    void failureLeadsToServiceCheck_data() { AddServiceFailureCases(); }
    void failureLeadsToServiceCheck()
    {
        QFETCH(QString, failure);
        ScriptFailure(sim, "ClientAuth", failure);
        const int logged = wizard->LogTexts().size();
        Enter("owner", "secret");
        Press();
        sim.ClearScript();
        QCOMPARE(wizard->Current(), TStep::ServiceCheck);
        QCOMPARE(wizard->Main->NextStep, TStep::ServiceCheck);
        QCOMPARE(Frame()->FailedLogins, 0);
        QCOMPARE(wizard->LogTexts().size(), logged);   // consumed: nothing logged by the step
        // Back at the login the button checks again.
        QVERIFY(GoAndWait(*wizard->Main, TStep::Login));
        Enter("owner", "secret");
        Press();
        QCOMPARE(wizard->Current(), TStep::Cards);
    }
};

QTEST_MAIN(TestLoginFrame)
#include "tst_LoginFrame.moc"
