#include "uUpdateFirmware.h"

#include "Dispatch.h"
#include "KeptRelease.h"
#include "ProgrammerText.h"
#include "ServiceWrap.h"
#include "StepBox.h"
#include "UpdateMessages.h"
#include "uDevice.h"
#include "uINIImage.h"
#include "uMain.h"
#include "StepWait.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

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
    if (main->NextStep != 17)
        return;
    TVersion offered;
    try {
        if (!main->TheService)
            throw EExceptionWebService("Нарушена связь с веб-службой.");
        offered = main->TheService->GetLastFirmwareVersion();
    } catch (const EExceptionWebService&) {
        main->NextStep = 3;
        return;
    }
    // Read once: a port removal sets main->TheDevice to none while the device it named lives on,
    // marked gone, for as long as the update holds it.
    TDevice* const device = main->TheDevice;
    if (!device)
        throw EException("Регистратор не подключен.");
    const QPointer<TDevice> present(device);
    bool needed = false;
    bool applying = false;
    try {
        // The update waits for the service, between image blocks, in the MENU boxes and for the
        // programmer's output, and a port removal may be handled there: held, the device is only
        // marked gone, its next exchange fails, and it goes when the update has unwound.
        const TDevice::TOperation holding(device);
        TKeptRelease kept(main->DataFolder);
        TIniImager imager(device);
        imager.SetServerVersions(offered.FirmwareVersion, offered.ImageVersion);
        needed = imager.NeedsUpdate();
        if (needed) {
            const QString release = main->TheService->GetLastFirmware();
            InstallHandlers(imager);
            imager.KeepRelease(&kept, device->SerialNumber().remove(QChar('\0')));
            const TDevice::TIdle idle(device, StepWait::Events);
            applying = true;
            imager.Apply(release);
        }
    } catch (const EException& e) {
        // A device that went away sends the wizard back to the search, whatever failed first.
        if (!present) {
            ShowError(e.Message(), kPressNext);
            throw;
        }
        if (dynamic_cast<const EExceptionWebService*>(&e)) {
            main->NextStep = 3;
            return;
        }
        if (!applying)
            throw;
        ShowFailure(e.Message());
        return;
    }
    if (!needed) {
        main->LogMessage(UpdateMessages::NotNeeded, mkInfo);
        btnNext->setEnabled(true);
        main->NextStep = 18;
        PressNext();
    }
}

void TUpdateFirmFrame::ShowFailure(const QString& error)
{
    TfrmMain* main = Main();
    --Attempts;
    main->NextStep = Attempts <= 0 ? 18 : 17;
    ShowError(error, Attempts <= 0 ? kPressNext : kRepeat);
}

void TUpdateFirmFrame::ShowError(const QString& error, const QString& second)
{
    pBar->hide();
    if (error.contains(QLatin1String("Synchronization")))
        ShowStepMessage("Во время обновления встроенного программного обеспечения произошла ошибка. Вы плохо удерживали "
                        "кнопку \"МЕНЮ\" на приборе.",
                        second, mkError);
    else
        ShowStepMessage(kFailed, second, mkError);
    Main()->LogMessage(ProgrammerText(error), mkError);
}

void TUpdateFirmFrame::InstallHandlers(TIniImager& imager)
{
    TfrmMain* main = Main();
    imager.OnStart = [main](TIniImager*) { main->LogMessage(UpdateMessages::Started, mkInfo); };
    imager.OnFirmwareStart = [this](TIniImager*) {
        pBar->setMaximum(90);
        pBar->setValue(0);
        pBar->show();
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        ShowStepBox(TStepBoxStyle::Warning, UpdateMessages::HoldMenu);
        QApplication::restoreOverrideCursor();
    };
    imager.OnProgramming = [this](TIniImager*) { QCoreApplication::postEvent(this, new QEvent(ReleaseMenuEvent)); };
    imager.OnProgrammerLine = [this, main](TIniImager*, const QString& text, int kind) {
        const QString shown = ProgrammerText(text);
        lbExtMessage->setText(shown);
        main->LogMessage(shown, kind);
        pBar->setValue(qMin(pBar->value() + 1, pBar->maximum()));
    };
    imager.OnFirmwareDone = [this, main](TIniImager*, int result) {
        pBar->hide();
        if (result == 0) {
            ShowStepMessage("Обновление встроенного программного обеспечения регистратора \"Zorvel III\" успешно завершено.",
                            kPressNext, mkInfo);
            main->LogMessage(UpdateMessages::FirmwareWritten, mkInfo);
        } else {
            ShowStepMessage(kFailed, kRepeat, mkError);
            main->LogMessage(UpdateMessages::FirmwareFailed, mkError);
        }
    };
    imager.OnImageStart = [this, main](TIniImager*, int count) {
        pBar->setMaximum(count);
        pBar->setValue(0);
        pBar->show();
        ShowStepMessage("Производится проверка и обновление FLASH-памяти регистратора \"Zorvel III\".", kPressNext, mkInfo);
        main->LogMessage(UpdateMessages::ImageStarted, mkInfo);
    };
    imager.OnImageBlock = [this, main](TIniImager*, int index, int size, quint32 address) {
        pBar->setValue(index);
        const QString text = UpdateMessages::ImageBlock(address, size);
        lbExtMessage->setText(text);
        main->LogMessage(text, mkInfo);
        lbExtMessage->repaint();
    };
    imager.OnImageDone = [this, main](TIniImager*) {
        pBar->setMaximum(0);
        pBar->setValue(0);
        pBar->hide();
        main->LogMessage(UpdateMessages::ImageDone, mkInfo);
        ShowStepMessage("Обновление FLASH-памяти регистратора \"Zorvel III\" успешно завершено.", kPressNext, mkInfo);
        StepWait::Events();
    };
    imager.OnCommand = [main](TIniImager*, const QString& name, const QString& value) {
        main->LogMessage(UpdateMessages::Command(name, value), mkInfo);
    };
    imager.OnSkipped = [main](TIniImager*, const QString& text) { main->LogMessage(text, mkWarning); };
    imager.OnCommandsDone = [main](TIniImager*) { main->LogMessage(UpdateMessages::CommandsDone, mkInfo); };
    imager.OnDone = [main](TIniImager*) {
        main->LogMessage(UpdateMessages::Done, mkInfo);
        main->NextStep = 18;
    };
}

void TUpdateFirmFrame::customEvent(QEvent* event)
{
    if (event->type() != ReleaseMenuEvent)
        return TOrdFrame::customEvent(event);
    Dispatch([] {
        ShowStepBox(TStepBoxStyle::Information, UpdateMessages::ReleaseMenu);
    });
}
