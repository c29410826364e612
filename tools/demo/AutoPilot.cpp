#include "AutoPilot.h"

#include "CardTexts.h"
#include "StepTable.h"
#include "UpdateMessages.h"
#include "uMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>

namespace {
const int kTickMs = 200;

const QString kSearchStarted = QStringLiteral("Поиск регистратора....");
const QString kDeviceConnected = QStringLiteral("Связь с прибором успешно установлена.");
const QString kErrorKind = QStringLiteral("Ошибка");

void Say(const QString& text)
{
    std::printf("zorvel3-demo: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}
}

TAutoPilot::TAutoPilot(TfrmMain& main, Settings settings, std::function<void(bool)> menuButton, QObject* parent)
    : QObject(parent), m_main(main), m_settings(std::move(settings)), m_menuButton(std::move(menuButton))
{
    connect(&main, &TfrmMain::ProgramEnded, this, [this] {
        if (!m_settings.Drive || m_finished)
            return;
        m_finished = true;
        // Every delivery needs the owner's login: a run that ended after refusing it did nothing.
        if (m_loginRefused && !m_ownerAuthorized)
            emit Finished(1, "the owner's login was refused; nothing was delivered");
        else
            emit Finished(0, "the program has reached its end");
    });
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    QCoreApplication::instance()->installEventFilter(this);
    m_sinceProgress.start();
    m_timer.start(kTickMs);
}

void TAutoPilot::LogRow(const QString& kind, const QString& text)
{
    Progress();
    if (text == kSearchStarted) {
        m_searchPressed = m_deviceFound = m_searchFailed = false;
    } else if (text == kDeviceConnected) {
        m_deviceFound = true;
    } else if (text == kOwnerAuthorized) {
        m_ownerAuthorized = true;
    } else if (text == kLoginRefused || text == kLoginNotOwner) {
        m_loginRefused = true;
    } else if (kind == kErrorKind && CurrentStep() == int(TStep::DeviceSearch) && m_searchPressed && !m_deviceFound
               && !m_searchFailed) {
        m_searchFailed = true;
        m_searchFailedFor.start();
    }
}

int TAutoPilot::CurrentStep() const
{
    for (const auto& step : ProgramSteps())
        if (m_main.CurrentFrame && m_main.Frame(step.first) == m_main.CurrentFrame)
            return int(step.first);
    return -1;
}

bool TAutoPilot::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        const auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && box->text() == UpdateMessages::ReleaseMenu)
            m_menuButton(false);
    }
    return QObject::eventFilter(watched, event);
}

void TAutoPilot::Tick()
{
    if (m_finished)
        return;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        m_boxSeen = nullptr;
    } else if (box != m_boxSeen) {
        m_boxSeen = box;
        AnswerBox(*box);
    }
    if (!m_settings.Drive || m_main.Ended() || box)
        return;

    const int step = CurrentStep();
    // A long transfer over a real line may log nothing for minutes while its bars move.
    const QString shown = WorkShown();
    if (shown != m_lastWorkShown) {
        m_lastWorkShown = shown;
        Progress();
    }
    if (step != m_lastStep) {
        m_lastStep = step;
        if (step != int(TStep::DeviceSearch))
            m_searchPressed = false;
        Progress();
    }
    if (m_sinceProgress.elapsed() > m_settings.StuckAfterMs) {
        m_finished = true;
        emit Finished(1, QStringLiteral("no progress for %1 s at step %2").arg(m_settings.StuckAfterMs / 1000).arg(step));
        return;
    }
    // While a step's work runs the pilot waits, as an owner would for the step's answer: that
    // work may still empty the box the pilot would have filled.
    if (!m_main.CurrentFrame || m_main.Working() || !m_main.CurrentFrame->btnNext->isEnabled()
        || !m_main.CurrentFrame->btnNext->isVisible())
        return;
    if (step == int(TStep::DeviceSearch)) {
        // A search that found nothing is not repeated: four failed searches would lead to the
        // closing step as if the run were done. The registrator may still be plugged in.
        if (m_searchFailed) {
            if (m_searchFailedFor.elapsed() > m_settings.SearchGraceMs) {
                m_finished = true;
                emit Finished(1, "the run has ended in the device search after an error");
            }
            return;
        }
        if (m_searchPressed && !m_deviceFound)
            return;
        m_searchPressed = true;
    }
    // A press is no progress by itself: a button that leads nowhere is pressed in vain. The
    // press comes from the event queue, not from inside this tick: the step's work may open
    // message boxes, and the ticks must go on to answer them.
    FillIn(step);
    Screenshot(step);
    QMetaObject::invokeMethod(m_main.CurrentFrame->btnNext, &QAbstractButton::click, Qt::QueuedConnection);
}

QString TAutoPilot::WorkShown() const
{
    QString shown;
    if (!m_main.CurrentFrame)
        return shown;
    for (const auto* label : m_main.CurrentFrame->findChildren<QLabel*>())
        if (label->isVisible())
            shown += label->text() + '\n';
    for (const auto* bar : m_main.CurrentFrame->findChildren<QProgressBar*>())
        if (bar->isVisible())
            shown += QString::number(bar->value()) + '\n';
    return shown;
}

void TAutoPilot::AnswerBox(QMessageBox& box)
{
    Progress();
    if (box.text() == UpdateMessages::HoldMenu)
        m_menuButton(true);
    else if (box.text() == UpdateMessages::ReleaseMenu)
        m_menuButton(false);
    if (!m_settings.Drive)
        return;
    Say("message box: " + box.text());
    QAbstractButton* answer = box.button(QMessageBox::Ok);
    if (!answer)
        answer = box.defaultButton();
    if (!answer && !box.buttons().isEmpty())
        answer = box.buttons().first();
    if (answer)
        answer->click();
}

void TAutoPilot::FillIn(int step)
{
    QWidget* frame = m_main.CurrentFrame;
    if (step == int(TStep::Login)) {
        for (auto* login : frame->findChildren<QComboBox*>())
            if (login->isEditable() && login->isVisible())
                login->setEditText(m_settings.Login);
        for (auto* password : frame->findChildren<QLineEdit*>())
            if (password->echoMode() == QLineEdit::Password && password->isVisible())
                password->setText(m_settings.Password);
    } else if (step == int(TStep::Comment) || step == int(TStep::Feedback)) {
        const QString& text = step == int(TStep::Comment) ? m_settings.Comment : m_settings.Feedback;
        for (auto* memo : frame->findChildren<QPlainTextEdit*>())
            if (memo->isVisible() && !text.isEmpty())
                memo->setPlainText(text);
    }
}

void TAutoPilot::Screenshot(int step)
{
    if (m_settings.ScreenshotFolder.isEmpty() || m_stepsShot.contains(step))
        return;
    m_stepsShot.insert(step);
    QDir().mkpath(m_settings.ScreenshotFolder);
    const QString name = QStringLiteral("demo-step-%1.png").arg(step, 2, 10, QLatin1Char('0'));
    if (!m_main.grab().save(QDir(m_settings.ScreenshotFolder).filePath(name)))
        Say("cannot save the screenshot " + name);
}
