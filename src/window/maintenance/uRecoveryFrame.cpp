/*
 * Restores a device whose firmware update was interrupted, from the release kept in the data
 * folder. RunStep either explains that no release is there or installs Recover as the button's
 * handler; Recover does the flashing on the work thread. The prompts, the progress bar and the
 * error wording come from the base update frame through UpdateReport and ShowError.
 */
#include "uRecoveryFrame.h"

#include "Exception.h"
#include "UpdateRecovery.h"
#include "uDevice.h"
#include "uMain.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {
const QString kInterrupted = QStringLiteral(
    "Обновление встроенного программного обеспечения регистратора \"Zorvel III\" было прервано, и прибор не "
    "отвечает. ");
}

TRecoveryFrame::TRecoveryFrame(TfrmMain* owner) : TUpdateFirmFrame(owner) {}

// Replaces the base's version without calling it, so the attempts counted by the update step are
// not touched here.
void TRecoveryFrame::PrepareStep()
{
    LoadCaptionImages("updateSoftCaption", "updatesoft");
    lbExtMessage->show();
    pBar->setValue(0);
    pBar->hide();
    Main()->LogMessage("Обновление встроенного программного обеспечения было прервано.", mkWarning);
}

void TRecoveryFrame::RunStep()
{
    TUpdateRecovery recovery(Main()->DataFolder);
    // Without a release the usual handler stays in place; Recover is installed only when there is
    // something to flash.
    if (!recovery.HasRelease()) {
        // Without the release nothing here can help; the search runs again on the next press.
        Report(TOutcome::NoRelease);
        ShowStepMessage(kInterrupted + "Файл обновления на этом компьютере не сохранен.",
                        "Получите файл обновления командой \"zorvel3-tool service firmware --out ФАЙЛ\" и "
                        "восстановите прибор командой \"zorvel3-tool device recover ФАЙЛ\" или обратитесь в "
                        "службу поддержки производителя.",
                        mkError);
        return;
    }
    ShowStepMessage(kInterrupted + "Прибор можно восстановить.",
                    "Нажмите кнопку \"МЕНЮ\" на приборе и, удерживая ее, отключите прибор от USB-порта и подключите "
                    "снова, затем нажмите кнопку \"Далее\". Не отключайте прибор, пока программа не сообщит об "
                    "окончании восстановления.",
                    mkWarning);
    SetNextHandler([this] { Recover(); });
}

// One press makes one attempt with a new TUpdateRecovery. After a failure this handler remains
// installed, so the next press simply tries again, with no limit on the number of tries.
void TRecoveryFrame::Recover()
{
    TfrmMain* main = Main();
    if (!main->TheDevice)
        throw EException("Регистратор не подключен.");
    btnNext->setEnabled(false);
    // Shared by both functions, because the error text is read from it after the run has ended.
    auto recovery = std::make_shared<TUpdateRecovery>(main->DataFolder);
    auto recovered = std::make_shared<bool>(false);
    // The captures are evaluated here, on the window's thread: UpdateReport builds its callbacks
    // before the work starts, and the device pointer is the one checked above.
    main->RunWork(
        [this, recovery, recovered, device = main->TheDevice, report = UpdateReport(), log = &main->Events] {
            const TProgrammingRun run(*this);
            *recovered = recovery->Run(device, report, *log);
        },
        [this, recovery, recovered] {
            if (!*recovered) {
                // ShowError turns the text into a message for the user; an error that contains
                // "Synchronization" becomes the hint about holding the MENU button.
                ShowError(recovery->Error(), "Для повторения процедуры нажмите кнопку \"Далее\"");
                return;
            }
            ShowStepMessage("Встроенное программное обеспечение регистратора \"Zorvel III\" восстановлено.",
                            "Нажмите кнопку \"Далее\"", mkInfo);
            // Only a success reports an outcome and gives the button back its usual handler.
            Report(TOutcome::Done);
            RestoreNextHandler();
        });
}
