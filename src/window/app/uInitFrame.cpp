/*
 * Shows the welcome page and reports Done at once.
 */
#include "uInitFrame.h"

#include "uMain.h"

void TInitFrame::RunStep()
{
    LoadCaptionImages("welcomeCaption", "comp");
    // Comes before the first message, which would otherwise be cleared too.
    Main()->ClearLog();
    Main()->LogMessage("Старт программы....", mkInfo);
    ShowStepMessage("Программа для связи регистратора \"Zorvel III\" с компьютером. Вам предстоит сделать "
                    "несколько шагов для передачи данных на сервер.",
                    "Для продолжения нажмите кнопку \"Далее\"", mkInfo);
    Report(TOutcome::Done);
}
