#pragma once
// Where the registrator's USB-to-UART bridge (Silicon Labs CP210x, USB 10C4:EA60) shows up as
// serial ports, and whether an open port belongs to such a bridge.
#include <QStringList>
#include <memory>

class TSerialPort;

// The ports of the bridge devices known to the system, in a stable order.
class TBridgePortList {
public:
    virtual ~TBridgePortList() = default;
    virtual QStringList Ports() const = 0;
};

// Whether an open port is a CP210x bridge.
class TBridgeCheck {
public:
    virtual ~TBridgeCheck() = default;
    virtual bool IsBridge(const TSerialPort& port) const = 0;
};

// The serial ports with USB vendor 0x10C4 and product 0xEA60 (interface 0 where sysfs tells
// which interface a port belongs to), ordered by port name with numbers compared as numbers.
class TUsbBridgePortList : public TBridgePortList {
public:
    QStringList Ports() const override;
};

// A port is a bridge when its tty's driver in sysfs is cp210x, found from the open descriptor.
class TSysfsBridgeCheck : public TBridgeCheck {
public:
    bool IsBridge(const TSerialPort& port) const override;
};

// A given list of ports, for places where the ports are known beforehand (tests).
class TFixedPortList : public TBridgePortList {
public:
    explicit TFixedPortList(QStringList ports) : m_ports(std::move(ports)) {}
    QStringList Ports() const override { return m_ports; }

private:
    QStringList m_ports;
};

// Accepts the ports named, and no other: for a port that the user named himself, and for
// pseudo-terminals in tests, which are no CP210x.
class TNamedBridgeCheck : public TBridgeCheck {
public:
    explicit TNamedBridgeCheck(QStringList names) : m_names(std::move(names)) {}
    bool IsBridge(const TSerialPort& port) const override;

private:
    QStringList m_names;
};

// The list and the check that port discovery and the device link use: the real ones unless
// something else was installed.
namespace BridgePorts {
const TBridgePortList& PortList();
const TBridgeCheck& Check();
// Replaces the list and the check; a null pointer puts the real one back.
void Install(std::unique_ptr<TBridgePortList> list, std::unique_ptr<TBridgeCheck> check);
}
