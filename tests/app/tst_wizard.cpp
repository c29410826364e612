// The wizard engine and the main window: steps by number, failure routing, re-entry, the event
// log, port notices, the links and the about box.
#include "Dispatch.h"
#include "FakePortWatcher.h"
#include "LinkLabel.h"
#include "OpenAddress.h"
#include "ServiceWrap.h"
#include "Settings.h"
#include "TestFrames.h"
#include "TestSupport.h"
#include "ToolkitTranslation.h"
#include "uAbout.h"
#include "uDevice.h"
#include "uGoodbyeFrame.h"
#include "uInitFrame.h"
#include "LogView.h"
#include "uMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// Drives the main window and its wizard engine through a step table in which the welcome and
// closing steps are real frames and five others are test frames whose work a test supplies. A
// typical test makes a new window, visits a step once so that its frame exists, gives the frame
// its work and visits the step again, then looks at the current frame, NextStep, the button and
// the cursor. Port notices come from a fake watcher, and error messages and addresses end in
// lists. Step numbers left out of the table serve as unknown steps.
TStepTable TestSteps()
{
    TStepTable steps = {
        {TStep::Start, [](TfrmMain* m) -> TOrdFrame* { return new TInitFrame(m); }},
        {TStep::Goodbye, [](TfrmMain* m) -> TOrdFrame* { return new TGoodbyeFrame(m); }},
    };
    // These steps do nothing until a test sets Work or Preparation on their frame, so a first
    // visit to make the frame passes without effects.
    for (TStep n : {TStep::DeviceSearch, TStep::ServiceCheck, TStep::Login, TStep::Cards, TStep::MeasurementList})
        steps[n] = [](TfrmMain* m) -> TOrdFrame* { return new TTestFrame(m); };
    return steps;
}

// Gives null when the step has no frame yet or its frame is of another class, such as the welcome
// frame. Tests that may ask before the first visit check for that.
TTestFrame* TestFrame(TfrmMain& main, TStep step) { return qobject_cast<TTestFrame*>(main.Frame(step)); }

// The last row as the log view shows it.
QModelIndex LastRow(TfrmMain& main, int column = 0)
{
    // Reads the model the view shows, not Events, so a test sees the row as the owner does. With
    // an empty log the row asked for would be -1, so there must be a row before this is called.
    const QAbstractItemModel* shown = main.log->model();
    return shown->index(shown->rowCount() - 1, column);
}

}

// Qt Test runs initTestCase once, then the other slots in the order they are declared, a slot with
// a _data partner once for each row, and cleanup after each of these runs. The handlers set in
// initTestCase stay in place throughout and write into this object's lists, which Fresh empties; a
// test that makes no window has to empty the list it reads.
class TestWizard : public QObject {
    Q_OBJECT

    TStepTable m_steps = TestSteps();
    // Owned by the window in m_main, as its child, and valid only while that window lives.
    TFakePortWatcher* m_watcher = nullptr;
    std::unique_ptr<TfrmMain> m_main;
    // Texts handed to the error box handler since the last Fresh; an empty list shows that a
    // failure was dealt with without a box.
    QStringList m_errorBoxes;
    // Addresses handed to the open handler, in order, whether or not m_browser let them count as
    // opened.
    QStringList m_opened;
    // Whether a browser takes the addresses handed on.
    bool m_browser = true;

    // A fresh window on the welcome step, with steps 1, 3, 5, 7, 9 shown once so that their
    // frames exist and a test can give them work.
    TfrmMain& Fresh()
    {
        // The old window goes first, so two windows never compete for the focus or for the
        // application's cursor.
        m_main.reset();
        m_watcher = new TFakePortWatcher;
        m_main = std::make_unique<TfrmMain>(m_steps, m_watcher);
        // The window deletes the watcher as a child, which happens after its own destructor has
        // run, so the watcher is still there while the window shuts down.
        m_watcher->setParent(m_main.get());
        // Emptied after the window is made, so whatever its construction may have reported does
        // not count in the test.
        m_errorBoxes.clear();
        m_opened.clear();
        m_browser = true;
        return *m_main;
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        SetErrorBoxHandler([this](const QString& m) { m_errorBoxes << m; });
        // The returned flag tells the caller whether the address was taken. The address is noted
        // before that, so a refused one is in the list too.
        SetOpenAddressHandler([this](const QString& a) {
            m_opened << a;
            return m_browser;
        });
    }
    // Destroying the window after each run also drops the events still queued for it, so a late
    // port notice cannot reach the next test.
    void cleanup() { m_main.reset(); }

    void welcomeStepIsCurrentAtStart()
    {
        TfrmMain& main = Fresh();
        QVERIFY(qobject_cast<TInitFrame*>(main.CurrentFrame));
        // The welcome step has already set where its button leads, before anything is pressed.
        QCOMPARE(main.NextStep, TStep::DeviceSearch);
        QCOMPARE(main.windowTitle(), QString("Zorvel III Registrator"));
        QCOMPARE(main.CurrentFrame->lbMainMessage->text(),
                 QString("Программа для связи регистратора \"Zorvel III\" с компьютером. Вам предстоит сделать несколько шагов для передачи данных на сервер."));
        QCOMPARE(main.CurrentFrame->lbExtMessage->text(), QString("Для продолжения нажмите кнопку \"Далее\""));
        QVERIFY(!main.CurrentFrame->imgInfo->isHidden());
        QCOMPARE(main.Events.Rows().size(), 1);
        QCOMPARE(LastRow(main, 1).data().toString(), QString("Старт программы...."));
        QCOMPARE(main.CurrentFrame->geometry(), QRect(148, 140, 617, 280));
        QVERIFY(main.CurrentFrame->btnNext->isEnabled());
        // A busy cursor left on the stack here would mean that the first activation did not finish
        // its tidying up.
        QVERIFY(!QApplication::overrideCursor());
    }

    void unknownStepChangesOnlyTheNumber_data()
    {
        QTest::addColumn<TStep>("step");
        // None of these numbers has an entry in TestSteps, and the end of the program is not among
        // them.
        for (int n : {2, 6, 8, 12, 15, 16, 19, 25, 100})
            QTest::addRow("%d", n) << TStep(n);
    }
    void unknownStepChangesOnlyTheNumber()
    {
        QFETCH(TStep, step);
        TfrmMain& main = Fresh();
        TOrdFrame* before = main.CurrentFrame;
        // NextStep takes the number although no frame answers to it; the frame on show stays and
        // the program goes on.
        main.GoToStep(step);
        QCOMPARE(main.NextStep, step);
        QCOMPARE(main.CurrentFrame, before);
        QVERIFY(!main.Ended());
    }

    void stepTwentyOneEndsTheProgram()
    {
        TfrmMain& main = Fresh();
        QSignalSpy ended(&main, &TfrmMain::ProgramEnded);
        // The end has no frame: it is reached by setting the number and letting GoNext act on it,
        // as a step does when its button is pressed.
        main.NextStep = TStep::End;
        main.GoNext();
        QVERIFY(main.Ended());
        // The signal must come once, since a listener may close the program on it.
        QCOMPARE(ended.count(), 1);
    }

