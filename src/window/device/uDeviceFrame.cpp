#include "uDeviceFrame.h"

#include "Dispatch.h"
#include "Exception.h"
#include "UpdateRecovery.h"
#include "uDevice.h"
#include "uMain.h"
#include "uPortDiscovery.h"

#include <QPushButton>

namespace {
const QString kNotFoundMain = QStringLiteral(
    "Регистратор не найден. Проверьте качество соединения прибора с компьютером. Если регистратор еще не "
    "подключен, подключите его к USB-порту. ");
const QString kUnplugged =
    QStringLiteral("Регистратор отключён. Подключите его снова — программа продолжит с поиска прибора.");
const QString kConnectAndPress =
    QStringLiteral("Убедитесь, что прибор подключен к USB-порту компьютера и нажмите кнопку \"Далее\".");
// After this many failed searches the button leaves the search.
const int kFailuresBeforeGivingUp = 3;
}

TDeviceFrame::TDeviceFrame(TfrmMain* owner) : TOrdFrame(owner)
{
    // The notice may come before the failing step has brought the search up or after: the
    // step shows it either way until the next search.
    connect(owner, &TfrmMain::RegistratorRemoved, this, [this] {
        m_unplugged = true;
        if (Main()->CurrentFrame == this && WaitsInStep())
            ShowSearchPrompt();
    });
}

void TDeviceFrame::RunStep()
{
    LoadCaptionImages("devLinkCaption", "devLink");
    Main()->LogMessage("Поиск регистратора....", mkInfo);
    ShowSearchPrompt();
    SetNextHandler([this] { SearchDevice(); });
}

void TDeviceFrame::ShowSearchPrompt()
{
    if (m_unplugged)
        ShowStepMessage(kUnplugged, kConnectAndPress, mkWarning);
    else
        ShowStepMessage("Производится поиск подключенного регистратора. Если регистратор еще не подключен, подключите "
                        "его к USB-порту компьютера. В случае, если будет подключено несколько приборов одновременно, "
                        "активным будет первый обнаруженный прибор.",
                        kConnectAndPress, mkInfo);
}

void TDeviceFrame::SearchDevice()
{
    TfrmMain* main = Main();
    btnNext->setEnabled(false);
    m_unplugged = false;
    // A search with a device at hand replaces a link that stopped working or came anew.
    if (main->TheDevice)
        TDevice::Release(main->TheDevice, TDevice::TRelease::Lost);
    main->RunLock.Release();
    m_port.clear();
    m_product.clear();

    m_accessDenied.clear();
    const bool found = FindDevice(m_port, m_product, &m_accessDenied);
    if (!m_accessDenied.isEmpty() && !m_accessHintLogged) {
        main->LogMessage(AccessHint(m_accessDenied), mkWarning);
        m_accessHintLogged = true;
    }
    if (!found) {
        NotFound();
        return;
    }

    main->LogMessage("Найдено устройство " + m_product + ", порт [" + m_port + "]", mkInfo);
    main->TheDevice = new TDevice(m_port);
    TDevice* device = main->TheDevice;
    // The link is made on the work thread; the step hears of it on its own.
    device->OnConnected = [connected = OnWindow<>([this] { DeviceConnected(); })](TDevice*) { connected(); };
    device->OnDisconnected = [this](TDevice* d) { DeviceDisconnected(d); };
    device->OnTrace = [main](QObject* sender, bool isError, const QString& text) { main->DeviceLog(sender, isError, text); };
    device->RaiseErrors = true;
    device->TraceEnabled = false;
    auto opened = std::make_shared<TFound>();
    main->RunWork(
        [device, lock = &main->RunLock, folder = main->DataFolder, opened] {
            try {
                device->Open();
                // A port that opened but is no bridge of ours leaves the device closed: that is no find.
                if (!device->IsOpen())
                    return;
                opened->Open = true;
                // A firmware update cut short leaves a bridge whose firmware does not answer.
                TUpdateRecovery recovery(folder);
                opened->NeedsRecovery = recovery.Needed(*device);
                opened->Lock = opened->NeedsRecovery ? lock->Take(folder, recovery.Serial()) : lock->Take(folder, *device);
            } catch (const EException& e) {
                opened->Failure = e.Message();
            }
        },
        [this, opened] { ShowFound(*opened); });
}

void TDeviceFrame::ShowFound(const TFound& found)
{
    TfrmMain* main = Main();
    if (found.Failure) {
        CountFailure();
        main->LogMessage(*found.Failure, mkError);
        ShowNotFound(*found.Failure);
        btnNext->setEnabled(true);
        ShowErrorBox(*found.Failure);
        return;
    }
    if (!found.Open) {
        NotFound();
        return;
    }
    if (found.NeedsRecovery) {
        if (RunLockAllows(found.Lock)) {
            Report(TOutcome::NeedsRecovery);
            PressNext();
        }
        return;
    }
    if (!RunLockAllows(found.Lock))
        return;
    ShowStepMessage("Регистратор успешно найден.", "Нажмите кнопку \"Далее\"", mkInfo);
}

bool TDeviceFrame::RunLockAllows(TRunLock::TResult result)
{
    TfrmMain* main = Main();
    // A lock that cannot be had (no data folder to make it in, a device that does not tell its
    // serial number) is a warning: nothing can be kept there either, and the run goes on as it
    // would have.
    if (result == TRunLock::TResult::Failed)
        main->LogMessage(main->RunLock.Text(), mkWarning);
    if (result != TRunLock::TResult::Busy)
        return true;
    main->LogMessage(main->RunLock.Text(), mkError);
    TDevice::Release(main->TheDevice);
    ShowStepMessage(main->RunLock.Text(),
                    "Дождитесь окончания работы другого запуска программы с этим регистратором или завершите его, "
                    "затем нажмите кнопку \"Далее\".",
                    mkError);
    SetNextHandler([this] { SearchDevice(); });
    btnNext->setEnabled(true);
    return false;
}

void TDeviceFrame::NotFound()
{
    Main()->LogMessage("Поиск завершен, устройств не найдено.", mkError);
    ShowNotFound(QString());
    btnNext->setEnabled(true);
    CountFailure();
}

void TDeviceFrame::ShowNotFound(const QString& prefix)
{
    ShowStepMessage(prefix + kNotFoundMain, SearchAdvice(m_accessDenied), mkError);
}

void TDeviceFrame::CountFailure()
{
    ++SearchFailures;
    if (SearchFailures > kFailuresBeforeGivingUp) {
        Report(TOutcome::GaveUp);
        RestoreNextHandler();
    } else {
        Report(TOutcome::NotFound);
    }
}

void TDeviceFrame::DeviceConnected()
{
    Main()->LogMessage("Связь с прибором успешно установлена.", mkInfo);
    Report(TOutcome::Done);
    RestoreNextHandler();
    btnNext->setEnabled(true);
}

void TDeviceFrame::DeviceDisconnected(TDevice* device)
{
    // The program's own closing of the port (for the programmer, at the end of a run) is no
    // alarm.
    if (device->Lost())
        Main()->LogMessage("Связь с прибором разорвана.", mkWarning);
}
