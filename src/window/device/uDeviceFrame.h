#pragma once
// Wizard step 1: finds the first attached registrator and opens it as the program's device.
#include "RunLock.h"
#include "uFrame.h"

#include <optional>

class TDevice;

class TDeviceFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TDeviceFrame(TfrmMain* owner);

    // Prepares the step; the search runs when btnNext is pressed.
    void RunStep() override;
    // btnNext's handler while the step waits for the user: one search. The ports are listed
    // here; the one found is opened and asked on the work thread.
    void SearchDevice();
    void DeviceConnected();
    void DeviceDisconnected(TDevice* device);

    // Failed searches since the frame was made; never reset.
    int SearchFailures = 0;

private:
    // What the work made of the port found.
    struct TFound {
        bool Open = false;
        bool NeedsRecovery = false;
        TRunLock::TResult Lock = TRunLock::TResult::Failed;
        // Why the search failed, when it did.
        std::optional<QString> Failure;
    };
    // After the work, on the window's thread: the device found, or why not.
    void ShowFound(const TFound& found);
    // Whether the window may work with the registrator after taking its lock with result: not
    // when another run works with it; the device is then let go and the step says who holds it.
    bool RunLockAllows(TRunLock::TResult result);
    void CountFailure();
    // The search ends without a device: logged, shown and counted.
    void NotFound();
    void ShowNotFound(const QString& prefix);
    // What the step says while it waits for a search.
    void ShowSearchPrompt();

    // The registrator was pulled out since the last search: the step tells the owner so, the
    // system's words for the failure being in the log.
    bool m_unplugged = false;

    QString m_port;
    QString m_product;
    bool m_accessHintLogged = false;
    // The bridges' ports of the last search that this user may not open.
    QStringList m_accessDenied;
};