    void aFrameIsMadeOnceAndPreparedEachShowing()
    {
        TfrmMain& main = Fresh();
        // The counter is shared by the frames of all windows made so far, so only its growth is
        // meaningful.
        const int madeBefore = TTestFrame::Constructed;
        main.GoToStep(TStep::Login);
        TTestFrame* frame = TestFrame(main, TStep::Login);
        QVERIFY(frame);
        QCOMPARE(frame->Prepared, 1);
        QCOMPARE(frame->Ran, 1);
        main.GoToStep(TStep::Cards);
        QVERIFY(frame->isHidden());
        main.GoToStep(TStep::Login);
        QCOMPARE(TestFrame(main, TStep::Login), frame);
        // One frame for Login and one for Cards; the second visit to Login adds none, while its
        // two counters below go on to 2.
        QCOMPARE(TTestFrame::Constructed, madeBefore + 2);
        QCOMPARE(frame->Prepared, 2);
        QCOMPARE(frame->Ran, 2);
        QVERIFY(!frame->isHidden());
        QVERIFY(TestFrame(main, TStep::Cards)->isHidden());
    }

    void activatingTheCurrentFrameRunsItAgain()
    {
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::Login);
        TTestFrame* frame = TestFrame(main, TStep::Login);
        // Activating the frame on show repeats its work but not its preparation: Ran goes from 1
        // to 2 and Prepared stays at 1.
        main.ActivateFrame(frame);
        QCOMPARE(frame->Ran, 2);
        QCOMPARE(frame->Prepared, 1);
        QCOMPARE(main.CurrentFrame, frame);
        // The window is not shown in this test, and a child of an unshown window is not visible;
        // isHidden() below tells whether the frame itself was hidden.
        QVERIFY(frame->isVisible() || !main.isVisible());
        QVERIFY(!frame->isHidden());
    }

    // A failing step is routed from the step NextStep holds when it fails.
    void failureRouting_data()
    {
        QTest::addColumn<TStep>("step");
        QTest::addColumn<TStep>("nextBeforeFailure");   // the step's own: it leaves NextStep as it is
        QTest::addColumn<bool>("webService");
        QTest::addColumn<TStep>("expectedStep");

        // A service failure leads to the service check and any other to the device search, unless
        // NextStep already holds that target or the closing step; then the current frame stays.
        // For example, Login failing with NextStep at Login and a service failure goes to
        // ServiceCheck.
        QTest::newRow("service failure goes to the service check") << TStep::Login << TStep::Login << true << TStep::ServiceCheck;
        QTest::newRow("device failure goes to the device search") << TStep::Login << TStep::Login << false << TStep::DeviceSearch;
        QTest::newRow("service failure on the service check stays") << TStep::ServiceCheck << TStep::ServiceCheck << true << TStep::ServiceCheck;
        QTest::newRow("device failure on the device search stays") << TStep::DeviceSearch << TStep::DeviceSearch << false << TStep::DeviceSearch;
        QTest::newRow("service failure on the device search goes on") << TStep::DeviceSearch << TStep::DeviceSearch << true << TStep::ServiceCheck;
        QTest::newRow("device failure on the service check goes back") << TStep::ServiceCheck << TStep::ServiceCheck << false << TStep::DeviceSearch;
        // With NextStep already at ServiceCheck, a service failure in Login leaves Login on show:
        // the step had itself chosen the place the routing would choose.
        QTest::newRow("routed by the new step: the service check, service") << TStep::Login << TStep::ServiceCheck << true << TStep::Login;
        QTest::newRow("routed by the new step: the device search, device") << TStep::Login << TStep::DeviceSearch << false << TStep::Login;
        QTest::newRow("routed by the new step: the closing step, service") << TStep::MeasurementList << TStep::Goodbye << true << TStep::MeasurementList;
        QTest::newRow("routed by the new step: the closing step, device") << TStep::MeasurementList << TStep::Goodbye << false << TStep::MeasurementList;
        // The exemption holds for the target of the same kind of failure: DeviceSearch in NextStep
        // does not stop a service failure from going to ServiceCheck.
        QTest::newRow("new step that is no target: service") << TStep::MeasurementList << TStep::DeviceSearch << true << TStep::ServiceCheck;
        QTest::newRow("new step that is no target: device") << TStep::MeasurementList << TStep::ServiceCheck << false << TStep::DeviceSearch;
    }
    void failureRouting()
    {
        QFETCH(TStep, step);
        QFETCH(TStep, nextBeforeFailure);
        QFETCH(bool, webService);
        QFETCH(TStep, expectedStep);

        TfrmMain& main = Fresh();
        main.GoToStep(step);   // makes the frame
        TTestFrame* failing = TestFrame(main, step);
        // The work leaves behind what a real step might: a disabled button and a handler of its
        // own that does nothing. The routing has to undo both.
        failing->Work = [&](TTestFrame* f) {
            f->btnNext->setEnabled(false);
            f->SetNextHandler([] {});
            // Set before the throw, because the routing reads NextStep as it stands when the
            // exception arrives.
            f->Main()->NextStep = nextBeforeFailure;
            if (webService)
                throw EExceptionWebService("Нарушена связь с веб-службой.");
            throw EException("Регистратор не отвечает");
        };
        // GoToStep returns normally here: the exception from the work must be caught and routed
        // inside the activation.
        main.GoToStep(step);
        // The work refers to this function's local variables and would fail again at the next
        // showing, so it is taken away once it has served.
        failing->Work = nullptr;

        QCOMPARE(main.CurrentFrame, main.Frame(expectedStep));
        QVERIFY(m_errorBoxes.isEmpty());   // a routed failure's message is not shown
        QVERIFY(main.CurrentFrame->btnNext->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        // When the failure stays on its step, the failing frame is the current one and its button
        // was checked above.
        if (expectedStep != step) {
            // The failing frame's button leads on again.
            QVERIFY(failing->btnNext->isEnabled());
            // Cards appears in no row of the table, so arriving there can come only from this
            // press. With the empty handler still in place the press would do nothing.
            main.NextStep = TStep::Cards;
            failing->PressNext();
            QCOMPARE(main.CurrentFrame, main.Frame(TStep::Cards));
        }
    }

    void aForeignExceptionIsRoutedLikeADeviceFailure()
    {
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::Login);
        // A standard exception, not one of the program's own, must not escape the activation.
        // NextStep is Login when it is thrown, so the rule for failures that are not the service's
        // applies and leads to the search.
        TestFrame(main, TStep::Login)->Work = [](TTestFrame*) { throw std::runtime_error("bad_alloc or similar"); };
        main.GoToStep(TStep::Login);
        QCOMPARE(main.CurrentFrame, main.Frame(TStep::DeviceSearch));
    }

    // A step that moves on by pressing its own button from inside RunStep.
    void reentryLeavesTheNewStepsButtonEnabled()
    {
        TfrmMain& main = Fresh();
        // Both frames are made while they have no work; setting the work first would start the
        // chain before the test is ready.
        main.GoToStep(TStep::Cards);
        main.GoToStep(TStep::Login);
        // The inner step disables its button as well, so it is enabled at the end only if the
        // engine turns it on again after the nested run.
        TestFrame(main, TStep::Cards)->Work = [](TTestFrame* f) { f->btnNext->setEnabled(false); };
        TestFrame(main, TStep::Login)->Work = [](TTestFrame* f) {
            f->btnNext->setEnabled(false);
            f->Main()->NextStep = TStep::Cards;
            // The press activates Cards from inside Login's work, so the whole activation of Cards
            // ends before this call returns and Login's activation is wound up last.
            f->PressNext();
        };
        main.GoToStep(TStep::Login);
        QCOMPARE(main.CurrentFrame, main.Frame(TStep::Cards));
        QVERIFY(main.Frame(TStep::Cards)->btnNext->isEnabled());
        // The outer activation finishes after Cards is on show and must not bring its own frame
        // back.
        QVERIFY(main.Frame(TStep::Login)->isHidden());
        QVERIFY(!QApplication::overrideCursor());
    }

    // A failure inside a nested activation is routed there; the outer one just finishes.
    void nestedFailureIsRoutedOnce()
    {
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::Cards);
        main.GoToStep(TStep::Login);
        TestFrame(main, TStep::Cards)->Work = [](TTestFrame*) { throw EExceptionWebService("x"); };
        TestFrame(main, TStep::Login)->Work = [](TTestFrame* f) {
            f->Main()->NextStep = TStep::Cards;
            f->PressNext();
        };
        // In a new window the service check has no frame yet, and its count then starts from 0.
        const int checks = TestFrame(main, TStep::ServiceCheck) ? TestFrame(main, TStep::ServiceCheck)->Ran : 0;
        main.GoToStep(TStep::Login);
        QCOMPARE(main.CurrentFrame, main.Frame(TStep::ServiceCheck));
        // Exactly one more run: the failure of Cards is handled in the inner activation, and if
        // the outer one routed it again the count would rise by 2.
        QCOMPARE(TestFrame(main, TStep::ServiceCheck)->Ran, checks + 1);
    }

    // The step a failure is routed to fails in its own preparation: the failure goes on to the
    // caller, and the cursor and the button are put back all the same.
    void routingTargetFailingToPrepare()
    {
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::DeviceSearch);
        main.GoToStep(TStep::Login);
        // The search was visited above without this, so its frame exists and the failure comes
        // from being shown again and not from being made.
        TestFrame(main, TStep::DeviceSearch)->Preparation = [](TTestFrame*) { throw EException("Порт не открывается"); };
        TestFrame(main, TStep::Login)->Work = [](TTestFrame* f) {
            f->btnNext->setEnabled(false);
            throw EException("Регистратор не отвечает");
        };
        // Two failures in a row: Login's work throws and is routed to the search, whose
        // preparation throws in turn. The second is not routed once more, which could go round for
        // ever, but leaves GoToStep.
        QVERIFY_THROWS_EXCEPTION(EException, main.GoToStep(TStep::Login));
        QVERIFY(!QApplication::overrideCursor());
        // Whichever frame is current after the broken change, its button has to be usable, or the
        // owner could not go on.
        QVERIFY(main.CurrentFrame->btnNext->isEnabled());
        TestFrame(main, TStep::DeviceSearch)->Preparation = nullptr;
    }

    void clickHandlerFailureShowsTheErrorBoxAndStays()
    {
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::Login);
        TTestFrame* frame = TestFrame(main, TStep::Login);
        // This exception comes from the button's handler and not from the step's work, so the
        // routing rules do not apply: the message goes to the error box and the step stays.
        frame->SetNextHandler([] { throw EException("Ошибка записи в регистратор"); });
        // A real click sends the exception through the button's signal, and Qt does not support
        // exceptions leaving a slot; it has to be caught within the handler's call.
        QTest::mouseClick(frame->btnNext, Qt::LeftButton);
        QCOMPARE(m_errorBoxes, QStringList{"Ошибка записи в регистратор"});
        QCOMPARE(main.CurrentFrame, frame);
        QCOMPARE(ApplicationTitle, QString("Zorvel III Registrator"));
    }

    void enterPressesTheDefaultButton()
    {
        TfrmMain& main = Fresh();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.activateWindow();
        // The focus is on the frame and not on the button, so Return can work only because the
        // button is the window's default.
        main.CurrentFrame->setFocus();
        QTest::keyClick(main.CurrentFrame, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(main.CurrentFrame, main.Frame(TStep::DeviceSearch), TestSupport::BailOutMs);
    }

    // Enter presses "Далее" whatever the step has done with the keyboard focus; a step's fields
    // come before "Далее" in the Tab order, and the first of them has the focus.
    void enterPressesNextOnEveryStep_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a step just shown") << "shown";
        QTest::newRow("after work that disabled the button") << "work";
        QTest::newRow("a step with fields") << "fields";
    }
    void enterPressesNextOnEveryStep()
    {
        QFETCH(QString, how);
        TfrmMain& main = Fresh();
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        // Cleared first, so the focus found after the activation is the one the activation gave.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        QLineEdit* fields[2] = {};
        // This frame belongs to no step number. NextStep still holds the device search from the
        // welcome step, which is where Enter leads at the end.
        auto* made = new TTestFrame(&main);   // a step made the way the engine makes them
        made->hide();
        if (how == "fields") {
            // The fields are made after the frame, and Qt's Tab order follows the order of
            // creation; they come before the button only if the order is arranged anew.
            for (QLineEdit*& field : fields)
                field = new QLineEdit(made);
        }
        main.ActivateFrame(made);
        if (how == "work") {
            made->Work = [](TTestFrame* f) { f->btnNext->setEnabled(false); };
            // Activated a second time, now with work. A widget that is disabled loses the keyboard
            // focus, so the engine has to give it back after enabling the button.
            main.ActivateFrame(made);
        }
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        // Focus that went to the log or a link would also be non-null; it has to lie inside the
        // step.
        QVERIFY(made->isAncestorOf(focus));
        if (how == "fields") {
            QCOMPARE(focus, fields[0]);
            QCOMPARE(fields[0]->nextInFocusChain(), fields[1]);
            QCOMPARE(fields[1]->nextInFocusChain(), made->btnNext);
        } else {
            QCOMPARE(focus, made->btnNext);
        }
        const int ranBefore = TestFrame(main, TStep::DeviceSearch) ? TestFrame(main, TStep::DeviceSearch)->Ran : 0;
        QTest::keyClick(focus, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(main.CurrentFrame, main.Frame(TStep::DeviceSearch), TestSupport::BailOutMs);
        // One key press must run the search once: a press acted on by both the focused widget and
        // the window's default button would run it twice.
        QCOMPARE(TestFrame(main, TStep::DeviceSearch)->Ran, ranBefore + 1);
    }

    void stepMessageKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");   // which picture is visible afterwards
        QTest::newRow("info") << 0 << "info";
        QTest::newRow("warning") << 1 << "warning";
        QTest::newRow("error") << 2 << "error";
        // A kind outside 0 to 2 changes the texts and leaves the picture that the earlier warning
        // put up.
        QTest::newRow("other kind keeps the picture") << 3 << "warning";
        QTest::newRow("negative kind keeps the picture") << -1 << "warning";
    }
    void stepMessageKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        TfrmMain& main = Fresh();
        TOrdFrame* frame = main.CurrentFrame;
        // A known start for the pictures: without it, a kind that changes nothing could not be
        // told from one that shows the information picture.
        frame->ShowStepMessage("a", "b", mkWarning);
        frame->ShowStepMessage("Главное", "Дополнительное", kind);
        QCOMPARE(frame->lbMainMessage->text(), QString("Главное"));
        QCOMPARE(frame->lbExtMessage->text(), QString("Дополнительное"));
        // The labels keep their width whatever the text, so a long message wraps instead of
        // running out of the frame.
        QCOMPARE(frame->lbMainMessage->width(), 470);
        QCOMPARE(frame->lbExtMessage->width(), 470);
        QCOMPARE(!frame->imgInfo->isHidden(), shown == "info");
        QCOMPARE(!frame->imgWarn->isHidden(), shown == "warning");
        QCOMPARE(!frame->imgError->isHidden(), shown == "error");
    }

    void logRows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("info") << 0 << "Инфо";
        QTest::newRow("warning") << 1 << "Предупреждение";
        QTest::newRow("error") << 2 << "Ошибка";
    }
    void logRows()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        TfrmMain& main = Fresh();
        const QDate today = QDate::currentDate();
        main.LogMessage("Текст события", kind);
        QCOMPARE(LastRow(main, 0).data().toString(), caption);
        QCOMPARE(LastRow(main, 1).data().toString(), QString("Текст события"));
        // Icons have no comparison of their own; equal cache keys mean the same icon. The kind
        // serves as the index into the window's icon list.
        QCOMPARE(LastRow(main, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(), main.Icon(kind).cacheKey());
        QVERIFY(!main.Icon(kind).isNull());
        // Long messages are cut at the column's edge: the message's tip shows it whole.
        QCOMPARE(LastRow(main, 1).data(Qt::ToolTipRole).toString(), QString("Текст события"));
        // Only the message column has a tip; the kind's column answers with no value.
        QVERIFY(LastRow(main, 0).data(Qt::ToolTipRole).isNull());
        // The user's short date, a blank, then the time with seconds.
        const QString time = LastRow(main, 2).data().toString();
        const QString dateText = QLocale::system().toString(today, QLocale::ShortFormat);
        QVERIFY2(time.startsWith(dateText + " "), qPrintable(time));
        // What follows the date and its blank must read as a time: with a date text of 8
        // characters the parsing starts at character 9. The locale's long pattern includes the
        // time zone, marked by t, which is taken out before it is used for the reading.
        QVERIFY(QLocale::system().toTime(time.mid(dateText.size() + 1).trimmed(),
                                         QLocale::system().timeFormat(QLocale::LongFormat).remove('t').trimmed()).isValid());
    }

    void logHeaderAndClearing()
    {
        TfrmMain& main = Fresh();
        const QAbstractItemModel* shown = main.log->model();
        QCOMPARE(shown->headerData(0, Qt::Horizontal).toString(), QString("Тип сообщения"));
        QCOMPARE(shown->headerData(1, Qt::Horizontal).toString(), QString("Действие"));
        QCOMPARE(shown->headerData(2, Qt::Horizontal).toString(), QString("Время"));
        // The same rectangle appears in the default row of resizingSharesTheRoom_data; the two
        // change together.
        QCOMPARE(main.log->geometry(), QRect(148, 424, 617, 147));
        main.LogMessage("x", mkInfo);
        // Clearing must empty both the stored events and the model the view shows, so both are
        // counted.
        main.ClearLog();
        QCOMPARE(main.Events.Rows().size(), 0);
        QCOMPARE(shown->rowCount(), 0);
        // The welcome step clears the log of an earlier round.
        main.LogMessage("старое", mkWarning);
        // The old warning is gone and the start line is written after the clearing, which leaves
        // exactly one row.
        main.GoToStep(TStep::Start);
        QCOMPARE(main.Events.Rows().size(), 1);
        QCOMPARE(LastRow(main, 1).data().toString(), QString("Старт программы...."));
    }

    void logFollowsTheNewestRow_data()
    {
        QTest::addColumn<bool>("scrolledUp");
        QTest::newRow("following") << false;
        QTest::newRow("owner scrolled up") << true;
    }
    void logFollowsTheNewestRow()
    {
        QFETCH(bool, scrolledUp);
        TfrmMain& main = Fresh();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Thirty rows are far more than the log's height of 147 holds, so the scroll bar gets a
        // range.
        for (int i = 0; i < 30; ++i)
            main.LogMessage(QString("Событие %1").arg(i), mkInfo);
        // The view lays out its rows and sets the bar's range when events run; read earlier, the
        // maximum could still be the old one.
        QApplication::processEvents();
        QScrollBar* bar = main.log->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // Any place above the end stands for an owner reading older rows; the next message must
        // not pull the view away from there.
        if (scrolledUp)
            bar->setValue(3);
        main.LogMessage("Ошибка входа", mkError);
        QApplication::processEvents();
        const QRect lastRow = main.log->visualRect(LastRow(main));
        const bool newestInView = main.log->viewport()->rect().contains(lastRow);
        QCOMPARE(newestInView, !scrolledUp);
        // The end itself moves when a row is added, so the maximum is read again here: a view that
        // follows is at the new end, one scrolled up is still at 3.
        QCOMPARE(bar->value(), scrolledUp ? 3 : bar->maximum());
    }

    void logCopiesTheSelectedRows()
    {
        TfrmMain& main = Fresh();
        main.LogMessage("Первое", mkInfo);
        main.LogMessage("Второе", mkError);
        // value(0) gives null when the log has no action, which the check below reports instead of
        // a crash.
        QAction* copy = main.log->actions().value(0);
        QVERIFY(copy);
        QCOMPARE(copy->text(), QString("Копировать"));
        QCOMPARE(main.log->contextMenuPolicy(), Qt::ActionsContextMenu);
        // With no row selected there is nothing to copy, and the action has to say so.
        QVERIFY(!copy->isEnabled());
        const QAbstractItemModel* shown = main.log->model();
        // Rows 0 and 2 are chosen and row 1 is left out, so copying the whole range between them
        // would show as a third line.
        for (int row : {0, 2})
            main.log->selectionModel()->select(shown->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(copy->isEnabled());
        copy->trigger();
        // Empty parts are skipped, so a line break after the last row does not count as a line.
        const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // Columns are separated by tabs. The first two are compared as text; the time, known only
        // to the log, is compared with the view's own below.
        QCOMPARE(lines[0].section('\t', 0, 1), QString("Инфо\tСтарт программы...."));
        QCOMPARE(lines[1].section('\t', 0, 1), QString("Ошибка\tВторое"));
        QCOMPARE(lines[1].section('\t', 2), LastRow(main, 2).data().toString());
    }

    // A message longer than the log is wide is read whole in the tip of its row.
    void logTellsACutMessageInItsTip()
    {
        TfrmMain& main = Fresh();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Eight repeats of 22 characters make the text longer than the message column is wide.
        const QString text = "Ошибка обмена с регистратором: " + QString("нет ответа на запрос. ").repeated(8);
        main.LogMessage(text, mkError);
        QApplication::processEvents();
        // Makes sure that the row really cuts the text; otherwise the tip would prove nothing.
        QVERIFY(main.log->visualRect(LastRow(main, 1)).width() < main.log->fontMetrics().horizontalAdvance(text));
        QCOMPARE(TestSupport::TipAt(main.log, LastRow(main, 1)), text);
    }

    // A taller window shares its extra height between the frames and the log; a shorter one
    // gives up, in turn, the gap under the links, log rows, the header's title band, the space
    // above the links, the frames' room above their buttons, the margin and the log; a narrower
    // one the left column.
    void resizingSharesTheRoom_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("logArea");
        QTest::addColumn<QRect>("frameArea");
        // The base for the other rows: the log ends at 424 + 147 = 571, which leaves a margin of
        // 24 below it, and the frames end at 420, 4 above the log.
        QTest::newRow("default") << QSize(796, 595) << QRect(148, 424, 617, 147) << QRect(148, 140, 617, 280);
        // 145 more in height splits into 72 for the frames (280 to 352) and 73 for the log (147 to
        // 220); 304 more in width goes to both.
        QTest::newRow("larger") << QSize(1100, 740) << QRect(148, 496, 921, 220) << QRect(148, 140, 921, 352);
        QTest::newRow("taller only") << QSize(796, 700) << QRect(148, 476, 617, 200) << QRect(148, 140, 617, 332);
        QTest::newRow("a little shorter") << QSize(796, 585) << QRect(148, 414, 617, 147) << QRect(148, 130, 617, 280);
        // 75 less than the default: the gap under the links gives its 20 (140 to 120) and the log
        // the other 55 (147 to 92).
        QTest::newRow("shorter") << QSize(796, 520) << QRect(148, 404, 617, 92) << QRect(148, 120, 617, 280);
        QTest::newRow("log at its header and a row") << QSize(796, 460) << QRect(148, 404, 617, 32) << QRect(148, 120, 617, 280);
        QTest::newRow("title band going") << QSize(796, 430) << QRect(148, 374, 617, 32) << QRect(148, 90, 617, 280);
        // 30 less than the row above: 24 come from moving the frames up from 90 to 66, their
        // highest place, and 6 from the frames' own height.
        QTest::newRow("frames giving way") << QSize(796, 400) << QRect(148, 344, 617, 32) << QRect(148, 66, 617, 274);
        // 96 less in width moves both areas from 148 to 52, into the left column, and their width
        // stays 617.
        QTest::newRow("narrower") << QSize(700, 595) << QRect(52, 424, 617, 147) << QRect(52, 140, 617, 280);
        // 50 less than at 400: the frames give 10, the gap of 4 above the log goes, the margin
        // below shrinks from 24 to 6 and the log loses 18. At 14 it has no room for its header and
        // a row, so it is hidden.
        QTest::newRow("log hidden") << QSize(796, 350) << QRect(148, 330, 617, 14) << QRect(148, 66, 617, 264);
        QTest::newRow("smallest") << QSize(656, 336) << QRect(8, 330, 617, 0) << QRect(8, 66, 617, 264);
    }
    void resizingSharesTheRoom()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, logArea);
        QFETCH(QRect, frameArea);
        TfrmMain& main = Fresh();
        // This frame is made before the resize and Cards after it, so the loop below shows that
        // old and new frames get the same place.
        main.GoToStep(TStep::Login);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.resize(window);
        main.GoToStep(TStep::Cards);   // a frame made at the new size
        // The window takes the size when the window system grants it; the geometry checks below
        // would otherwise read the old layout.
        QTRY_COMPARE_WITH_TIMEOUT(main.size(), window, TestSupport::BailOutMs);
        QCOMPARE(main.log->geometry(), logArea);
        // 32 is the height of the header and one row, the least at which the log is of use.
        QCOMPARE(main.log->isVisible(), logArea.height() >= 32);
        for (TStep step : {TStep::Login, TStep::Cards}) {
            TOrdFrame* frame = main.Frame(step);
            QCOMPARE(frame->geometry(), frameArea);
            // "Далее" stays at the frame's bottom right corner.
            QCOMPARE(frame->width() - frame->btnNext->geometry().right(), 617 - 608);
            // In the frame at its design size of 617 x 280 the button's right edge is at 608 and
            // its bottom at 275, so 9 and 5 are the distances to keep at any size.
            QCOMPARE(frame->height() - frame->btnNext->geometry().bottom(), 280 - 275);
        }
        // The links stay above the frames, clear of the step's caption.
        QVERIFY(main.Label2->geometry().bottom() < frameArea.top());
        // The messages, not the time, get a wider log's room.
        QCOMPARE(main.log->columnWidth(2), 150);
        // The message column has at least 265 in a log 617 wide, so at 921 it must have 265 + 304
        // = 569, less the width of a scroll bar that may be showing. A log of no height is left
        // out.
        if (logArea.height() > 0)
            QVERIFY(main.log->columnWidth(1) >= 265 + logArea.width() - 617 - main.log->verticalScrollBar()->sizeHint().width());
        // The minimum is fixed and does not follow the present size; it is the size of the last
        // row of the table.
        QCOMPARE(main.minimumSize(), QSize(656, 336));
        TestSupport::SaveScreenshot(&main, QString("window-%1x%2").arg(window.width()).arg(window.height()));
    }

    // The room is the screen in the window's own pixels (a 1366 x 768 screen at 150 % is
    // 910 x 512) less the desktop's panel and the window's title bar.
    void startSizeFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("start");
        QTest::newRow("large screen") << QSize(1920, 1040) << QSize(796, 595);
        QTest::newRow("1366 x 768 at 100 %") << QSize(1366, 700) << QSize(796, 595);
        QTest::newRow("1366 x 768 at 150 %, no panel") << QSize(910, 512) << QSize(796, 512);
        // Width and height are limited separately: 796 fits into 910 and stays, 595 does not fit
        // into 460 and becomes 460.
        QTest::newRow("1366 x 768 at 150 %, panel and title bar") << QSize(910, 460) << QSize(796, 460);
        QTest::newRow("1366 x 768 at 200 %, panel and title bar") << QSize(683, 352) << QSize(683, 352);
        // The minimum size wins over the room: 600 x 300 is raised to 656 x 336, even though the
        // window then stands out of the screen.
        QTest::newRow("smaller than the window can be") << QSize(600, 300) << QSize(656, 336);
    }
    void startSizeFitsTheScreen()
    {
        QFETCH(QSize, room);
        QFETCH(QSize, start);
        // A static function that depends on the room alone, so it is checked without a window and
        // without a screen of that size.
        QCOMPARE(TfrmMain::StartSize(room), start);
    }

    // At every scale up to 200 % a 1366 x 768 screen holds the window as it starts and at its
    // smallest, with a desktop panel and a title bar of 64 screen pixels together (a panel of
    // 27 and a title bar of 37, as a common desktop draws them).
    void windowFitsTheScreenAtEveryScale_data()
    {
        QTest::addColumn<double>("scale");
        for (double scale : {1.0, 1.25, 1.5, 2.0})
            QTest::newRow(qPrintable(QString("%1 %").arg(scale * 100))) << scale;
    }
    void windowFitsTheScreenAtEveryScale()
    {
        QFETCH(double, scale);
        // At 1.5 the room is 1366 / 1.5 by 704 / 1.5, rounded to 911 x 469. At 2.0 it is 683 x
        // 352, the tightest case, into which the minimum of 656 x 336 still fits.
        const QSize room = (QSizeF(1366, 768 - 64) / scale).toSize();
        TfrmMain& main = Fresh();
        for (const QSize size : {TfrmMain::StartSize(room), main.minimumSize()}) {
            QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
                     qPrintable(QString("%1 x %2 in %3 x %4").arg(size.width()).arg(size.height()).arg(room.width()).arg(room.height())));
        }
    }

    void toolkitSpeaksRussian_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        QTest::newRow("text box menu") << "menu" << "&Копировать";
        QTest::newRow("text box menu, select all") << "menu" << "Выделить всё";
        QTest::newRow("standard button") << "buttons" << "Закрыть";
    }
    void toolkitSpeaksRussian()
    {
        QFETCH(QString, where);
        QFETCH(QString, text);
        // Loaded before the widgets below are made, because they take their texts from the
        // translator when they are built.
        QVERIFY(LoadToolkitTranslation());
        QStringList shown;
        if (where == "menu") {
            QLineEdit box("текст");
            // The menu that createStandardContextMenu returns belongs to the caller, hence the
            // owning pointer.
            std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
            // Qt puts the shortcut after a tab in the action's text; only the part before it is
            // compared. The ampersand that marks the access key stays in.
            for (const QAction* action : menu->actions())
                shown << action->text().section('\t', 0, 0);
        } else {
            QDialogButtonBox buttons(QDialogButtonBox::Close);
            shown << buttons.button(QDialogButtonBox::Close)->text();
        }
        QVERIFY2(shown.contains(text), qPrintable(shown.join(" | ")));
    }

    void imageListHasTwelveIcons()
    {
        TfrmMain& main = Fresh();
        // The icons are reached by position, from 0 to 11, and the message kinds use the first
        // three, so both the count and the order matter to callers.
        QCOMPARE(main.imgList.size(), 12);
        for (int i = 0; i < 12; ++i)
            QVERIFY2(!main.Icon(i).isNull(), qPrintable(QString::number(i)));
    }

    void deviceLogPassesOnlyErrors()
    {
        TfrmMain& main = Fresh();
        const int rows = main.Events.Rows().size();
        // Lines without the error flag, such as this exchange of bytes, are dropped, or the
        // traffic with the device would flood the log.
        main.DeviceLog(nullptr, false, "$80 $00 $44 $00 $00 ");
        QCOMPARE(main.Events.Rows().size(), rows);
        // With the flag set the same call adds one row of the error kind.
        main.DeviceLog(nullptr, true, "Регистратор не отвечает");
        QCOMPARE(main.Events.Rows().size(), rows + 1);
        QCOMPARE(LastRow(main, 0).data().toString(), QString("Ошибка"));
    }

    void pluggedPortLeadsToTheSearchAndStartsIt()
    {
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::MeasurementList);   // somewhere in the middle of the wizard
        main.GoToStep(TStep::DeviceSearch);
        int searches = 0;
        // The search step's work puts a counter behind its button, so the count tells how often
        // the search was started and not how often its step was shown.
        TestFrame(main, TStep::DeviceSearch)->Work = [&](TTestFrame* f) { f->SetNextHandler([&] { ++searches; }); };
        main.GoToStep(TStep::MeasurementList);
        m_watcher->Plug("/dev/ttyUSB0");
        // The notice reaches the window through its event queue, so the wait has to let events
        // run.
        QTRY_COMPARE_WITH_TIMEOUT(main.CurrentFrame, main.Frame(TStep::DeviceSearch), TestSupport::BailOutMs);
        QCOMPARE(LastRow(main, 1).data().toString(), QString("Порт [/dev/ttyUSB0] подключен"));
        QCOMPARE(LastRow(main, 0).data().toString(), QString("Инфо"));
        // A plugged port does more than show the step: it also presses its button, and just once.
        QCOMPARE(searches, 1);
    }

    // A port plugged in while a step works and lets pending events run: the search step comes
    // and searches from inside that work, and the working step's activation still ends cleanly.
    void pluggedPortWhileAStepWorks()
    {
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::DeviceSearch);
        int searches = 0;
        TestFrame(main, TStep::DeviceSearch)->Work = [&](TTestFrame* f) { f->SetNextHandler([&] { ++searches; }); };
        main.GoToStep(TStep::MeasurementList);
        bool workFinished = false;
        TestFrame(main, TStep::MeasurementList)->Work = [&](TTestFrame* f) {
            f->btnNext->setEnabled(false);
            // The notice is only queued here. The events run in the loop below deliver it in the
            // middle of this work.
            m_watcher->Plug("/dev/ttyUSB4");
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            // Reached only if the nested change of step comes back normally and this frame still
            // exists.
            workFinished = true;
        };
        main.GoToStep(TStep::MeasurementList);
        QVERIFY(workFinished);
        QCOMPARE(main.CurrentFrame, main.Frame(TStep::DeviceSearch));
        QCOMPARE(searches, 1);
        // The outer activation ends after the search has taken over; it must leave the search's
        // button enabled and take its own busy cursor away.
        QVERIFY(main.CurrentFrame->btnNext->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(LastRow(main, 1).data().toString(), QString("Порт [/dev/ttyUSB4] подключен"));
    }

    // A port notice waits in the queue as "Далее" opens the next step: the step opens (its own
    // run only prepares it; its work would run on the work thread), and the notice then opens the
    // search, which finds the device or waits for it.
    void noticeQueuedAsAStepOpens_data()
    {
        QTest::addColumn<bool>("plugged");
        QTest::addColumn<TStep>("nextStep");   // the search ran and found the device, or waits
        // A plugged port presses the search's button, and the handler set below then moves
        // NextStep to the service check; a pulled one only shows the step, so NextStep stays at
        // the search.
        QTest::newRow("port plugged in") << true << TStep::ServiceCheck;
        QTest::newRow("port pulled out") << false << TStep::DeviceSearch;
    }
    void noticeQueuedAsAStepOpens()
    {
        QFETCH(bool, plugged);
        QFETCH(TStep, nextStep);
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::ServiceCheck);
        main.GoToStep(TStep::DeviceSearch);
        TestFrame(main, TStep::DeviceSearch)->Work = [](TTestFrame* f) {
            // The frame pointer is captured by value, because the handler runs after this work has
            // returned and its parameter is gone.
            f->SetNextHandler([f] {
                f->ShowStepMessage("Регистратор успешно найден.", "Нажмите кнопку \"Далее\"", mkInfo);
                f->Main()->NextStep = TStep::ServiceCheck;
                // The handler has done its job, so the button gets its normal action back and the
                // next press follows NextStep.
                f->RestoreNextHandler();
            });
        };
        TTestFrame* check = TestFrame(main, TStep::ServiceCheck);
        // Without this, NextStep would stay at the service check after its run, and the check of
        // NextStep at the end could not tell a search that found the device from one that never
        // ran.
        check->Work = [](TTestFrame* f) { f->Main()->NextStep = TStep::Login; };   // the check passes on to the login
        const int checksBefore = check->Ran;
        const int searchStepsBefore = TestFrame(main, TStep::DeviceSearch)->Ran;

        // Plug and Unplug leave the notice in the window's queue, so the next line runs before it
        // is handled.
        plugged ? m_watcher->Plug("/dev/ttyUSB0") : m_watcher->Unplug("/dev/ttyUSB0");
        main.GoToStep(TStep::ServiceCheck);   // "Далее" pressed with the notice still queued
        QCOMPARE(check->Ran, checksBefore + 1);
        // Delivers just the queued calls meant for the window, so the notice is handled at this
        // point and no other event can interfere.
        QCoreApplication::sendPostedEvents(&main, QEvent::MetaCall);

        QCOMPARE(main.CurrentFrame, main.Frame(TStep::DeviceSearch));
        QVERIFY(check->isHidden());
        QCOMPARE(main.NextStep, nextStep);
        // The search step is opened once for the one notice, also when its button is pressed as
        // part of it.
        QCOMPARE(TestFrame(main, TStep::DeviceSearch)->Ran, searchStepsBefore + 1);
        QVERIFY(main.CurrentFrame->btnNext->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    void removedPortFreesTheDeviceAndShowsTheSearch()
    {
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::DeviceSearch);
        int searches = 0;
        TestFrame(main, TStep::DeviceSearch)->Work = [&](TTestFrame* f) { f->SetNextHandler([&] { ++searches; }); };
        main.GoToStep(TStep::MeasurementList);
        // The window takes over this device; the removal notice has to free it, and the test does
        // not delete it.
        main.TheDevice = new TDevice("/dev/ttyUSB1");
        QPointer<TDevice> device = main.TheDevice;
        m_watcher->Unplug("/dev/ttyUSB1");
        QTRY_COMPARE_WITH_TIMEOUT(main.CurrentFrame, main.Frame(TStep::DeviceSearch), TestSupport::BailOutMs);
        // Waited for separately from the step, as the object may be deleted later than the step
        // changes. The guarded pointer turns null when that happens.
        QTRY_VERIFY_WITH_TIMEOUT(device.isNull(), TestSupport::BailOutMs);
        QCOMPARE(main.TheDevice, nullptr);
        QCOMPARE(LastRow(main, 1).data().toString(), QString("Порт [/dev/ttyUSB1] отключен"));
        QCOMPARE(LastRow(main, 0).data().toString(), QString("Предупреждение"));
        // With the port gone there is nothing to search, so the step is shown and its button is
        // not pressed.
        QCOMPARE(searches, 0);
        // Without a device object the notice still logs and shows the search.
        main.GoToStep(TStep::MeasurementList);
        // TheDevice is null by now, so this removal has nothing to free and must still lead to the
        // search.
        m_watcher->Unplug("/dev/ttyUSB1");
        QTRY_COMPARE_WITH_TIMEOUT(main.CurrentFrame, main.Frame(TStep::DeviceSearch), TestSupport::BailOutMs);
    }

    void closingStepEndsTheProgram()
    {
        TfrmMain& main = Fresh();
        main.GoToStep(TStep::Goodbye);
        TOrdFrame* frame = main.CurrentFrame;
        QVERIFY(qobject_cast<TGoodbyeFrame*>(frame));
        QCOMPARE(frame->btnNext->text(), QString("Завершить"));
        // The closing step sets NextStep to the end when it is shown, so its button needs no
        // handler of its own.
        QCOMPARE(main.NextStep, TStep::End);
        QCOMPARE(LastRow(main, 1).data().toString(), QString("Завершение программы."));
        QCOMPARE(frame->lbMainMessage->text(), QString("Программа для связи регистратора \"Zorvel III\" закончила работу."));
        QTest::mouseClick(frame->btnNext, Qt::LeftButton);
        QVERIFY(main.Ended());
    }

    void closingTheWindowFreesTheProcessObjects()
    {
        TfrmMain& main = Fresh();
        main.TheDevice = new TDevice("/dev/ttyUSB1");
        QPointer<TDevice> device = main.TheDevice;
        // A service and a device are both present, as in the middle of a session, when the window
        // is closed.
        main.TheService = std::make_unique<TServiceWrapper>();
        main.close();
        QVERIFY(main.Ended());
        // Closing marks the program as ended; that the device is gone is checked once the window
        // itself has been destroyed.
        m_main.reset();
        QVERIFY(device.isNull());
    }

    void linksOpenTheirAddresses()
    {
        TfrmMain& main = Fresh();
        QTest::mouseClick(main.Label2, Qt::LeftButton);
        QCOMPARE(m_opened, QStringList{Settings::HelpAddress()});
        QVERIFY(Settings::HelpAddress().startsWith("https://"));
        QVERIFY(Settings::HelpAddress().endsWith("/help"));
        // Changed while the window is open: the link must read the setting at each click and not
        // keep the address it started with.
        Settings::SetValue("HelpAddress", "https://help.example.org/help");
        QTest::mouseClick(main.Label2, Qt::LeftButton);
        QCOMPARE(m_opened.last(), QString("https://help.example.org/help"));

        // No browser: the log says where the help is (no manual page is installed beside a test).
        m_browser = false;
        QTest::mouseClick(main.Label2, Qt::LeftButton);
        QCOMPARE(LastRow(main, 1).data().toString(),
                 QString("Справку не удалось открыть в браузере. Она находится по адресу https://help.example.org/help."));
        QCOMPARE(main.Events.Rows().last().Kind, int(mkWarning));
        QCOMPARE(m_errorBoxes, QStringList());
        // Settings outlive the window, so the test's address is not left for the tests that
        // follow.
        Settings::SetValue("HelpAddress", "");
    }

    // The keyboard reaches the links, follows them with Enter and Space, and closes the about
    // box with Esc; wherever the focus is, a frame shows it, on "Далее" too, which looks the
    // same focused or not in the Fusion style.
    void keyboard()
    {
        TfrmMain& main = Fresh();
        main.show();
        // Key presses and the focus need an active window, not merely one that is on the screen.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QPushButton* next = main.CurrentFrame->btnNext;
        QCOMPARE(QApplication::focusWidget(), next);
        // Pictures of the button with the focus and of the link without it, compared with their
        // other state further down.
        const QImage nextFocused = next->grab().toImage();
        const QImage helpUnfocused = main.Label2->grab().toImage();
        TestSupport::SaveScreenshot(&main, "step00-welcome-focus-on-next");

        QList<QWidget*> reached;
        // The bound of 20 ends the walk if Tab goes round without coming to the link; the
        // comparison after the loop then fails.
        for (int i = 0; i < 20 && !reached.contains(main.Label2); ++i) {
            // The key goes to whichever widget has the focus at that moment, since each Tab moves
            // it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        QCOMPARE(QApplication::focusWidget(), main.Label2);
        // If the two pictures were the same, an owner at the keyboard could not see where the
        // focus is.
        QVERIFY(next->grab().toImage() != nextFocused);
        QVERIFY(main.Label2->grab().toImage() != helpUnfocused);
        TestSupport::SaveScreenshot(&main, "step00-welcome-focus-on-help");
        QTest::keyClick(main.Label2, Qt::Key_Return);
        QCOMPARE(m_opened, QStringList{Settings::HelpAddress()});

        QTest::keyClick(main.Label2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), main.Label4);
        QTest::keyClick(main.Label4, Qt::Key_Space);
        QList<TfrmAbout*> boxes = main.findChildren<TfrmAbout*>();
        QCOMPARE(boxes.size(), 1);
        // The box deletes itself after closing, so it is watched through a pointer that turns
        // null.
        QPointer<TfrmAbout> about = boxes.first();
        QVERIFY(QTest::qWaitForWindowActive(about));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), about.data(), TestSupport::BailOutMs);
        // An active box may have no focused child, and the key then goes to the box itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : about.data(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(about.isNull(), TestSupport::BailOutMs);
        QCOMPARE(m_errorBoxes, QStringList());
    }

    void onlyWebAndMailAddressesOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://www.example.org/help" << true;
        QTest::newRow("http") << "http://example.org" << true;
        QTest::newRow("mailto") << "mailto:support@example.org" << true;
        // Only http, https and mailto pass. Anything else could open a local file or start a
        // program from an address taken from a setting.
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("program") << "/usr/bin/xterm" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("smb") << "smb://host/share" << false;
        QTest::newRow("empty") << "" << false;
        // A web scheme alone is not enough: the address must also name a host.
        QTest::newRow("http without host") << "http:///x" << false;
    }
    void onlyWebAndMailAddressesOpen()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        // No window is made here, so the list is emptied by hand before its size is counted.
        m_opened.clear();
        QCOMPARE(OpenAddress(address), opens);
        // The handler must not even see a refused address; a false result alone would not show
        // that.
        QCOMPARE(m_opened.size(), opens ? 1 : 0);
    }

    void aboutBoxes()
    {
        TfrmMain& main = Fresh();
        QTest::mouseClick(main.Label4, Qt::LeftButton);
        // Each click opens a box of its own, and the first one must not keep the window from
        // taking the second click.
        QTest::mouseClick(main.Label4, Qt::LeftButton);
        QList<TfrmAbout*> boxes = main.findChildren<TfrmAbout*>();
        QCOMPARE(boxes.size(), 2);
        for (TfrmAbout* box : boxes) {
            QVERIFY(box->isVisible());
            QVERIFY(!box->isModal());
            QCOMPARE(box->windowTitle(), QString("О программе"));
            QCOMPARE(box->lbWebVersion->text(), QString("Версия Web-службы 1.6"));
            // Compared with the program's own constant, whose value is checked apart below; a new
            // version changes that line only.
            QCOMPARE(box->lbFileVersion->text(), "Версия программы " + ProgramVersion);
            QCOMPARE(box->btnClose->text(), QString("Закрыть"));
        }
        QCOMPARE(ProgramVersion, QString("1.0.0.0"));
        QPointer<TfrmAbout> first = boxes[0];
        QTest::mouseClick(first->Label3, Qt::LeftButton);
        QCOMPARE(m_opened, QStringList{Settings::HomeAddress()});
        QTest::mouseClick(first->btnClose, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), TestSupport::BailOutMs);
        // Closing one box leaves the other open.
        QCOMPARE(main.findChildren<TfrmAbout*>().size(), 1);
    }

    void dataFolderIsPerUser()
    {
        TfrmMain& main = Fresh();
        // The slash at the end is part of the value, so a file name can be appended to it
        // directly.
        QVERIFY(main.DataFolder.endsWith("/Zorvel3/data/"));
        QVERIFY(main.DataFolder.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }

    void realPortWatcherStartsAndStopsCleanly()
    {
        TUdevPortWatcher watcher;
        // Whether the watcher can start depends on the machine, so either result is accepted;
        // IsRunning and a second start have to agree with it.
        const bool started = watcher.Start();
        QCOMPARE(watcher.IsRunning(), started);
        QVERIFY(watcher.Start() == started);   // a second start changes nothing
        watcher.Stop();
        QVERIFY(!watcher.IsRunning());
        // Stopping twice, or after a start that failed, must do no harm.
        watcher.Stop();
    }

    void portWatcherEvents()
    {
        TUdevPortWatcher watcher;
        QSignalSpy arrived(&watcher, &TPortWatcher::Arrived);
        QSignalSpy removed(&watcher, &TPortWatcher::Removed);
        // Notice is called directly and the watcher is never started, so no real port is needed
        // and the signals come at once.
        watcher.Notice("add", "/dev/ttyUSB0");
        watcher.Notice("add", "/dev/ttyUSB0");       // told twice: one notice
        watcher.Notice("change", "/dev/ttyUSB0");
        watcher.Notice("add", "");                   // an event without a device node
        // Only a port the watcher has announced can be reported as removed.
        watcher.Notice("remove", "/dev/ttyUSB9");    // never seen
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(arrived.at(0).at(0).toString(), QString("/dev/ttyUSB0"));
        QCOMPARE(removed.count(), 0);
        watcher.Notice("remove", "/dev/ttyUSB0");
        watcher.Notice("remove", "/dev/ttyUSB0");
        QCOMPARE(removed.count(), 1);

        // Events were lost: what exists now decides.
        watcher.Notice("add", "/dev/ttyUSB1");
        watcher.Notice("add", "/dev/ttyUSB2");
        arrived.clear();
        // Known are USB1 and USB2, and USB2 and ACM0 now exist. USB1 is therefore reported as
        // removed and ACM0 as arrived, while USB2, in both lists, gives no notice.
        watcher.Resync({"/dev/ttyUSB2", "/dev/ttyACM0"});
        // The removals were not cleared as the arrivals were, so the first one still counts and
        // the new one is at index 1.
        QCOMPARE(removed.count(), 2);
        QCOMPARE(removed.at(1).at(0).toString(), QString("/dev/ttyUSB1"));
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(arrived.at(0).at(0).toString(), QString("/dev/ttyACM0"));
        // A port learned from the comparison is known like any other, so its removal is reported.
        watcher.Notice("remove", "/dev/ttyACM0");
        QCOMPARE(removed.count(), 3);
    }

    void screenshots()
    {
        TfrmMain& main = Fresh();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.LogMessage("Порт [/dev/ttyUSB0] подключен", mkInfo);
        main.LogMessage("Порт [/dev/ttyUSB0] отключен", mkWarning);
        TestSupport::SaveScreenshot(&main, "step00-welcome");
        main.GoToStep(TStep::Goodbye);
        TestSupport::SaveScreenshot(&main, "step20-goodbye");
        auto* about = new TfrmAbout(&main);
        about->show();
        // The box is a window of its own and has to be on the screen before its picture is taken.
        QVERIFY(QTest::qWaitForWindowExposed(about));
        TestSupport::SaveScreenshot(about, "about");
        about->close();
    }
};

// Makes the application object that the widgets, the clipboard and the focus checks need, then
// runs the slots.
QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
