#include "EmulatorCable.h"

#include "SerialPort.h"
#include "uMain.h"


namespace {
// Bytes of samples the emulator sends in the download before the cable goes: well inside the
// first measurement (each takes about 1.5 MB).
const qint64 kPullAfterBytes = 400 * 1024;

class TCablePortList : public TBridgePortList {
public:
    explicit TCablePortList(const TEmulatorCable& cable) : m_cable(cable) {}
    QStringList Ports() const override
    {
        return m_cable.Port().isEmpty() ? QStringList() : QStringList{m_cable.Port()};
    }

private:
    const TEmulatorCable& m_cable;
};

// The emulator's pseudo-terminal is no CP210x: the port on the cable is the bridge.
class TCableCheck : public TBridgeCheck {
public:
    explicit TCableCheck(const TEmulatorCable& cable) : m_cable(cable) {}
    bool IsBridge(const TSerialPort& port) const override
    {
        return port.IsOpen() && !m_cable.Port().isEmpty() && port.Name() == m_cable.Port();
    }

private:
    const TEmulatorCable& m_cable;
};
}

TEmulatorCable::TEmulatorCable(RegSim::RegistratorSim& sim, QObject* parent) : TPortWatcher(parent), m_sim(sim) {}

void TEmulatorCable::InstallAsBridgePorts()
{
    BridgePorts::Install(std::make_unique<TCablePortList>(*this), std::make_unique<TCableCheck>(*this));
}

bool TEmulatorCable::PlugIn(QString* error)
{
    const QString port = m_sim.Start();
    if (port.isEmpty()) {
        *error = m_sim.ErrorString();
        return false;
    }
    m_port = port;
    // The first plugging happens before the program looks for ports: its search finds the port.
    if (m_everPlugged)
        emit Arrived(m_port);
    m_everPlugged = true;
    return true;
}

void TEmulatorCable::Pull()
{
    if (m_port.isEmpty())
        return;
    const QString gone = m_port;
    m_sim.HangUp();
    m_port.clear();
    emit Removed(gone);
}

void TEmulatorCable::PullDuringDownload(const TfrmMain& main, int plugInAfterMs)
{
    // Looked at often: the download lets the event loop run between its blocks.
    m_downloadWatch.setInterval(2);
    connect(&m_downloadWatch, &QTimer::timeout, this, [this, &main, plugInAfterMs, startBytes = qint64(-1)]() mutable {
        if (!main.CurrentFrame || main.CurrentFrame != main.Frame(TStep::ReadOut)) {
            startBytes = -1;
            return;
        }
        const qint64 sent = m_sim.BytesSent();
        if (startBytes < 0)
            startBytes = sent;
        if (sent - startBytes < kPullAfterBytes)
            return;
        m_downloadWatch.stop();
        Pull();
        QTimer::singleShot(plugInAfterMs, this, [this] {
            QString error;
            if (!PlugIn(&error))
                qWarning("zorvel3-demo: the emulator cannot be plugged in again: %s", qPrintable(error));
        });
    });
    m_downloadWatch.start();
}
