/*
 * Finds the serial ports that may be the registrator's bridge and checks an open port against its
 * kernel driver. Discovery goes by USB identifiers and sysfs, the check by the open descriptor.
 * PortList and Check hand out these real versions unless Install has put others in their place.
 */
#include "BridgePorts.h"

#include "SerialPort.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
const quint16 kVendor = 0x10C4;
const quint16 kProduct = 0xEA60;

// Interface 0 of a composite device carries the registrator; ports of other interfaces are
// skipped. Where sysfs does not tell the interface, the port stays a candidate.
bool IsFirstInterface(const QString& portName)
{
    // The device link leads to the port's own directory, and its parent is the USB interface that
    // holds the number.
    QFile number("/sys/class/tty/" + portName + "/device/../bInterfaceNumber");
    if (!number.open(QIODevice::ReadOnly))
        return true;
    bool ok = false;
    // The number is hexadecimal text: "00" passes, "01" is skipped, and text that does not parse
    // passes.
    const int value = number.readAll().trimmed().toInt(&ok, 16);
    return !ok || value == 0;
}

// A static inside a function is built at first use, so it is ready even for a call made during
// static initialisation.
std::unique_ptr<TBridgePortList>& InstalledList()
{
    static std::unique_ptr<TBridgePortList> list;
    return list;
}

std::unique_ptr<TBridgeCheck>& InstalledCheck()
{
    static std::unique_ptr<TBridgeCheck> check;
    return check;
}
}

QStringList TUsbBridgePortList::Ports() const
{
    QStringList names;
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.hasVendorIdentifier() && info.hasProductIdentifier() && info.vendorIdentifier() == kVendor
            && info.productIdentifier() == kProduct && IsFirstInterface(info.portName()))
            names << info.portName();
    }
    // Numeric mode puts ttyUSB2 before ttyUSB10, which a plain string comparison would reverse.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    for (const QString& name : names)
        ports << "/dev/" + name;
    return ports;
}

bool TSysfsBridgeCheck::IsBridge(const TSerialPort& port) const
{
    struct stat st {};
    // Asking the descriptor, not the name, judges the device really open, even if its name has
    // since passed to another. Anything but a character device is refused.
    if (port.Descriptor() < 0 || ::fstat(port.Descriptor(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Device number 188:0 gives /sys/dev/char/188:0/device/driver. Without such a link the target
    // is empty and the port is refused.
    const QString link = QString("/sys/dev/char/%1:%2/device/driver").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    const QString target = QFileInfo(link).symLinkTarget();
    return !target.isEmpty() && QFileInfo(target).fileName() == "cp210x";
}

bool TNamedBridgeCheck::IsBridge(const TSerialPort& port) const
{
    // Names are compared as exact strings, so another path to the same device does not match.
    return port.IsOpen() && m_names.contains(port.Name());
}

namespace BridgePorts {

const TBridgePortList& PortList()
{
    static const TUsbBridgePortList real;
    return InstalledList() ? *InstalledList() : static_cast<const TBridgePortList&>(real);
}

const TBridgeCheck& Check()
{
    static const TSysfsBridgeCheck real;
    return InstalledCheck() ? *InstalledCheck() : static_cast<const TBridgeCheck&>(real);
}

// The former objects are destroyed here, so a reference obtained earlier from PortList or Check
// must not be used after this call.
void Install(std::unique_ptr<TBridgePortList> list, std::unique_ptr<TBridgeCheck> check)
{
    InstalledList() = std::move(list);
    InstalledCheck() = std::move(check);
}

}
