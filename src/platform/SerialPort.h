#pragma once
// A serial port opened for this program alone, with blocking reads and writes that keep the
// registrator link's timeouts: 500 ms between two received bytes, 500 ms x n + 1000 ms for a
// read of n bytes whose first byte comes within 1500 ms, 100 ms x n + 500 ms for a write of n
// bytes (all through Clock::Timeout).
#include <QByteArray>
#include <QString>
#include <memory>

class QSerialPort;
class QThread;
struct termios;

// Why a port could not be opened.
enum class TPortOpenResult { Opened, Missing, InUse, AccessDenied, Failed };

// The last failure of a port call: a system error number (errno) and its text.
struct TPortError {
    int Code = 0;
    QString Text;
};

class TSerialPort {
public:
    virtual ~TSerialPort() = default;

    // Opens the port exclusively; the port's own line settings are kept for Close to restore.
    virtual TPortOpenResult Open(const QString& name) = 0;
    virtual bool IsOpen() const = 0;
    virtual QString Name() const = 0;
    // The file descriptor of the open port (-1 when closed), for questions about the device.
    virtual int Descriptor() const = 0;
    // 115200 baud, 8 data bits, no parity, one stop bit; flow control stays as it was.
    virtual bool SetLine115200_8N1() = 0;
    // Drops whatever is pending in both directions.
    virtual bool Purge() = 0;
    // Writes all of data; the number of bytes written, -1 when the call failed.
    virtual qint64 Write(const QByteArray& data) = 0;
    // Reads up to n bytes into buffer; fewer on a timeout; -1 when the call failed. A read that
    // continues a transfer whose first bytes have come waits for its first byte only as long as
    // for any byte after the first.
    virtual qint64 Read(char* buffer, qint64 n, bool continued = false) = 0;
    // Restores the line settings found at Open and closes. Harmless when closed.
    virtual void Close() = 0;
    virtual TPortError LastError() const = 0;
    // The port goes over to the thread that uses it next; called on the thread it is on.
    virtual void MoveToThread(QThread*) {}
};

// The real port, over QSerialPort.
class TQtSerialPort : public TSerialPort {
public:
    TQtSerialPort();
    ~TQtSerialPort() override;

    TPortOpenResult Open(const QString& name) override;
    bool IsOpen() const override;
    QString Name() const override;
    int Descriptor() const override;
    bool SetLine115200_8N1() override;
    bool Purge() override;
    qint64 Write(const QByteArray& data) override;
    qint64 Read(char* buffer, qint64 n, bool continued = false) override;
    void Close() override;
    TPortError LastError() const override;
    void MoveToThread(QThread* thread) override;

private:
    bool Fail(int code, const QString& text);
    bool FailFromPort();

    std::unique_ptr<QSerialPort> m_port;
    std::unique_ptr<termios> m_saved;
    // As given to Open: QSerialPort keeps only the part after /dev/.
    QString m_name;
    TPortError m_error;
};
