/*
 * Takes a message from the user and sends it to the web service, together with the event log when
 * FeedbackText yields one. PrepareStep installs btnNextClick as the handler of the next button;
 * that reads the memo and the log on the window's thread and passes both to the work thread, and
 * ShowSent gets the result back. Once a message is sent, refused by the service or found empty,
 * the memo and the log note are hidden and the usual handler is restored, so the following press
 * leaves the step.
 */
#include "uFeedbackFrame.h"

#include "FeedbackText.h"
#include "LinkLabel.h"
#include "ServiceWrap.h"
#include "uMain.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

TFeedbackFrame::TFeedbackFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    btnNext->move(520, btnNext->y());
    memo = new QPlainTextEdit(this);
    memo->setGeometry(27, 96, 558, 129);
    // A box of its own on the white step, so that the owner sees where to write.
    memo->setFrameShape(QFrame::StyledPanel);
    QPalette white = memo->palette();
    white.setColor(QPalette::Base, Qt::white);
    memo->setPalette(white);
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    memo->setFont(font);

    lbLogNote = new QLabel("С сообщением будет отправлен журнал событий этого запуска программы: в нём есть ошибки.",
                           this);
    lbLogNote->move(27, 232);
    lbLogNote->adjustSize();
    lnkShowLog = new TLinkLabel("Посмотреть журнал", this, false);
    lnkShowLog->move(27, 252);
    connect(lnkShowLog, &TLinkLabel::clicked, this, [this] { ShowLog(); });
    // A row that comes while the owner writes (an error of a failed attempt to send) may be
    // the first error: the note follows the log.
    connect(&owner->Events, &QAbstractItemModel::rowsInserted, this, [this] {
        // isVisibleTo asks whether the memo itself has been hidden, not whether the frame is on
        // screen now. After the sending the memo is hidden, so a late row can't bring the note
        // back.
        if (memo->isVisibleTo(this))
            ShowLogNote();
    });
    HideLogNote();
}

// Judges the log afresh at each call, so the note turns up with the first error even if the step
// was opened on a clean log.
void TFeedbackFrame::ShowLogNote()
{
    const bool sent = FeedbackText(Main()->Events).HasError;
    lbLogNote->setVisible(sent);
    lnkShowLog->setVisible(sent);
}

void TFeedbackFrame::HideLogNote()
{
    lbLogNote->hide();
    lnkShowLog->hide();
}

// The text is a snapshot: rows logged after the window opens don't appear in it. The returned view
// deletes itself when closed, so a caller must not keep the pointer beyond that.
QPlainTextEdit* TFeedbackFrame::ShowLog()
{
    auto* view = new QPlainTextEdit(window());
    // The view has a parent, and without this flag it would be drawn inside the main window
    // instead of as a window of its own.
    view->setWindowFlag(Qt::Dialog);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName("feedbackLog");
    view->setWindowTitle("Журнал событий, отправляемый с сообщением");
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Only this copy gets plain LF line ends; the text that btnNextClick sends keeps what ToSend
    // gave.
    view->setPlainText(FeedbackText(Main()->Events).ToSend().replace("\r\n", "\n"));
    view->resize(640, 360);
    view->show();
    return view;
}

void TFeedbackFrame::PrepareStep()
{
    LoadCaptionImages("feedbackCaption", "feedback");
    lbExtMessage->hide();
    memo->show();
    ShowLogNote();
    btnNext->setEnabled(true);
    ShowStepMessage("Пожалуйста, напишите нам свои замечания, пожелания, сообщите о замеченных ошибках при работе с "
                    "программой или с прибором. Ваше мнение важно для нас!",
                    QString(), mkInfo);
    Main()->LogMessage("Обратная связь разработчикам....", mkInfo);
    SetNextHandler([this] { btnNextClick(); });
    // The outcome is reported before anything is sent. Neither btnNextClick nor ShowSent reports
    // another, so a failed sending still leads on the same way.
    Report(TOutcome::Done);
}

// Nothing is sent only when both parts are empty. A memo of blanks and line breaks with an empty
// log stops here; the same memo with an error in the log is still sent, for the sake of the log.
void TFeedbackFrame::btnNextClick()
{
    TfrmMain* main = Main();
    const QString logText = FeedbackText(main->Events).ToSend();
    if (memo->toPlainText().trimmed().isEmpty() && logText.isEmpty()) {
        // Nothing written and no error to tell of: nothing is sent, and nothing is reported as sent.
        lbExtMessage->show();
        memo->hide();
        HideLogNote();
        RestoreNextHandler();
        main->LogMessage("Сообщение не написано и не отправлено.", mkInfo);
        ShowStepMessage("Сообщение не отправлено: его текст пуст.", "Нажмите кнопку \"Далее\"", mkInfo);
        PressNext();
        return;
    }
    // Line ends as the service has always received them from the program: CR LF.
    const QString reportText = memo->toPlainText().replace('\n', "\r\n");
    if (!main->TheService)
        throw EExceptionWebService("Нарушена связь с веб-службой.");
    // The work holds a plain pointer, so main->TheService must not be reset or replaced while the
    // upload runs.
    TServiceWrapper* service = main->TheService.get();
    // Starts as a failure, since ShowSent takes any negative number as one.
    auto result = std::make_shared<int>(-1);
    main->RunWork([service, logText, reportText, result] { *result = service->UploadFeedback(logText, reportText); },
                  [this, result] { ShowSent(*result); });
}

// Zero and above count as sent. A failure stays on screen until the user presses the button, while
// a success moves on by itself. The memo is hidden in both cases, so this showing of the step
// offers no second try.
void TFeedbackFrame::ShowSent(int result)
{
    TfrmMain* main = Main();
    lbExtMessage->show();
    memo->hide();
    HideLogNote();
    RestoreNextHandler();
    if (result < 0) {
        main->LogMessage("Ошибка при отправке сообщения.", mkWarning);
        ShowStepMessage("К сожалению, Ваше сообщение отправить не удалось.", "Нажмите кнопку \"Далее\"", mkInfo);
        return;
    }
    ShowStepMessage("Ваше сообщение успешно отправлено.", "Нажмите кнопку \"Далее\"", mkInfo);
    main->LogMessage("Сообщение отправлено.", mkInfo);
    PressNext();
}
