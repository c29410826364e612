// Steps 3 (service check), 4 (news) and 22 (version mismatch) in the real main window, against
// the local service over HTTP.
#include "Clock.h"
#include "Dispatch.h"
#include "HtmlLabel.h"
#include "LoopbackName.h"
#include "OpenAddress.h"
#include "PortWatcher.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "Settings.h"
#include "TestSupport.h"
#include "WorkWait.h"
#include "uGoodbyeFrame.h"
#include "uMain.h"
#include "uNewsFrame.h"
#include "uWSVerFrame.h"
#include "uWebFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QtTest>

namespace {
// Drives the main window from outside through its service pages. Each test starts on the service
// check, presses the page's own button and compares the page shown, its texts, the log and the
// requests that reached the local service. The service and the port watcher live for the whole
// run, while init() seeds the model again and builds a new window, so scripts, counts and log
// lines do not pass from one test to the next. The "WSDL" setting is shared too, so a test that
// changes it must put it back. Two steps are plain TOrdFrame pages, which lets the wizard arrive
// there without their real behaviour.
const TStepTable& Steps()
{
    // Static, so the table is built on the first call and the reference handed to each new window
    // stays valid for the whole run.
    static const TStepTable steps = {
        {TStep::DeviceSearch, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},   // stands in for the device search
        {TStep::ServiceCheck, [](TfrmMain* m) -> TOrdFrame* { return new TWebFrame(m); }},
        {TStep::News, [](TfrmMain* m) -> TOrdFrame* { return new TNewsFrame(m); }},
        {TStep::Login, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},   // stands in for the owner login
        {TStep::Goodbye, [](TfrmMain* m) -> TOrdFrame* { return new TGoodbyeFrame(m); }},
        {TStep::ServiceVersion, [](TfrmMain* m) -> TOrdFrame* { return new TWSVerFrame(m); }},
    };
    return steps;
}

// The page's text has two blanks after the bracketed procedure name. The log's line for the same
// failure stops after one blank, so the two are compared with separate literals.
const QString kCheckFailed = QStringLiteral(
    "Нарушена связь с веб-службой (процедура Welcome).  Производится повторная проверка соединения. Компьютер должен иметь доступ в "
    "интернет.");
}

