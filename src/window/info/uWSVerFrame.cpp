/*
 * Tells the user that the program and the service differ in version and offers to open the
 * download address. PrepareStep shows the message with the button disabled and the busy cursor on;
 * RunStep then installs OpenDownload, enables the button and restores the cursor.
 */
#include "uWSVerFrame.h"

#include "OpenAddress.h"
#include "Settings.h"
#include "uMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TWSVerFrame::TWSVerFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    lbExtMessage->move(88, 200);
    cbLoad = new QCheckBox("Перейти к скачиванию новой версии.", this);
    cbLoad->setGeometry(88, 160, 321, 17);
    cbLoad->setChecked(true);
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setBold(true);
    cbLoad->setFont(font);
}

void TWSVerFrame::PrepareStep()
{
    // Paired with Restore in RunStep, which has to follow for the busy cursor to go.
    m_cursor.Wait();
    btnNext->setEnabled(false);
    LoadCaptionImages("updateCaption", "comp");
    Main()->LogMessage("Версия ПО не соответствует версии веб-службы", mkError);
    ShowStepMessage("Версия программы регистратора не соответствует версии веб-службы. Вам необходимо скачать "
                    "новую версию программы с сайта и установить ее. После обновления Вы сможете продолжить работу.",
                    "Нажмите кнопку \"Далее\"", mkError);
    Report(TOutcome::Done);
}

void TWSVerFrame::RunStep()
{
    SetNextHandler([this] { OpenDownload(); });
    btnNext->setEnabled(true);
    m_cursor.Restore();
}

// Goes on whether or not the box is ticked. As it replaces the usual handler, it has to call
// GoNext itself.
void TWSVerFrame::OpenDownload()
{
    if (cbLoad->isChecked())
        OpenAddress(Settings::DownloadAddress());
    Main()->GoNext();
}
