/*
 * Turns udev events into arrival and removal signals. A socket notifier on the monitor's
 * descriptor calls OnReadable, which drains the queue and passes each event to Notice. The set of
 * known ports decides what is reported, so a repeated event stays silent; when events were lost,
 * Resync rebuilds that set from a fresh listing.
 */
#include "PortWatcher.h"

#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <libudev.h>

TUdevPortWatcher::TUdevPortWatcher(QObject* parent) : TPortWatcher(parent) {}

TUdevPortWatcher::~TUdevPortWatcher() { Stop(); }

bool TUdevPortWatcher::Start()
{
    if (m_monitor)
        return true;
    m_udev = udev_new();
    if (!m_udev)
        return false;
    // The "udev" source, not "kernel": kernel events come before the device node exists.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        Stop();
        return false;
    }
    // Listed after receiving is enabled: a port plugged in meanwhile may be both in the list and
    // in the queue, and Notice then drops its event.
    m_known = SerialPorts();
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TUdevPortWatcher::OnReadable);
    return true;
}

void TUdevPortWatcher::Stop()
{
    // The notifier goes first, as it watches a descriptor that belongs to the monitor.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void TUdevPortWatcher::OnReadable()
{
    for (;;) {
        // A null device also means an empty queue; a stale ENOBUFS would be taken for lost events.
        errno = 0;
        udev_device* dev = udev_monitor_receive_device(m_monitor);
        if (!dev) {
            if (errno == ENOBUFS)
                Resync(SerialPorts());
            return;
        }
        const QString action = QString::fromLatin1(udev_device_get_action(dev));
        const char* node = udev_device_get_devnode(dev);
        const QString port = node ? QString::fromLocal8Bit(node) : QString();
        // The texts belong to the device, so they are copied before it is released.
        udev_device_unref(dev);
        Notice(action, port);
    }
}

void TUdevPortWatcher::Notice(const QString& action, const QString& node)
{
    if (node.isEmpty())
        return;
    if (action == "add" && !m_known.contains(node)) {
        m_known.insert(node);
        emit Arrived(node);
    } else if (action == "remove" && m_known.remove(node)) {
        emit Removed(node);
    }
}

void TUdevPortWatcher::Resync(const QSet<QString>& portsNow)
{
    const QSet<QString> before = m_known;
    // Updated before any signal goes out, so slots meet the new state. With A and B before and B
    // and C now, A is reported removed and C arrived.
    m_known = portsNow;
    for (const QString& port : before)
        if (!portsNow.contains(port))
            emit Removed(port);
    for (const QString& port : portsNow)
        if (!before.contains(port))
            emit Arrived(port);
}

QSet<QString> TUdevPortWatcher::SerialPorts()
{
    QSet<QString> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.insert(info.systemLocation());
    return ports;
}
