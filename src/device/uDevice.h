#pragma once
// The link to one registrator: its serial port, the command protocol and the memory reads and
// writes built on it, and the card and measurement lists kept from its memory.
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QThread;
class TSerialPort;
class TUserList;
class TMeaList;

class TDevice : public QObject {
    Q_OBJECT
public:
    // Created closed; Open opens the port.
    explicit TDevice(const QString& portName, QObject* parent = nullptr);
    // The same over a port of the caller's choosing, such as a registrator held in memory.
    TDevice(const QString& portName, std::unique_ptr<TSerialPort> port, QObject* parent = nullptr);
    // Frees the lists, then closes the port (which fires OnDisconnected a last time).
    ~TDevice() override;

    // Why a device is let go: the program is done with it, or its link was lost (the port went
    // away, or a new search replaces a link that stopped working). Only a lost link is news
    // for the user.
    enum class TRelease { Done, Lost };

    // Frees the device at once and sets the pointer to none. Never from inside one of its own
    // operations (a handler it calls): work that has the device learns of its port going through
    // PortGone, and the device is released once that work has unwound.
    static void Release(TDevice*& device, TRelease why = TRelease::Done);
    // True once the device was released as lost; OnDisconnected reads it to tell a lost link
    // from the program closing the port itself (for the programmer, at the end of a run).
    bool Lost() const { return m_lost; }

    // An operation named for the user ("Запись карт"): a failure inside it is reported as
    // "name: what failed", by the innermost named operation.
    class TNamedOperation {
    public:
        TNamedOperation(TDevice* device, const QString& name);
        ~TNamedOperation();
        TNamedOperation(const TNamedOperation&) = delete;
        TNamedOperation& operator=(const TNamedOperation&) = delete;

    private:
        TDevice* m_device;
    };

    // The port went away while work on another thread has the device: its next exchange, and an
    // Open, fail with EException, and the thread that opened the port releases it once the work
    // has unwound. From any thread.
    void PortGone() noexcept { m_portGone.store(true); }
    bool PortWentAway() const noexcept { return m_portGone.load(); }
    // The object and its port go over to the thread that works with them next; called on the
    // thread they are on.
    void MoveToThread(QThread* thread);
    // Work on the thread the device was moved to gives it back to its home thread when it ends,
    // however it ends. No device: nothing is given back.
    class TGoesBack {
    public:
        TGoesBack(TDevice* device, QThread* home) : m_device(device), m_home(home) {}
        ~TGoesBack()
        {
            if (m_device)
                m_device->MoveToThread(m_home);
        }
        TGoesBack(const TGoesBack&) = delete;
        TGoesBack& operator=(const TGoesBack&) = delete;

    private:
        TDevice* m_device;
        QThread* m_home;
    };

    QString PortName() const { return m_portName; }
    bool IsOpen() const;
    // Throws EException, as the next exchange would, once the port went away: for work that hands
    // the port to another program rather than exchanging through it.
    void CheckPresent() { LivePort(); }
    // True from the first Open that found the registrator on the port until the object goes,
    // also while the port is closed for a while (the firmware update hands it to the programmer).
    bool Connected() const { return m_connected; }

    bool RaiseErrors = false;
    bool TraceEnabled = false;
    std::function<void(TDevice*)> OnConnected;
    std::function<void(TDevice*)> OnDisconnected;
    std::function<void(TDevice*, quint8 code, const QString& message)> OnError;
    std::function<void(QObject* sender, bool isError, const QString& text)> OnTrace;
    std::function<void(TDevice*)> OnCardsLoaded;
    std::function<void(TDevice*)> OnCardsWritten;
    std::function<void(TDevice*)> OnMeasureLoaded;
    // Called between two exchanges of a long operation and through its fixed pauses, at most
    // every IdleIntervalMs: the work's pause. Runs inside the operation, like every handler.
    std::function<void()> OnIdle;
    static constexpr int IdleIntervalMs = 2;

    // For as long as it lives, OnIdle runs the given pause.
    class TIdle {
    public:
        TIdle(TDevice* device, std::function<void()> wait);
        ~TIdle();
        TIdle(const TIdle&) = delete;
        TIdle& operator=(const TIdle&) = delete;

    private:
        QPointer<TDevice> m_device;
    };

    // The card list; none after ClearCards until ReloadMeasurements makes a new one.
    TUserList* Cards() const { return m_cards.get(); }
    TMeaList* Measurements() const { return m_measurements.get(); }

    void Open();
    void Close();

    // The exchange.
    void SendCommand(quint8 code, quint32 argument, int length);
    void ReadStatus();
    void ReceiveData(char* buffer, quint16 n);
    void SetAddress(quint32 address);
    void ExecCommand(quint8 code);

    // Device memory.
    void ReadBlock(quint32 address, char* buffer, quint16 n);
    void LoadBuffer(const char* bytes, quint16 n);
    void WriteBlock(quint32 address, const char* bytes, quint16 n);

    // Device operations.
    void SetClock(const QDateTime& dateTime);
    void ClearMeasurements();
    void ClearAlarm();
    QString SerialNumber();

    // The card and measurement lists.
    void LoadCards();
    // Drops the card list, whatever it holds, for a new, empty one; returns it.
    TUserList& ResetCards();
    void WriteCards();
    void ClearCards();
    void ReloadMeasurements();

    // Error and trace path.
    void ReportError(quint8 code, const QString& message);
    // With an empty message the port's last system error is reported.
    bool CheckResult(bool failed, quint8 code, const QString& message = QString());
    void Trace(const QString& text, bool always);

    // The text appended to a report for a status byte; empty for other codes.
    static QString StatusText(quint8 code);

private:
    // The text prefixed with the innermost running operation's name, if any.
    QString Named(const QString& text) const;
    // The port as the exchange sees it: none once the port went away.
    TSerialPort* LivePort();
    // Calls one of the owner's handlers, if set.
    template <typename Handler, typename... Args>
    void Tell(const Handler& handler, Args&&... args);
    void WriteZeroByte(quint32 address);
    void Idle();
    // A fixed pause of the protocol inside an operation.
    void Pause(int ms);

    QString m_portName;
    std::unique_ptr<TSerialPort> m_port;
    QString m_serialNumber;
    std::unique_ptr<TUserList> m_cards;
    std::unique_ptr<TMeaList> m_measurements;
    std::atomic<bool> m_portGone{false};
    bool m_lost = false;
    // Handlers running now: Release must not come from one of them.
    int m_handlersRunning = 0;
    bool m_connected = false;
    QElapsedTimer m_sinceIdle;
    // The names of the named operations running now, the innermost last.
    QStringList m_operationNames;
};
