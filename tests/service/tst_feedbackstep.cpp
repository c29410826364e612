// Wizard step 18 in the real main window against the local service over HTTP: what is sent
// (the log only when it holds an error, both texts as UTF-16LE), nothing sent for nothing
// written, the service refusing, and the service failing with the step left ready to try again.
#include "Dispatch.h"
#include "PortWatcher.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "TestSupport.h"
#include "WorkWait.h"
#include "LinkLabel.h"
#include "uFeedbackFrame.h"
#include "uMain.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {
// The table is built on the first call and shared by the windows of all tests. It holds just the
// step under test and the one that follows it.
const TStepTable& Steps()
{
    static const TStepTable steps = {
        {TStep::Feedback, [](TfrmMain* m) -> TOrdFrame* { return new TFeedbackFrame(m); }},
        {TStep::Goodbye, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},   // stands in for the closing step
    };
    return steps;
}

using TRows = QList<QPair<QString, int>>;
}

// One service and one port watcher serve all tests, while init() makes a new window for each. A
// test usually fills the log and opens the step with Open(), writes into the box, clicks with
// Press(), and then compares the page, the window's log and what the service received.
class TestFeedbackStep : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;
    TPortWatcher watcher;
    // Declared after the watcher it is given, so that it is destroyed before it.
    std::unique_ptr<TfrmMain> main;
    // Filled by the handler set in initTestCase() and emptied before each test.
    QStringList errorBoxes;

    // The cast holds because Steps() makes a TFeedbackFrame for this step.
    TFeedbackFrame* Frame() const { return static_cast<TFeedbackFrame*>(main->Frame(TStep::Feedback)); }
    // Clicks "Далее" and waits for the sending the click starts.
    void Press()
    {
        Frame()->btnNext->click();
        QVERIFY(WaitForWork(*main));
    }
    // The first half keeps a closing step that was never made from counting as reached when both
    // pointers are null.
    bool OnClosingStep() const { return main->Frame(TStep::Goodbye) && main->CurrentFrame == main->Frame(TStep::Goodbye); }
    int FeedbackCalls() const
    {
        // Counts the calls that arrived, whatever the service answered, so a refused or failed
        // sending is seen here too.
        int calls = 0;
        for (const ServSim::Request& request : sim.Requests())
            calls += request.operation == "UploadFeedback";
        return calls;
    }
    // The step writes rows of its own into the same log, which is why the tests look at the last
    // text.
    QStringList LogTexts() const
    {
        QStringList texts;
        for (int i = 0; i < main->Events.Rows().size(); ++i)
            texts << main->Events.Rows()[i].Text;
        return texts;
    }
    void Open(const TRows& rows)
    {
        // The rows must be in the log before the step opens, since logNote() checks the note right
        // after opening. The step then adds its own row behind them.
        for (const auto& row : rows)
            main->LogMessage(row.first, row.second);
        main->GoToStep(TStep::Feedback);
        QCOMPARE(main->CurrentFrame, main->Frame(TStep::Feedback));
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!sim.Start().isEmpty());
        // Messages are gathered in a list so that a test can compare their exact text, or show
        // that there were none.
        SetErrorBoxHandler([this](const QString& message) { errorBoxes << message; });
    }

    void init()
    {
        // These calls give each test the same start. sent() expects exactly one stored message on
        // each of its data rows, and serviceFails() needs a service that accepts again after
        // refused() has set the result to -1.
        sim.ClearScript();
        sim.model().Seed(ServSim::Model::DefaultSerial);
        sim.ClearRequests();
        errorBoxes.clear();
        main = std::make_unique<TfrmMain>(Steps(), &watcher);
        main->show();
        // Whatever the window logged while starting is dropped, so that the rows given to Open()
        // come first.
        main->ClearLog();
        // The window's service is set to the local one before any step opens.
        main->TheService = std::make_unique<TServiceWrapper>(sim.WsdlAddress().toString());
    }

    void cleanup()
    {
        // An override cursor belongs to the whole application, so a wait cursor left behind by a
        // sending would outlast the window.
        QVERIFY(!QApplication::overrideCursor());
        main.reset();
    }

    // The state of the step just after it opens. Nothing is sent here; the text is typed only for
    // the screenshot.
    void prepared()
    {
        Open({{"Старт программы....", mkInfo}});
        QCOMPARE(Frame()->lbMainMessage->text(),
                 QString("Пожалуйста, напишите нам свои замечания, пожелания, сообщите о замеченных ошибках при работе с "
                         "программой или с прибором. Ваше мнение важно для нас!"));
        // isVisibleTo() tells whether the label itself is hidden within the step, whatever the
        // state of the window around it.
        QVERIFY(!Frame()->lbExtMessage->isVisibleTo(Frame()));
        QVERIFY(Frame()->memo->isVisibleTo(Frame()));
        // The box is seen on the white step and holds the text cursor.
        QCOMPARE(Frame()->memo->frameShape(), QFrame::StyledPanel);
        // Asks the window for its own focus child, which does not depend on the window being the
        // active one.
        QCOMPARE(main->focusWidget(), Frame()->memo);
        QVERIFY(Frame()->btnNext->isEnabled());
        QCOMPARE(main->NextStep, TStep::Goodbye);
        QCOMPARE(LogTexts().last(), QString("Обратная связь разработчикам...."));
        Frame()->memo->setPlainText("Спасибо, всё работает.\nНо часы на приборе отстают.");
        TestSupport::SaveScreenshot(main.get(), "step18-feedback");
    }

    // The page says when the log goes with the message, and shows it on request as it would go.
    void logNote_data()
    {
        QTest::addColumn<TRows>("rows");
        QTest::addColumn<bool>("goes");
        // A warning is not an error: only a row of kind mkError makes the log go along.
        QTest::newRow("no error: no log, no note")
            << TRows{{"Старт программы....", mkInfo}, {"Порт [/dev/ttyUSB1] отключен", mkWarning}} << false;
        QTest::newRow("an error: the log goes")
            << TRows{{"Старт программы....", mkInfo}, {"[Device Error] Устройство не найдено.", mkError}} << true;
    }
    void logNote()
    {
        QFETCH(TRows, rows);
        QFETCH(bool, goes);
        Open(rows);
        QCOMPARE(Frame()->lbLogNote->isVisibleTo(Frame()), goes);
        QCOMPARE(Frame()->lnkShowLog->isVisibleTo(Frame()), goes);
        if (goes) {
            QCOMPARE(Frame()->lbLogNote->text(),
                     QString("С сообщением будет отправлен журнал событий этого запуска программы: в нём есть ошибки."));
            TestSupport::SaveScreenshot(main.get(), "step18-feedback-with-log");
            QTest::mouseClick(Frame()->lnkShowLog, Qt::LeftButton);
            // The pointer turns null once the view is deleted, which the wait after close() uses
            // to show that a closed view does not linger.
            QPointer<QPlainTextEdit> view = main->findChild<QPlainTextEdit*>("feedbackLog");
            QVERIFY(view && view->isVisible());
            QVERIFY(view->isReadOnly());
            // Built from the rows as they stand, the step's own opening row included. Lines end in
            // "\n" here because toPlainText() gives that, while the log that is sent has "\r\n".
            QString expected;
            for (const TEventRow& row : main->Events.Rows())
                expected += QStringList{TEventLog::KindText(row.Kind), row.Time, row.Text}.join('\t') + "\n";
            QVERIFY(expected.contains("\tОбратная связь разработчикам....\n"));
            QCOMPARE(view->toPlainText().trimmed(), expected.trimmed());
            TestSupport::SaveScreenshot(view, "step18-feedback-log");
            view->close();
            QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), TestSupport::BailOutMs);
        }
        Frame()->memo->setPlainText("Замечание");
        Press();
        QVERIFY(OnClosingStep());
        // The frame still exists after the step has moved on, so it can be asked: once the message
        // is sent, the note about the log is gone.
        QVERIFY(!Frame()->lbLogNote->isVisibleTo(Frame()));
        QVERIFY(!Frame()->lnkShowLog->isVisibleTo(Frame()));
    }

    // What goes to the service, and that the step then moves on to the closing step by itself.
    void sent_data()
    {
        QTest::addColumn<TRows>("rows");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("logSent");
        QTest::addColumn<QString>("reportSent");
        // The two logs differ in one error row. In the failing one it stands between an info and a
        // warning row, so a log that carried only its errors would be noticed.
        const TRows quiet{{"Старт программы....", mkInfo}, {"Порт [/dev/ttyUSB1] отключен", mkWarning}};
        const TRows failing{{"Старт программы....", mkInfo},
                            {"[Device Error] Устройство не найдено.", mkError},
                            {"Порт [/dev/ttyUSB1] отключен", mkWarning}};
        // A line end typed as "\n" arrives as "\r\n".
        QTest::newRow("text, no error: the text alone")
            << quiet << "Прибор работает.\nСпасибо!" << false << "Прибор работает.\r\nСпасибо!";
        // An empty box does not stop the sending when the log has an error: the log goes with an
        // empty report.
        QTest::newRow("one error row: the whole log") << failing << "" << true << "";
        QTest::newRow("error row and text") << failing << "Ошибка при поиске" << true << "Ошибка при поиске";
    }
    void sent()
    {
        QFETCH(TRows, rows);
        QFETCH(QString, report);
        QFETCH(bool, logSent);
        QFETCH(QString, reportSent);
        Open(rows);
        // Stays empty for a log without errors, and the service must then have received an empty
        // log.
        QString expectedLog;
        if (logSent) {
            // kind, TAB, date and time, TAB, text: the time before the text, unlike the columns.
            for (const TEventRow& row : main->Events.Rows())
                expectedLog += QStringList{TEventLog::KindText(row.Kind), row.Time, row.Text}.join('\t') + "\r\n";
            QVERIFY(expectedLog.startsWith("Инфо\t"));
            QVERIFY(expectedLog.contains("\r\nОшибка\t"));
            QVERIFY(expectedLog.endsWith("\tОбратная связь разработчикам....\r\n"));
        }
        Frame()->memo->setPlainText(report);
        Press();

        // Compared as a list, so that an unexpected message shows its text in the failure.
        QCOMPARE(errorBoxes, QStringList());
        QCOMPARE(FeedbackCalls(), 1);
        // The texts are compared as the service decoded them, so a wrong encoding on the way would
        // show here.
        const QList<ServSim::Feedback> received = sim.model().Feedbacks();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().log, expectedLog);
        QCOMPARE(received.first().report, reportSent);
        QVERIFY(OnClosingStep());
        QCOMPARE(Frame()->lbMainMessage->text(), QString("Ваше сообщение успешно отправлено."));
        QCOMPARE(LogTexts().last(), QString("Сообщение отправлено."));
    }

    // An empty or blank box and a log without errors: nothing is sent, and the step says so.
    void nothingWrittenNothingSent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        // A box holding only spaces, tabs and line ends counts as empty.
        QTest::newRow("blanks and line ends") << "  \n\t\n ";
    }
    void nothingWrittenNothingSent()
    {
        QFETCH(QString, text);
        // The warning row shows again that a warning alone sends no log.
        Open({{"Старт программы....", mkInfo}, {"Поиск регистратора....", mkWarning}});
        Frame()->memo->setPlainText(text);
        Press();
        // The step moves on all the same, but without a call and with its own words on the page
        // and in the log.
        QCOMPARE(FeedbackCalls(), 0);
        QVERIFY(OnClosingStep());
        QCOMPARE(Frame()->lbMainMessage->text(), QString("Сообщение не отправлено: его текст пуст."));
        QVERIFY(!Frame()->memo->isVisibleTo(Frame()));
        QCOMPARE(LogTexts().last(), QString("Сообщение не написано и не отправлено."));
    }

    void refused()
    {
        // The call itself goes through and only its result is -1, unlike in serviceFails(), where
        // the call breaks off with HTTP 500.
        sim.model().SetFeedbackResult(-1);
        Open({{"Старт программы....", mkInfo}});
        Frame()->memo->setPlainText("Замечание");
        Press();
        QCOMPARE(FeedbackCalls(), 1);
        // The step stays so that the user can read the refusal; the box is hidden, so the text
        // cannot be sent again from here.
        QVERIFY(!OnClosingStep());
        QCOMPARE(Frame()->lbMainMessage->text(), QString("К сожалению, Ваше сообщение отправить не удалось."));
        QCOMPARE(Frame()->lbExtMessage->text(), QString("Нажмите кнопку \"Далее\""));
        QVERIFY(Frame()->imgInfo->isVisibleTo(Frame()));
        QVERIFY(Frame()->lbExtMessage->isVisibleTo(Frame()));
        QVERIFY(!Frame()->memo->isVisibleTo(Frame()));
        QCOMPARE(LogTexts().last(), QString("Ошибка при отправке сообщения."));
        // The refusal is logged as a warning, not as an error.
        QCOMPARE(TEventLog::KindText(main->Events.Rows()[main->Events.Rows().size() - 1].Kind), QString("Предупреждение"));
        TestSupport::SaveScreenshot(main.get(), "step18-feedback-refused");
        Press();   // now only leads on
        QCOMPARE(FeedbackCalls(), 1);
        QVERIFY(OnClosingStep());
    }

    // The call fails: the error box tells it, and the step stays as it was for another try.
    void serviceFails()
    {
        sim.ScriptHttp500("UploadFeedback");
        Open({{"Старт программы....", mkInfo}});
        Frame()->memo->setPlainText("Замечание");
        Press();
        // Exactly one message, and it names the procedure that failed.
        QCOMPARE(errorBoxes, QStringList{"Нарушена связь с веб-службой (процедура UploadFeedback)."});
        QVERIFY(!OnClosingStep());
        QVERIFY(Frame()->memo->isVisibleTo(Frame()));
        QVERIFY(!Frame()->lbExtMessage->isVisibleTo(Frame()));
        // The text is still in the box, so a second try does not need it typed again.
        QCOMPARE(Frame()->memo->toPlainText(), QString("Замечание"));
        // Takes the scripted failure away, so the second click meets a working service.
        sim.ClearScript();
        Press();
        // Two clicks, one stored message: the failed call left nothing in the model.
        QCOMPARE(sim.model().Feedbacks().size(), 1);
        QCOMPARE(sim.model().Feedbacks().first().report, QString("Замечание"));
        QVERIFY(OnClosingStep());
    }
};

// Makes the QApplication that the windows and the cursor check need.
QTEST_MAIN(TestFeedbackStep)
#include "tst_feedbackstep.moc"
