#pragma once
// Notices of serial ports being plugged in and removed (WM_DEVICECHANGE on Windows).
#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;
struct udev;
struct udev_monitor;

class TPortWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // port is the device node, for example /dev/ttyUSB0.
    void Arrived(const QString& port);
    void Removed(const QString& port);
};

// Watches the tty subsystem through the udev daemon's monitor. Where no udev daemon runs
// (containers, CI) it starts and stays silent.
class TUdevPortWatcher : public TPortWatcher {
    Q_OBJECT
public:
    explicit TUdevPortWatcher(QObject* parent = nullptr);
    ~TUdevPortWatcher() override;

    // False when the monitor could not be set up; the program then simply gets no notices.
    bool Start();
    void Stop();
    bool IsRunning() const { return m_monitor != nullptr; }

    // One event of the monitor ("add" or "remove" of a device node). Removal events carry no
    // vendor ids, so ports are known by their node only; a node is reported once each way.
    void Notice(const QString& action, const QString& node);
    // After the kernel dropped events (ENOBUFS) the stream cannot be trusted: the ports that
    // exist now are compared with those known before and the difference is reported.
    void Resync(const QSet<QString>& portsNow);

private:
    void OnReadable();
    static QSet<QString> SerialPorts();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QSet<QString> m_known;
};
