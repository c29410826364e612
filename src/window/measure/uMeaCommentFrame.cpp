#include "uMeaCommentFrame.h"

#include "Exception.h"
#include "StepText.h"
#include "uDevice.h"
#include "uMain.h"
#include "uMeaStates.h"
#include "uMeasure.h"

#include <QCheckBox>
#include <QPlainTextEdit>

namespace {
const int kPromptWidth = 569;

TMeaList* Measurements(TfrmMain* main)
{
    if (!main->TheDevice)
        throw EException("Устройство не найдено.");
    return main->TheDevice->Measurements();
}
}

TMeaCommentFrame::TMeaCommentFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    // The prompt runs over the memo's width, so that a long card name and date stay on one line.
    lbExtMessage->move(24, 88);
    memo = new QPlainTextEdit(this);
    memo->setGeometry(24, 112, 569, 129);
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    memo->setFont(font);
    QPalette colours = memo->palette();
    colours.setColor(QPalette::Base, Qt::white);
    memo->setPalette(colours);
    // Tab goes on to the next field, as everywhere else; a tab character in a comment only
    // reaches the service as noise.
    memo->setTabChangesFocus(true);
    cbComment = new QCheckBox("Пропустить все комментарии", this);
    cbComment->setGeometry(24, 254, 177, 17);
    // As wide as its caption needs in the fonts at hand.
    cbComment->resize(qMax(177, cbComment->sizeHint().width()), 17);
    Grows(memo);
    KeepsToBottom(cbComment);
}

void TMeaCommentFrame::PrepareStep()
{
    LoadCaptionImages("meaCommentCaption", "monitor");
    Main()->LogMessage("Создание комментариев к измерениям....", mkInfo);
    ShowStepMessage("В комментарии опишите свое самочувствие до измерения. Эта информация требуется для более "
                    "точной интерпретации результатов.",
                    "Напишите комментарий и нажмите кнопку \"Далее\"", mkInfo);
    Report(TOutcome::Done);
    m_current = 0;
}

void TMeaCommentFrame::RunStep()
{
    m_total = Measurements(Main())->Count();
    if (m_total == 0) {
        PressNext();
        return;
    }
    SetNextHandler([this] { NextComment(); });
    memo->clear();
    ShowPrompt();
}

void TMeaCommentFrame::ShowPrompt()
{
    const TMeasure* m = Measurements(Main())->Items(m_current);
    SetExtText(lbExtMessage, QString("%1 из %2, комментарий к измерению \"%3\" от %4")
                                 .arg(m_current + 1)
                                 .arg(m_total)
                                 .arg(m->CardName, MeasureText(*m)),
               kPromptWidth);
    // Each comment is typed straight away, also after "Далее" was clicked with the mouse.
    memo->setFocus();
}

void TMeaCommentFrame::NextComment()
{
    // What was typed for this measurement is kept also when the rest are skipped.
    KeepComment();
    if (cbComment->isChecked()) {
        Finish("Комментирование измерений отменено.");
        return;
    }
    ++m_current;
    if (m_current < m_total)
        ShowPrompt();
    else
        Finish("Комментирование измерений завершено.");
}

void TMeaCommentFrame::KeepComment()
{
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return;
    Main()->LogMessage(lbExtMessage->text(), mkInfo);
    Measurements(Main())->Items(m_current)->Comment = text;
    memo->clear();
}

void TMeaCommentFrame::Finish(const QString& logText)
{
    Main()->LogMessage(logText, mkInfo);
    RestoreNextHandler();
    PressNext();
}
