/*
 * Runs the update of the device's firmware and FLASH image and keeps the user informed meanwhile.
 * RunStep starts a TDeviceUpdate on the work thread with the callbacks built by UpdateReport, and
 * ShowResult turns its result into an outcome. The callbacks reach the widgets through OnWindow;
 * the question about holding MENU also makes the work thread wait for the user. The recovery frame
 * shares UpdateReport and ShowError.
 */
#include "uUpdateFirmware.h"

#include "DeviceUpdate.h"
#include "Exception.h"
#include "StepBox.h"
#include "UpdateMessages.h"
#include "log/OwnerAnswer.h"
#include "uDevice.h"
#include "uMain.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {
const QString kPressNext = QStringLiteral("Нажмите кнопку \"Далее\"");
const QString kRepeat = QStringLiteral("Для повторения процедуры нажмите кнопку \"Далее\"");
const QString kFailed = QStringLiteral("Во время обновления встроенного программного обеспечения произошла ошибка. ");
}

TUpdateFirmFrame::TUpdateFirmFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    pBar = new QProgressBar(this);
    pBar->setGeometry(16, 192, 585, 19);
    pBar->setTextVisible(false);
    pBar->hide();
}

void TUpdateFirmFrame::PrepareStep()
{
    // Shown again while on screen, the step is being repeated and keeps its attempts.
    if (Main()->CurrentFrame != this)
        Attempts = 2;
    LoadCaptionImages("updateSoftCaption", "updatesoft");
    // The programmer's lines and the image blocks replace its text without resizing it.
    lbExtMessage->show();
    btnNext->setEnabled(false);
    pBar->setValue(0);
    pBar->hide();
    Main()->LogMessage("Обновление встроенного программного обеспечения....", mkInfo);
    ShowStepMessage("Производится проверка и обновление встроенного программного обеспечения регистратора \"Zorvel III\".",
                    kPressNext, mkInfo);
}

void TUpdateFirmFrame::RunStep()
{
    TfrmMain* main = Main();
    if (!IsNextStep())
        return;
    // Shared, because ShowResult still reads Error and Cut after the run. The service is passed as
    // a plain pointer, so main->TheService has to stay as it is until the work ends.
    auto update = std::make_shared<TDeviceUpdate>(main->TheDevice, main->TheService.get(), main->Events);
    update->Report = UpdateReport();
    update->KeepFolder = main->DataFolder;
    auto result = std::make_shared<TDeviceUpdate::TResult>();
    main->RunWork(
        [this, update, result] {
            const TProgrammingRun run(*this);
            *result = update->Run();
        },
        [this, update, result] { ShowResult(*update, *result); });
}

// Runs on the window's thread after the work. A lost service is only reported, without a message
// or a used attempt. After an update the messages of OnStage stay on screen, while an update that
// wasn't needed moves on at once.
void TUpdateFirmFrame::ShowResult(const TDeviceUpdate& update, TDeviceUpdate::TResult result)
{
    switch (result) {
    case TDeviceUpdate::TResult::ServiceLost:
        Report(TOutcome::ServiceFailed);
        break;
    case TDeviceUpdate::TResult::Failed:
        ShowFailure(update.Error(), update.Cut());
        break;
    case TDeviceUpdate::TResult::Updated:
        Report(TOutcome::Done);
        break;
    case TDeviceUpdate::TResult::NotNeeded:
        btnNext->setEnabled(true);
        Report(TOutcome::Done);
        PressNext();
        break;
    }
}

void TUpdateFirmFrame::ShowFailure(const QString& error, const QString& cut)
{
    // Of 2 attempts, the first failure leaves 1 and offers a repeat; the second leaves 0, reports
    // AttemptsUsedUp and asks the user to go on.
    --Attempts;
    Report(Attempts <= 0 ? TOutcome::AttemptsUsedUp : TOutcome::Failed);
    ShowError(error, Attempts <= 0 ? kPressNext : kRepeat, cut);
}

// The first match wins: a text in cut is shown as it is, then an error with "Synchronization"
// becomes the hint about MENU, and any other gets the general wording. The error's own text is
// never displayed.
void TUpdateFirmFrame::ShowError(const QString& error, const QString& second, const QString& cut)
{
    pBar->hide();
    if (!cut.isEmpty())
        ShowStepMessage(cut, second, mkError);
    else if (error.contains(QLatin1String("Synchronization")))
        ShowStepMessage("Во время обновления встроенного программного обеспечения произошла ошибка. Вы плохо удерживали "
                        "кнопку \"МЕНЮ\" на приборе.",
                        second, mkError);
    else
        ShowStepMessage(kFailed, second, mkError);
}

