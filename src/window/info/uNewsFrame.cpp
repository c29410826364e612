/*
 * Fetches the service's news on the work thread and shows it in a scrolling page. RunStep asks for
 * the news and the interface version in one piece of work, and ShowNews takes both on the window's
 * thread. The button stays disabled from PrepareStep until there is news to read; with none, the
 * step presses on by itself.
 */
#include "uNewsFrame.h"

#include "HtmlLabel.h"
#include "ServiceWrap.h"
#include "uMain.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {
const int kNewsWidth = 520;
const int kNewsTop = 16;
}

TNewsFrame::TNewsFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    lbMainMessage->hide();
    lbExtMessage->move(80, 240);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setGeometry(72, 16, 537, 217);
    Grows(ScrollBox1);
    KeepsToBottom(lbExtMessage);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area leaves the page's size alone, so the page has to be resized by hand whenever
    // the label's height changes.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->verticalScrollBar()->setTracking(true);
    ScrollBox1->verticalScrollBar()->setSingleStep(8);

    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette white = page->palette();
    white.setColor(QPalette::Window, Qt::white);
    page->setPalette(white);
    ScrollBox1->viewport()->setPalette(white);

    lbNews = new THtmlLabel(page);
    lbNews->setGeometry(1, kNewsTop, kNewsWidth, 22);
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    lbNews->setFont(font);
    lbNews->document()->setDefaultFont(font);
    QPalette text = lbNews->palette();
    text.setColor(QPalette::Text, QColor(96, 96, 96));
    lbNews->setPalette(text);
    lbNews->SetLinkColour(Qt::blue);
    // One pixel of left margin and 16 above the label: with the label at 22 high the page is 521
    // by 38.
    page->resize(1 + kNewsWidth, kNewsTop + lbNews->height());
    ScrollBox1->setWidget(page);
}

void TNewsFrame::PrepareStep()
{
    btnNext->setEnabled(false);
    LoadCaptionImages("newsCaption", "webLink");
    Main()->LogMessage("Новости....", mkInfo);
    ShowStepMessage(QString(), "Нажмите кнопку \"Далее\"", mkInfo);
}

void TNewsFrame::RunStep()
{
    TfrmMain* main = Main();
    // Also when the service fails: the engine takes the user to the service check then.
    if (!main->TheService)
        throw EExceptionWebService("Нарушена связь с веб-службой.");
    TServiceWrapper* service = main->TheService.get();
    // Shared by the two functions below: the work fills them in, and the window's function reads
    // them after it.
    auto news = std::make_shared<QString>();
    auto mismatch = std::make_shared<bool>(false);
    main->RunWork(
        [service, news, mismatch] {
            *news = service->GetNews();
            *mismatch = ServiceInterfaceVersion != service->WSVersion();
        },
        [this, news, mismatch] { ShowNews(*news, *mismatch); });
}

void TNewsFrame::ShowNews(const QString& news, bool versionMismatch)
{
    // The outcome comes before the press, which needs it to choose the next step. A version
    // mismatch is thus settled even while the user is still reading the news.
    Report(versionMismatch ? TOutcome::VersionMismatch : TOutcome::Done);
    if (news.isEmpty()) {
        PressNext();
        return;
    }
    // The label outlives one showing of the step, and without this the news would be added below
    // the earlier text.
    lbNews->ClearLines();
    lbNews->AddLine(news);
    // Follows the label's height after the new text: a label 400 high gives a page of 416.
    ScrollBox1->widget()->resize(1 + kNewsWidth, kNewsTop + lbNews->height());
    ScrollBox1->verticalScrollBar()->setValue(0);
    btnNext->setEnabled(true);
}
