/*
 * Sets the device clock from a time server and finds out whether the device is due for an update.
 * RunStep collects what it needs on the window's thread, then TClockSync and TDeviceUpdate::Due
 * run one after the other on the work thread. ShowClock reports the result, moving on by itself
 * after a success and waiting for the user after a failure.
 */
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
    // Hidden as well as disabled, as a good run needs no press. It comes back through the failed
    // callback or ShowClock.
    btnNext->hide();
    Main()->LogMessage("Синхронизация встроенных часов ...", mkInfo);
    ShowStepMessage("Сейчас будет проведена синхронизация встроенных часов регистратора с сервером точного "
                    "времени. Синхронизация проводится полностью автоматически.",
                    QString(), mkInfo);
}

void TSetTimeFrame::RunStep()
{
    TfrmMain* main = Main();
    if (!IsNextStep())
        return;
    // Cleared before anything can throw, so a run that breaks off doesn't keep the success of an
    // earlier one.
    TimeSet = false;
    if (!main->TheDevice)
        throw EException("[Device Error] Устройство не найдено.");
    // Whether or not the clock gets set, the update step is due when the device is older than what
    // the service offers, or an update of it was cut after its firmware.
    if (!main->TheService)
        throw EExceptionWebService("Нарушена связь с веб-службой.");
    TDevice* device = main->TheDevice;
    // Both versions are fetched before the work starts, so the work itself needs only these
    // strings and not the service client.
    const QString firmware = main->TheService->FirmwareVersion();
    const QString image = main->TheService->ImageVersion();
    const QString keepFolder = main->DataFolder;
    const QStringList servers = Settings::TimeServers();
    // TClockSync calls back on the work thread; OnWindow carries the call over to the window's
    // thread, where widgets may be changed.
    const auto shown = OnWindow<QString>([this](const QString& local) {
        ShowStepMessage("Синхронизация встроенных часов регистратора проведена. Установленные время и дата: " + local,
                        "Нажмите кнопку \"Далее\"", mkInfo);
    });
    // Only makes the button visible. It stays disabled until ShowClock, since further servers may
    // still be asked and the update check is yet to come.
    const auto failed = OnWindow<>([this] { btnNext->show(); });
    auto set = std::make_shared<bool>(false);
    auto due = std::make_shared<bool>(false);
    main->RunWork(
        [main, device, firmware, image, keepFolder, servers, shown, failed, set, due] {
            // Sleeps on the work thread, so the window goes on painting and answering.
            Clock::Sleep(kPauseMs);
            TClockSync sync(device, main->Work);
            sync.OnTime = [shown](TSNTPClient*, const QDateTime&, const QDateTime& local) {
                shown(TClockSync::DateTimeText(local));
            };
            sync.OnError = [failed](TSNTPClient*, int, const QString&) { failed(); };
            *set = sync.Run(servers);
            *due = TDeviceUpdate::Due(device, firmware, image, keepFolder);
        },
        [this, set, due] { ShowClock(*set, *due); });
}

// The clock and the update are judged apart. With the clock not set but an update due, UpdateDue
// is reported, the error is shown, and the user's press leads to the update step.
void TSetTimeFrame::ShowClock(bool set, bool updateDue)
{
    TimeSet = set;
    btnNext->setEnabled(true);
    Report(updateDue ? TOutcome::UpdateDue : TOutcome::UpdateNotDue);
    if (TimeSet) {
        PressNext();
        return;
    }
    ShowStepMessage("Во время синхронизации встроенных часов произошла ошибка. Синхронизация отменена.",
                    "Нажмите кнопку \"Далее\"", mkError);
    btnNext->show();
}
