#include "uWebFrame.h"

#include "ServiceWrap.h"
#include "StepCursor.h"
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
    TStepCursor cursor;
    cursor.Wait();
    btnNext->setEnabled(false);
    // Whatever happens below, the user can press again.
    struct EnableOnExit {
        QPushButton* button;
        ~EnableOnExit() { button->setEnabled(true); }
    } enableOnExit{btnNext};

    TfrmMain* main = Main();
    TServiceWrapper::Release(main->TheService);
    main->TheService = std::make_unique<TServiceWrapper>();
    main->TheService->OnFailure = [main](TServiceWrapper*, const QString& text) { main->LogMessage(text, mkError); };
    const QString addressNote = main->TheService->AddressNote();
    if (!addressNote.isEmpty() && !m_addressNoted) {
        main->LogMessage(addressNote, mkWarning);
        m_addressNoted = true;
    }
    try {
        const QString version = main->TheService->Welcome();
        main->LogMessage("Web-служба доступна, версия " + version, mkInfo);
        ShowStepMessage("Соединение с веб-службой установлено.", "Нажмите кнопку \"Далее\"", mkInfo);
        if (main->TheService->NewsReady())
            Report(TOutcome::NewsReady);
        else if (ServiceInterfaceVersion != main->TheService->WSVersion())
            Report(TOutcome::VersionMismatch);
        else
            Report(TOutcome::Done);
        RestoreNextHandler();
    } catch (const EException& failure) {
        ++m_failureCount;
        if (m_failureCount > kFailuresBeforeGivingUp) {
            Report(TOutcome::GaveUp);
            RestoreNextHandler();
        }
        btnNext->setEnabled(true);
        cursor.Restore();
        ShowStepMessage(failure.Message() +
                            " Производится повторная проверка соединения. Компьютер должен иметь доступ в интернет.",
                        "Если соединения с сервером нет, проверьте подключение к интернету и нажмите кнопку \"Далее\".",
                        mkError);
    }
}
