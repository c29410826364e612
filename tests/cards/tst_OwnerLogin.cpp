// The owner's login against the local service over HTTP, for the device of the registrator
// emulator over a pseudo-terminal: the outcome, the event log rows, what is sent, and failures.
#include "CardWorld.h"
#include "TestSupport.h"

#include "OwnerLogin.h"

// Checks that one login attempt gives the right outcome, log row and request fields, and leaves
// the service client in the matching state. One service simulator is started before the first test
// and shared by them all, while the tests that call Run build their own TCardWorld with its
// device, service client and log. The table rows pair credentials with an expected outcome, and
// the failure test scripts the simulator to break ClientAuth and then repeats the login on the
// same objects.
class TestOwnerLogin : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!sim.Start().isEmpty());
    }

    // Start needs only a log, so it is tested without a device or service. Its row is separate
    // from the one Run adds.
    void start()
    {
        TEventLog log;
        TOwnerLogin::Start(log);
        QCOMPARE(log.Rows().size(), 1);
        QCOMPARE(log.Rows().first().Text, QString("Проверка логина и пароля владельца прибора...."));
        QCOMPARE(log.Rows().first().Kind, int(mkInfo));
    }

    void results_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("kind");
        const QString wrong = "Неверный логин или пароль владельца прибора";
        const QString notOwner = "Серийный номер прибора не соответствует логину";
        const int refused = int(TLoginResult::Refused);
        QTest::newRow("the owner") << "OWNER" << "secret" << int(TLoginResult::Authorized)
                                   << "Владелец прибора авторизован" << int(mkInfo);
        // The login goes out as typed: "Owner" must be sent and later returned by OwnerLogin() as
        // "Owner", not "OWNER".
        QTest::newRow("the owner, any letter case") << "Owner" << "secret" << int(TLoginResult::Authorized)
                                                    << "Владелец прибора авторизован" << int(mkInfo);
        QTest::newRow("wrong password: 0") << "OWNER" << "wrong" << refused << wrong << int(mkError);
        QTest::newRow("owner of another device: -1")
            << "OTHER" << "other1" << int(TLoginResult::NotOwner) << notOwner << int(mkError);
        QTest::newRow("not an owner: -2") << "ПЕТРОВА" << "petrova7" << int(TLoginResult::NotOwner) << notOwner
                                          << int(mkError);
        // Of the negative answers only -1 and -2 mean NotOwner; the account numbered -5 must end
        // as Refused, just as 0 does.
        QTest::newRow("another negative value") << "ODD" << "odd1" << refused << wrong << int(mkError);
        QTest::newRow("empty login and password") << "" << "" << refused << wrong << int(mkError);
        // Trimming the login would turn "OWNER " into the valid "OWNER" and authorize it, so this
        // row guards against that.
        QTest::newRow("blanks are sent as they are") << "OWNER " << "secret" << refused << wrong << int(mkError);
    }
    void results()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, result);
        QFETCH(QString, logged);
        QFETCH(int, kind);
        TCardWorld world(sim);
        QList<ServSim::Account> accounts = sim.model().Accounts();
        // OTHER has a valid password but owns only Z3999999, so its login fails on the serial
        // number rather than on the credentials.
        accounts << ServSim::Account{2001, "OTHER", "other1", "Другой владелец", {"Z3999999"}}
                 << ServSim::Account{-5, "ODD", "odd1", "Странная запись", {}};
        sim.model().SetAccounts(accounts);

        QCOMPARE(int(TOwnerLogin(*world.Device, *world.Service, world.Log).Run(login, password)), result);
        QCOMPARE(SentField(sim, "ClientAuth", "login"), login);
        QCOMPARE(SentField(sim, "ClientAuth", "passwd"), password);
        QCOMPARE(SentField(sim, "ClientAuth", "serial"), world.Serial);
        // Comparing the whole list also proves that Run adds exactly one row.
        QCOMPARE(world.LogTexts(), QStringList{logged});
        QCOMPARE(world.Log.Rows().first().Kind, kind);
        // Only the owner's login makes the service's later calls carry the owner's header.
        const bool authorized = result == int(TLoginResult::Authorized);
        QCOMPARE(world.Service->HasAuthHeader(), authorized);
        QCOMPARE(world.Service->OwnerLogin(), authorized ? login : QString());
    }

    void serviceFailure_data() { AddServiceFailureCases(); }
    void serviceFailure()
    {
        QFETCH(QString, failure);
        TCardWorld world(sim);
        ScriptFailure(sim, "ClientAuth", failure);
        // The object outlives the failure on purpose: the second Run below shows that an exception
        // leaves nothing behind that blocks a retry.
        TOwnerLogin login(*world.Device, *world.Service, world.Log);
        QVERIFY_THROWS_EXCEPTION(EExceptionWebService, login.Run("OWNER", "secret"));
        sim.ClearScript();
        // The failure is the caller's to report: the login itself logs nothing.
        QCOMPARE(world.LogTexts(), QStringList());
        QVERIFY(!world.Service->HasAuthHeader());
        // The service back: the same login goes through.
        QCOMPARE(login.Run("OWNER", "secret"), TLoginResult::Authorized);
    }
};

QTEST_MAIN(TestOwnerLogin)
#include "tst_OwnerLogin.moc"