// Builds the callbacks for one run. The run calls them on the work thread, so whatever touches a
// widget is wrapped in OnWindow; OnMenu is not, because it may block.
TUpdateReport TUpdateFirmFrame::UpdateReport()
{
    TfrmMain* main = Main();
    TUpdateReport report;
    report.Work = &main->Work;
    const auto openReleaseBox = OnWindow<>([this] {
        // The programmer writes on while the box is up; an answer is not waited for.
        CloseReleaseBox();
        m_releaseBox = OpenStepBox(TStepBoxStyle::Information, UpdateMessages::ReleaseMenu, this);
    });
    // Closing the box in any way gives the answer, which wakes the work thread waiting in OnMenu.
    const auto askHold = OnWindow<const std::shared_ptr<TOwnerAnswer>&>([this](const std::shared_ptr<TOwnerAnswer>& answer) {
        m_holdBox = AskStepBox(TStepBoxStyle::Warning, UpdateMessages::HoldMenu, this, [answer] { answer->Give(); });
    });
    // Copied here on the window's thread, so the callback doesn't reach into main from the work
    // thread.
    TDevice* const device = main->TheDevice;
    // Runs on the work thread. A release prompt returns at once and the programming goes on; any
    // other prompt holds the run until the box is closed or the port goes away.
    report.OnMenu = [openReleaseBox, askHold, work = &main->Work, device](TUpdateReport::TMenu menu) {
        if (menu == TUpdateReport::TMenu::Release) {
            openReleaseBox();
            return;
        }
        // Owned by both the box and the waiting work. If the port's removal ends the wait, the box
        // may still be open, and closing it later must find the answer alive.
        const auto answer = std::make_shared<TOwnerAnswer>();
        askHold(answer);
        // A port removed meanwhile voids the question: the run goes on to the programmer's start,
        // which is refused on a device that went.
        answer->Wait(*work, [device] { return device && device->PortWentAway(); });
    };
    report.OnPlan = OnWindow<const QString&>([this](const QString& text) { ShowStepMessage(text, QString(), mkInfo); });
    report.OnProgress = OnWindow<int, int>([this](int done, int total) {
        // The maximum goes first, as QProgressBar ignores a value outside its range: with the
        // range at 0 to 100, the value 300 of 500 would be dropped.
        pBar->setMaximum(total);
        pBar->setValue(done);
        pBar->show();
    });
    // Replaces the lower line only; the plan and the stages set the whole message.
    report.OnStatus = OnWindow<const QString&>([this](const QString& text) { lbExtMessage->setText(text); });
    report.OnStage = OnWindow<TUpdateReport::TStage>([this](TUpdateReport::TStage stage) {
        switch (stage) {
        case TUpdateReport::TStage::FirmwareWritten:
            // The user may have released MENU without closing the box, so it is taken down once
            // the firmware stage has ended, here and after a failure.
            CloseReleaseBox();
            pBar->hide();
            ShowStepMessage("Обновление встроенного программного обеспечения регистратора \"Zorvel III\" успешно завершено.",
                            kPressNext, mkInfo);
            break;
        case TUpdateReport::TStage::FirmwareFailed:
            CloseReleaseBox();
            pBar->hide();
            ShowStepMessage(kFailed, kRepeat, mkError);
            break;
        case TUpdateReport::TStage::ImageStarted:
            ShowStepMessage("Производится проверка и обновление FLASH-памяти регистратора \"Zorvel III\".", kPressNext, mkInfo);
            break;
        case TUpdateReport::TStage::ImageWritten:
            // A range of 0 to 0 would show as a busy bar, but the bar is hidden at once, and the
            // next OnProgress sets a new maximum.
            pBar->setMaximum(0);
            pBar->hide();
            ShowStepMessage("Обновление FLASH-памяти регистратора \"Zorvel III\" успешно завершено.", kPressNext, mkInfo);
            break;
        }
    });
    return report;
}

void TUpdateFirmFrame::CloseReleaseBox()
{
    if (m_releaseBox)
        m_releaseBox->close();
}

// Closing the hold box counts as an answer, so a run that waits in OnMenu continues rather than
// staying blocked.
void TUpdateFirmFrame::CloseBoxes()
{
    CloseReleaseBox();
    if (m_holdBox)
        m_holdBox->close();
}
