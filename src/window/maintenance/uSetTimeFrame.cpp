#include "uSetTimeFrame.h"

#include "Clock.h"
#include "ClockSync.h"
#include "DeviceUpdate.h"
#include "Exception.h"
#include "ServiceWrap.h"
#include "Settings.h"
#include "uMain.h"

#include <QPushButton>

namespace {
// The pause before the first query, so that the step's message is read first.
const int kPauseMs = 2000;
}

TSetTimeFrame::TSetTimeFrame(TfrmMain* owner) : TOrdFrame(owner) {}

void TSetTimeFrame::PrepareStep()
{
    LoadCaptionImages("setTimeCaption", "time");
    btnNext->setEnabled(false);
    btnNext->hide();
    m_cursor.Wait();
    Main()->LogMessage("Синхронизация встроенных часов ...", mkInfo);
    ShowStepMessage("Сейчас будет проведена синхронизация встроенных часов регистратора с сервером точного "
                    "времени. Синхронизация проводится полностью автоматически.",
                    QString(), mkInfo);
}

void TSetTimeFrame::RunStep()
{
    TfrmMain* main = Main();
    // Also when the device fails: the engine takes the user to the device search then.
    TStepCursor::TRestoreAtExit restoreCursor(m_cursor);
    if (!IsNextStep())
        return;
    TimeSet = false;
    if (!main->TheDevice)
        throw EException("[Device Error] Устройство не найдено.");
    Clock::Sleep(kPauseMs);
    TClockSync sync(main->TheDevice, main->Work);
    sync.OnTime = [this](TSNTPClient*, const QDateTime&, const QDateTime& local) {
        ShowStepMessage("Синхронизация встроенных часов регистратора проведена. Установленные время и дата: "
                            + TClockSync::DateTimeText(local),
                        "Нажмите кнопку \"Далее\"", mkInfo);
    };
    sync.OnError = [this](TSNTPClient*, int, const QString&) { btnNext->show(); };
    TimeSet = sync.Run(Settings::TimeServers());

    btnNext->setEnabled(true);
    m_cursor.Restore();
    // Whether or not the clock was set: the update step is due when the device is older than
    // what the service offers, or an update of it was cut after its firmware.
    if (!main->TheService)
        throw EExceptionWebService("Нарушена связь с веб-службой.");
    Report(TDeviceUpdate::Due(main->TheDevice, main->TheService->FirmwareVersion(), main->TheService->ImageVersion(),
                              main->DataFolder)
               ? TOutcome::UpdateDue
               : TOutcome::UpdateNotDue);
    if (TimeSet) {
        PressNext();
        return;
    }
    ShowStepMessage("Во время синхронизации встроенных часов произошла ошибка. Синхронизация отменена.",
                    "Нажмите кнопку \"Далее\"", mkError);
    btnNext->show();
}
