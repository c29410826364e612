/*
 * Checks the connection to the web service and picks the next step from the answers. RunStep only
 * shows the message and installs CheckService; each press then builds a new client and questions
 * it on the work thread, and ShowCheck evaluates the findings on the window's thread. The client
 * stays in main->TheService for the steps that follow.
 */
#include "uWebFrame.h"

#include "ServiceWrap.h"
#include "uMain.h"

#include <QPushButton>

namespace {
const int kFailuresBeforeGivingUp = 3;
}

TWebFrame::TWebFrame(TfrmMain* owner) : TOrdFrame(owner) {}

void TWebFrame::RunStep()
{
    LoadCaptionImages("webLinkCaption", "webLink");
    Main()->LogMessage("Соединение с веб-службой....", mkInfo);
    ShowStepMessage("Производится проверка соединения с веб-службой. Компьютер должен иметь доступ в интернет.",
                    "Проверьте подключение к интернету и нажмите кнопку \"Далее\"", mkInfo);
    SetNextHandler([this] { CheckService(); });
}

void TWebFrame::CheckService()
{
    btnNext->setEnabled(false);
    TfrmMain* main = Main();
    // Destroys the old client before the new one is built; the assignment alone would build the
    // new one first and have both alive for a moment.
    main->TheService.reset();
    main->TheService = std::make_unique<TServiceWrapper>();
    main->TheService->OnFailure = [main](TServiceWrapper*, const QString& text) { main->LogMessage(text, mkError); };
    const QString addressNote = main->TheService->AddressNote();
    if (!addressNote.isEmpty() && !m_addressNoted) {
        main->LogMessage(addressNote, mkWarning);
        m_addressNoted = true;
    }
    TServiceWrapper* service = main->TheService.get();
    auto check = std::make_shared<TCheck>();
    main->RunWork(
        [service, check] {
            // A failure is carried over as text, so that ShowCheck can count it and let the user
            // try again. Exceptions of types other than EException are not caught here.
            try {
                check->Version = service->Welcome();
                check->NewsReady = service->NewsReady();
                check->InterfaceVersion = service->WSVersion();
            } catch (const EException& failure) {
                check->Failure = failure.Message();
            }
        },
        [this, check] { ShowCheck(*check); });
}

void TWebFrame::ShowCheck(const TCheck& check)
{
    if (check.Failure) {
        // Failures 1 to 3 leave CheckService installed, so a press repeats the check. The fourth
        // makes 4 > 3: GaveUp is reported and the usual handler leads on.
        ++m_failureCount;
        if (m_failureCount > kFailuresBeforeGivingUp) {
            Report(TOutcome::GaveUp);
            RestoreNextHandler();
        }
        ShowStepMessage(*check.Failure +
                            " Производится повторная проверка соединения. Компьютер должен иметь доступ в интернет.",
                        "Если соединения с сервером нет, проверьте подключение к интернету и нажмите кнопку \"Далее\".",
                        mkError);
        return;
    }
    Main()->LogMessage("Web-служба доступна, версия " + check.Version, mkInfo);
    ShowStepMessage("Соединение с веб-службой установлено.", "Нажмите кнопку \"Далее\"", mkInfo);
    // News goes before a version mismatch. Nothing is lost by that, as the news step compares the
    // versions again.
    if (check.NewsReady)
        Report(TOutcome::NewsReady);
    else if (ServiceInterfaceVersion != check.InterfaceVersion)
        Report(TOutcome::VersionMismatch);
    else
        Report(TOutcome::Done);
    RestoreNextHandler();
}