class TestInfoSteps : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;
    // Declared before main: members are destroyed in reverse order, so a window still alive at the
    // end goes before the watcher it was given a pointer to.
    TPortWatcher watcher;
    std::unique_ptr<TfrmMain> main;
    // Addresses the program asked to open, in order. The handler set in initTestCase() records
    // them here and nothing is really opened.
    QStringList opened;
    QStringList errorBoxes;

    // Finds the step by comparing the current page's pointer with the page of each step in the
    // table. The first operand skips a step whose page is null, so a null CurrentFrame matches
    // nothing. When no step matches, the result is TStep(-1).
    TStep Current() const
    {
        for (TStep step : {TStep::DeviceSearch, TStep::ServiceCheck, TStep::News, TStep::Login, TStep::Goodbye, TStep::ServiceVersion})
            if (main->Frame(step) && main->Frame(step) == main->CurrentFrame)
                return step;
        return TStep(-1);
    }
    // Clicks "Далее" and waits for the work the click starts.
    void Press()
    {
        // CurrentFrame is read at the moment of the click, so two Press() calls in a row click the
        // buttons of two different pages if the first one moved the wizard.
        main->CurrentFrame->btnNext->click();
        // A QVERIFY that fails here marks the test as failed but returns only from Press(); the
        // calling test runs on to its next check.
        QVERIFY(WaitForWork(*main));
    }
    // Copies the texts in log order. The result is a snapshot, so it has to be taken again after a
    // press to see the new lines.
    QStringList LogTexts() const
    {
        QStringList texts;
        for (int i = 0; i < main->Events.Rows().size(); ++i)
            texts << main->Events.Rows()[i].Text;
        return texts;
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        // The service must be running before the next statement, which puts its address in the
        // settings for the program's client to use.
        QVERIFY(!sim.Start().isEmpty());
        Settings::SetValue("WSDL", sim.WsdlAddress().toString());
        SetOpenAddressHandler([this](const QString& address) {
            opened << address;
            // True tells the program that the address was opened, so it takes its normal path.
            return true;
        });
        // Messages are collected instead of shown, so no box waits for a user. cleanup() expects
        // the list to be empty, which makes a box fail the very test that raised it.
        SetErrorBoxHandler([this](const QString& message) { errorBoxes << message; });
    }

    void init()
    {
        sim.ClearScript();
        // Cleared before the window is built, so a request sent while the window opens or enters
        // its first step would still be counted by the test.
        sim.ClearRequests();
        sim.model().Seed(ServSim::Model::DefaultSerial);
        opened.clear();
        errorBoxes.clear();
        main = std::make_unique<TfrmMain>(Steps(), &watcher);
        main->show();
        // Jumps straight to the check, past the device search that comes first in the table.
        main->GoToStep(TStep::ServiceCheck);
        QCOMPARE(Current(), TStep::ServiceCheck);
    }

    void cleanup()
    {
        // Override cursors form a stack, and null means that it is empty: whatever wait cursor a
        // test's work set has been taken back.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(errorBoxes, QStringList());
        main.reset();
    }

    void pendingCheck()
    {
        auto* frame = main->Frame(TStep::ServiceCheck);
        QCOMPARE(frame->lbMainMessage->text(),
                 QString("Производится проверка соединения с веб-службой. Компьютер должен иметь доступ в интернет."));
        QCOMPARE(frame->lbExtMessage->text(), QString("Проверьте подключение к интернету и нажмите кнопку \"Далее\""));
        QVERIFY(frame->imgInfo->isVisible());
        QVERIFY(frame->btnNext->isEnabled());
        QCOMPARE(LogTexts().last(), QString("Соединение с веб-службой...."));
        QCOMPARE(sim.Requests().size(), 0);   // nothing is asked before the user presses "Далее"
        TestSupport::SaveScreenshot(main.get(), "step03-web-check");
    }

    // The column "steps" lists the pages that follow the check, one for each further press. In the
    // first row the first press runs the check, the second opens the news and the third opens the
    // login.
    void checkLeadsOn_data()
    {
        QTest::addColumn<bool>("newsReady");
        QTest::addColumn<QString>("wsVersion");
        QTest::addColumn<QString>("news");
        QTest::addColumn<QList<TStep>>("steps");
        const QString news = "<b>Новости</b><br>Вторая строка";
        QTest::newRow("news, same version") << true << "1.6" << news << QList<TStep>{TStep::News, TStep::Login};
        QTest::newRow("news first, then the mismatch") << true << "1.7" << news << QList<TStep>{TStep::News, TStep::ServiceVersion};
        QTest::newRow("empty news passes on") << true << "1.6" << QString() << QList<TStep>{TStep::Login};
        QTest::newRow("empty news, mismatch") << true << "2.0" << QString() << QList<TStep>{TStep::ServiceVersion};
        QTest::newRow("no news, same version") << false << "1.6" << news << QList<TStep>{TStep::Login};
        // This row and the next hold the version comparison to exact text: "1.6 " and "1.60" would
        // both equal 1.6 if they were compared as numbers.
        QTest::newRow("a trailing blank differs") << false << "1.6 " << news << QList<TStep>{TStep::ServiceVersion};
        QTest::newRow("one more digit differs") << false << "1.60" << news << QList<TStep>{TStep::ServiceVersion};
    }
    void checkLeadsOn()
    {
        QFETCH(bool, newsReady);
        QFETCH(QString, wsVersion);
        QFETCH(QString, news);
        QFETCH(QList<TStep>, steps);
        // Set before the first press, because that press fetches the readiness flag and the
        // version together in the Welcome answer.
        sim.model().SetNewsReady(newsReady);
        sim.model().SetNews(news);
        sim.SetWSVersion(wsVersion);

        Press();
        // A successful check does not move on by itself. It stays on its page, reports the result
        // there and only sets NextStep.
        QCOMPARE(Current(), TStep::ServiceCheck);
        QVERIFY(main->TheService);
        QCOMPARE(main->Frame(TStep::ServiceCheck)->lbMainMessage->text(), QString("Соединение с веб-службой установлено."));
        QCOMPARE(main->Frame(TStep::ServiceCheck)->lbExtMessage->text(), QString("Нажмите кнопку \"Далее\""));
        QCOMPARE(LogTexts().last(), "Web-служба доступна, версия " + wsVersion);
        // With empty news the next step is still the news, since the check knows only that news
        // are ready. The row "empty news passes on" has NextStep at News here, yet the next press
        // ends on the login, because the news step finds no text and goes on.
        QCOMPARE(main->NextStep, newsReady ? TStep::News : steps.first());
        for (TStep step : steps) {
            Press();
            QCOMPARE(Current(), step);
            QVERIFY(main->CurrentFrame->btnNext->isEnabled());
        }
        if (steps.first() == TStep::News) {
            auto* frame = static_cast<TNewsFrame*>(main->Frame(TStep::News));
            // The text arrives unchanged and as a single entry: the <br> in the markup does not
            // split it.
            QCOMPARE(frame->lbNews->Lines(), QStringList({news}));
        }
    }

    // Clicks in quick succession on the checked service's page open the news and no more: the
    // login would otherwise be sent empty and count as a rejection. The clicks' times are their
    // events' own, as the window system stamps them.
    void quickClicksOpenOnePage()
    {
        sim.model().SetNewsReady(true);
        sim.model().SetNews("Новость");
        Press();
        QCOMPARE(Current(), TStep::ServiceCheck);
        // Looks up the button anew for each click, so after a page change the click lands on the
        // new page's button, as it would with a mouse that stays in place. The events are built by
        // hand because their timestamps must be chosen, whatever time really passes between them.
        const auto click = [this](quint64 at) {
            QPushButton* next = main->CurrentFrame->btnNext;
            const QPointF inside = QPointF(next->rect().center());
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, inside, next->mapToGlobal(inside), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                event.setTimestamp(at);
                QApplication::sendEvent(next, &event);
            }
        };
        const quint64 start = 1'000'000;
        // Four clicks, at 0, 100, 200 and 300 after the start. The first one opens the news; the
        // other three must not carry the wizard past it.
        for (quint64 at = start; at < start + 400; at += 100)
            click(at);
        QCOMPARE(Current(), TStep::News);
        QVERIFY(WaitForWork(*main));
        // The next click of its own, a double click's time after the burst began.
        click(start + QGuiApplication::styleHints()->mouseDoubleClickInterval());
        QCOMPARE(Current(), TStep::Login);
    }

    void fourthFailureLeadsToClosing()
    {
        // The script has no count and stays in force, so each of the presses below meets the same
        // failure.
        sim.ScriptHttp500("Welcome");
        for (int attempt = 1; attempt <= 4; ++attempt) {
            Press();
            QCOMPARE(Current(), TStep::ServiceCheck);
            auto* frame = static_cast<TWebFrame*>(main->Frame(TStep::ServiceCheck));
            QCOMPARE(frame->FailureCount(), attempt);
            QCOMPARE(frame->lbMainMessage->text(), kCheckFailed);
            QCOMPARE(frame->lbExtMessage->text(), QString("Если соединения с сервером нет, проверьте подключение к "
                                                          "интернету и нажмите кнопку \"Далее\"."));
            QVERIFY(frame->imgError->isVisible());
            QVERIFY(frame->btnNext->isEnabled());
            // Failures one to three leave the check itself as the next step, so the button tries
            // again. The fourth sets the closing page, but the wizard still shows the check until
            // the button is pressed once more.
            QCOMPARE(main->NextStep, attempt < 4 ? TStep::ServiceCheck : TStep::Goodbye);
        }
        // Each failed call is logged once, as the error it is.
        QCOMPARE(LogTexts().filter("Нарушена"), QStringList(4, "Нарушена связь с веб-службой (процедура Welcome). "));
        Press();
        QCOMPARE(Current(), TStep::Goodbye);
    }

    void threeFailuresThenSuccess()
    {
        // Three presses with up to two sends each make six drops. With fewer, a resent request
        // could get through and turn a failed attempt into a success.
        sim.ScriptDrop("Welcome", 6);   // the network layer may resend a dropped request once
        for (int attempt = 1; attempt <= 3; ++attempt)
            Press();
        QCOMPARE(static_cast<TWebFrame*>(main->Frame(TStep::ServiceCheck))->FailureCount(), 3);
        // Also removes drops that were not used up when the network layer did not resend; a
        // leftover one would make the next press fail.
        sim.ClearScript();
        sim.model().SetNewsReady(false);
        Press();
        QCOMPARE(main->NextStep, TStep::Login);
        Press();
        QCOMPARE(Current(), TStep::Login);
        // The count is for the whole run: a later fourth failure gives up at once.
        main->GoToStep(TStep::ServiceCheck);
        // One fault is enough here: the three earlier failures still count in spite of the success
        // between them, so this is number four.
        sim.ScriptFault("Welcome");
        Press();
        QCOMPARE(main->NextStep, TStep::Goodbye);
    }

    void eachCheckMakesANewClient()
    {
        sim.model().SetNewsReady(false);
        Press();
        // Called directly on the client, not through the login page, just to leave an
        // authorisation header in it.
        main->TheService->ClientAuth(ServSim::Model::DefaultSerial, "owner", "secret");
        QVERIFY(main->TheService->HasAuthHeader());
        main->GoToStep(TStep::ServiceCheck);
        Press();
        // TheService is read from the window again. The header is gone because the second check
        // put a new client in its place, so a pointer kept from before the check must not be used.
        QVERIFY(!main->TheService->HasAuthHeader());
    }

    void versionMismatchStep_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("download ticked") << true;
        QTest::newRow("download cleared") << false;
    }
    // Goes to the mismatch page twice in the same window, so texts, log line, tick box and
    // download have to work on a return visit as well as on the first.
    void versionMismatchStep()
    {
        QFETCH(bool, download);
        sim.model().SetNewsReady(false);
        sim.SetWSVersion("1.5");
        for (int visit = 1; visit <= 2; ++visit) {
            main->GoToStep(TStep::ServiceCheck);
            // The first press runs the check, which finds "1.5"; the second one opens the mismatch
            // page.
            Press();
            Press();
            QCOMPARE(Current(), TStep::ServiceVersion);
            auto* frame = static_cast<TWSVerFrame*>(main->Frame(TStep::ServiceVersion));
            QCOMPARE(LogTexts().last(), QString("Версия ПО не соответствует версии веб-службы"));
            QCOMPARE(frame->lbMainMessage->text(),
                     QString("Версия программы регистратора не соответствует версии веб-службы. Вам необходимо "
                             "скачать новую версию программы с сайта и установить ее. После обновления Вы сможете "
                             "продолжить работу."));
            QCOMPARE(frame->lbExtMessage->text(), QString("Нажмите кнопку \"Далее\""));
            QCOMPARE(frame->cbLoad->text(), QString("Перейти к скачиванию новой версии."));
            QVERIFY(frame->imgError->isVisible());
            QVERIFY(frame->btnNext->isEnabled());
            QCOMPARE(main->NextStep, TStep::Goodbye);
            if (visit == 1)
                TestSupport::SaveScreenshot(main.get(), "step22-version-mismatch");
            frame->cbLoad->setChecked(download);
            // Emptied on each visit, so the comparison below counts only what this visit's press
            // opened: one download address when the box is ticked, nothing when it is cleared.
            opened.clear();
            Press();
            QCOMPARE(Current(), TStep::Goodbye);
            QCOMPARE(opened, download ? QStringList({Settings::DownloadAddress()}) : QStringList());
        }
    }

    void newsScrollsAndIsReplaced()
    {
        QString tall;
        for (int i = 0; i < 40; ++i)
            tall += QStringLiteral("Строка новостей номер %1 с <i>выделением</i> и длинным продолжением текста, "
                                   "которое переносится по словам.<br>")
                        .arg(i);
        // The ready flag is not set here: the model as seeded by init() already reports news, so
        // the second press opens them.
        sim.model().SetNews(tall);
        Press();
        Press();
        QCOMPARE(Current(), TStep::News);
        auto* frame = static_cast<TNewsFrame*>(main->Frame(TStep::News));
        QVERIFY(!frame->lbMainMessage->isVisible());
        QCOMPARE(frame->lbExtMessage->text(), QString("Нажмите кнопку \"Далее\""));
        // The label keeps its width and the long lines wrap, so the text can grow only downwards.
        // That gives the vertical bar a range and leaves the horizontal one with none.
        QCOMPARE(frame->lbNews->width(), 520);
        QVERIFY(frame->lbNews->height() > 217);
        QVERIFY(frame->ScrollBox1->verticalScrollBar()->maximum() > 0);
        QCOMPARE(frame->ScrollBox1->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(frame->ScrollBox1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

        sim.model().SetNews("<p>Короткая новость со <a href=\"https://zorvel3.ru/n\">ссылкой</a></p>");
        main->GoToStep(TStep::ServiceCheck);
        Press();
        Press();
        // The page pointer from the first visit is still used, so this checks that the same page
        // replaces its old text and that the label shrinks again, from above 217 to below 100.
        QCOMPARE(frame->lbNews->Lines().size(), 1);
        QVERIFY(frame->lbNews->toPlainText().startsWith("Короткая новость"));
        QVERIFY(frame->lbNews->height() < 100);
        TestSupport::SaveScreenshot(main.get(), "step04-news");
    }

    void linkPolicy_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("handedOn");   // empty: nothing opens
        QTest::newRow("https") << "https://zorvel3.ru/news/32" << "https://zorvel3.ru/news/32";
        QTest::newRow("http") << "http://zorvel3.ru/" << "http://zorvel3.ru/";
        QTest::newRow("percent-encoded") << "https://zorvel3.ru/a%20b?q=%D0%AF" << "https://zorvel3.ru/a%20b?q=%D0%AF";
        QTest::newRow("mail") << "mailto:help@zorvel3.ru" << "mailto:help@zorvel3.ru";
        // Of the parameters only Subject and body are handed on, in their order and with their
        // percent-encoding untouched. The extra recipient, both attachment forms and the fragment
        // after # are dropped.
        QTest::newRow("mail with subject, body and more")
            << "mailto:help@zorvel3.ru?cc=x@evil.org&Subject=%D0%92%D0%BE%D0%BF%D1%80%D0%BE%D1%81&attach=/etc/passwd"
               "&body=a%20b&attachment=~/.ssh/id_rsa#top"
            << "mailto:help@zorvel3.ru?Subject=%D0%92%D0%BE%D0%BF%D1%80%D0%BE%D1%81&body=a%20b";
        QTest::newRow("mail with an attachment only") << "mailto:help@zorvel3.ru?attach=/etc/passwd"
                                                      << "mailto:help@zorvel3.ru";
        QTest::newRow("relative") << "news/32.html" << QString();
        QTest::newRow("local file") << "file:///etc/passwd" << QString();
        QTest::newRow("script") << "javascript://alert(1)" << QString();
        QTest::newRow("other program") << "ssh://host/" << QString();
    }
    void linkPolicy()
    {
        QFETCH(QString, target);
        QFETCH(QString, handedOn);
        // Escaping turns each & of the target into &amp;, which the label's HTML parser turns
        // back, so the link carries exactly the address in the row.
        sim.model().SetNews(QStringLiteral("<a href=\"%1\">ссылка</a>").arg(target.toHtmlEscaped()));
        Press();
        Press();
        auto* label = static_cast<TNewsFrame*>(main->Frame(TStep::News))->lbNews;
        // A real click on the link's text.
        const QRect first = label->cursorRect(QTextCursor(label->document()));
        // cursorRect() gives the caret's place before the first character, in viewport
        // coordinates. Eight pixels to the right puts the click inside the link's text instead of
        // on its edge.
        QTest::mouseClick(label->viewport(), Qt::LeftButton, {}, first.center() + QPoint(8, 0));
        QCOMPARE(opened, handedOn.isEmpty() ? QStringList() : QStringList({handedOn}));
    }

    void remoteImagesAreNotFetched()
    {
        // The picture's address is on the local service itself, so an attempt to fetch it would
        // show up among the recorded requests.
        const QUrl picture = sim.WsdlAddress().resolved(QUrl("/picture.png"));
        sim.model().SetNews(QStringLiteral("<img src=\"%1\">Текст").arg(picture.toString()));
        Press();
        Press();
        QCOMPARE(Current(), TStep::News);
        // Runs the event loop for a moment, so that a fetch started by showing the text has time
        // to arrive before the requests are looked at.
        QTest::qWait(50);
        for (const ServSim::Request& r : sim.Requests())
            QVERIFY2(!r.path.contains("picture"), qPrintable(r.path));
    }

    // An http setting that names this computer by a name other than the loopback address: the
    // check goes over https, which the local service (plain http) does not speak, so no call
    // reaches it in the clear; the log tells of the https address once, however often the check
    // is pressed, and of each failed call.
    void httpSettingOfAnotherComputer()
    {
        const QString name = OwnLoopbackName();
        if (name.isEmpty())
            QSKIP("this computer's name does not lead to 127.0.0.1");
        QUrl setting = sim.WsdlAddress();
        setting.setHost(name);
        Settings::SetValue("WSDL", setting.toString());
        Press();
        Press();
        // Put back before the first comparison: a failing QCOMPARE leaves the test at once, and
        // the later tests would then run with the changed address.
        Settings::SetValue("WSDL", sim.WsdlAddress().toString());
        QCOMPARE(static_cast<TWebFrame*>(main->Frame(TStep::ServiceCheck))->FailureCount(), 2);
        QCOMPARE(sim.Requests().size(), 0);
        // The expected address differs from the setting only in its scheme; host, port and path
        // stay as they were.
        QUrl used = setting;
        used.setScheme("https");
        const QStringList noted = LogTexts().filter(used.toString());
        QCOMPARE(noted.size(), 1);
        QVERIFY2(noted.first().contains(setting.toString()), qPrintable(noted.first()));
        QCOMPARE(LogTexts().filter("Нарушена").size(), 2);
    }

    void newsFailureGoesToTheCheck()
    {
        Press();
        QCOMPARE(main->NextStep, TStep::News);
        // Scripted after the check has succeeded, so only the fetching of the news fails.
        sim.ScriptFault("GetNews");
        Press();
        QCOMPARE(Current(), TStep::ServiceCheck);
        // The failure goes on to the check without a word of its own; the log names the call.
        QVERIFY(LogTexts().contains("Нарушена связь с веб-службой (процедура GetNews)."));
        QCOMPARE(main->Frame(TStep::ServiceCheck)->lbMainMessage->text(),
                 QString("Производится проверка соединения с веб-службой. Компьютер должен иметь доступ в интернет."));
    }

    // Closing the window while a service call waits ends the call and then the program: the
    // program's own event loop returns, the call does not wait for the answer, nothing crashes.
    void closingTheWindowDuringACall()
    {
        // Answered within the stall timeout, but long after the close, which ends the call first.
        sim.ScriptDelay("Welcome", Clock::Timeout(10000));
        bool returned = false;
        // Queued, because the click must happen while exec() below is running. The timer for the
        // close is armed before the click, so it is already counting whether or not click() comes
        // back before the call ends.
        QTimer::singleShot(0, main.get(), [&] {
            QTimer::singleShot(50, main.get(), [&] { main->close(); });
            main->CurrentFrame->btnNext->click();
            returned = true;
        });
        QCoreApplication::exec();
        QVERIFY(returned);
        QVERIFY(WaitForWork(*main));
        QVERIFY(main->Ended());
        QVERIFY(!main->isVisible());
        // The request did reach the service, so the close met a call under way and not one that
        // had yet to start.
        QCOMPARE(sim.Requests().last().operation, QString("Welcome"));
        // The call that was broken off ends like any failed check, with the usual text on the
        // page.
        QCOMPARE(main->Frame(TStep::ServiceCheck)->lbMainMessage->text(), kCheckFailed);
    }

    // A port notice while the news are fetched waits until the work has ended, and then has the
    // last word: the wizard is at the device search.
    void portNoticeWaitsForTheServiceCall()
    {
        sim.model().SetNews(QString());   // empty news: the step passes on by itself
        Press();
        QCOMPARE(main->NextStep, TStep::News);
        sim.ScriptDelay("GetNews", 300);
        // Sent 50 ms after the press begins while the answer is held for 300 ms, so the notice
        // falls in the middle of the call. The signal is emitted by hand; no port is involved.
        QTimer::singleShot(50, this, [this] { emit watcher.Removed("/dev/ttyUSB0"); });
        Press();
        // Polls, since the move to the device search may come only after Press() has seen the work
        // end.
        QTRY_COMPARE_WITH_TIMEOUT(Current(), TStep::DeviceSearch, TestSupport::BailOutMs);
        const QStringList log = LogTexts();
        // indexOf() gives -1 for a missing line, so the comparison also fails when the port's line
        // was not logged at all.
        QVERIFY(log.indexOf("Порт [/dev/ttyUSB0] отключен") > log.indexOf("Новости...."));
    }
};

QTEST_MAIN(TestInfoSteps)
#include "tst_infosteps.moc"
