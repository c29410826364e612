#pragma once
// The emulator's USB cable: while plugged in, the emulator's pseudo-terminal is the one
// registrator port the program's port discovery sees; plugging and pulling are told to the
// main window as the system's port notices would be.
#include "BridgePorts.h"
#include "PortWatcher.h"
#include "RegistratorSim.h"

#include <QTimer>

class TfrmMain;

class TEmulatorCable : public TPortWatcher {
    Q_OBJECT
public:
    explicit TEmulatorCable(RegSim::RegistratorSim& sim, QObject* parent = nullptr);

    // Makes the program's port discovery look at this cable only (process-wide).
    void InstallAsBridgePorts();

    // The port while plugged in; empty while pulled.
    QString Port() const { return m_port; }
    // Starts the emulator on a new pseudo-terminal; after a pull the program is told of the
    // arrival. False (with the reason) when no pseudo-terminal could be had.
    bool PlugIn(QString* error);
    // The emulator hangs up at once, as when the cable is pulled, and the program is told.
    void Pull();

    // Pulls the cable once when the measurement download of the wizard is well under way and
    // plugs it in again after plugInAfterMs.
    void PullDuringDownload(const TfrmMain& main, int plugInAfterMs);

private:
    RegSim::RegistratorSim& m_sim;
    QString m_port;
    bool m_everPlugged = false;
    QTimer m_downloadWatch;
};
