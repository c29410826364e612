/*
 * Shows the closing page and reports Done at once, as there is no work to wait for.
 */
#include "uGoodbyeFrame.h"

#include "uMain.h"

#include <QPushButton>

TGoodbyeFrame::TGoodbyeFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    // Only the label changes; the click handler stays the base class's GoNext.
    btnNext->setText("Завершить");
}

void TGoodbyeFrame::RunStep()
{
    LoadCaptionImages("goodbyeCaption", "comp");
    btnNext->setEnabled(true);
    Main()->LogMessage("Завершение программы.", mkInfo);
    ShowStepMessage("Программа для связи регистратора \"Zorvel III\" закончила работу.",
                    "Для завершения работы программы нажмите кнопку \"Завершить\"", mkInfo);
    Report(TOutcome::Done);
}
