/*
 * Drives the device over a serial port. A command goes out as a code byte with its argument, and
 * the device answers with a status byte, 0xF0 meaning success; reads and writes first set an
 * address and then move data. Failures run through CheckResult and ReportError, which either throw
 * or call OnError and return, so code after a failed step may still run. Handlers are called
 * through Tell, whose counter lets Release detect a device being freed from inside its own
 * operation. Card and measurement lists belong to the device and are replaced or dropped as a
 * whole.
 */
#include "uDevice.h"

#include "BridgePorts.h"
#include "Clock.h"
#include "Exception.h"
#include "SerialPort.h"
#include "uCodePage.h"
#include "uDeviceConst.h"
#include "uMeasure.h"
#include "uUser.h"

#include <QScopeGuard>

namespace {
const QString kNotFound = QStringLiteral("[Device Error] Устройство не найдено.");
const QString kNoStatus = QStringLiteral("[Device ADDRESS Error] Ошибка записи адреса");
const QString kSendFailed = QStringLiteral("[Device Error] Send DataCommand");
const QString kShortRead = QStringLiteral("[Device ReadFlashBlock] Error write READ data");

const quint8 kSetAddress = 0x80;
const quint8 kRead = 0x81;
const quint8 kWriteByte = 0x83;
const quint8 kCommit = 0x84;
const quint8 kAlarm = 0x85;
const quint8 kClearMeasurements = 0x86;
const quint8 kDone = 0xF0;

const int kCommitPauseMs = 200;
const qint64 kReceivePiece = 32;
const int kClosePauseMs = 60;
const int kNotBridgePauseMs = 100;

QString HexByte(quint8 byte) { return QString("%1").arg(byte, 2, 16, QChar('0')).toUpper(); }
}

// Puts a name before error texts for as long as the object lives. Names nest and the innermost is
// shown: a card failure inside ReloadMeasurements is reported under the name LoadCards gave.
TDevice::TNamedOperation::TNamedOperation(TDevice* device, const QString& name) : m_device(device)
{
    m_device->m_operationNames.append(name);
}

TDevice::TNamedOperation::~TNamedOperation() { m_device->m_operationNames.removeLast(); }

template <typename Handler, typename... Args>
void TDevice::Tell(const Handler& handler, Args&&... args)
{
    if (!handler)
        return;
    ++m_handlersRunning;
    // The guard lowers the counter also when the handler throws; otherwise the assertion in
    // Release would fail for good.
    const auto done = qScopeGuard([this] { --m_handlersRunning; });
    handler(std::forward<Args>(args)...);
}

TDevice::TDevice(const QString& portName, QObject* parent)
    : TDevice(portName, std::make_unique<TQtSerialPort>(), parent)
{
}

TDevice::TDevice(const QString& portName, std::unique_ptr<TSerialPort> port, QObject* parent)
    : QObject(parent),
      m_portName(portName),
      m_port(std::move(port)),
      m_cards(std::make_unique<TUserList>(this)),
      m_measurements(std::make_unique<TMeaList>(this))
{
}

// The lists hold a pointer to this device, so they go while it is still whole. Close then still
// calls OnDisconnected and OnTrace, so whatever those handlers use must outlive the device.
TDevice::~TDevice()
{
    m_cards.reset();
    m_measurements.reset();
    Close();
}

void TDevice::Release(TDevice*& device, TRelease why)
{
    TDevice* const gone = device;
    // The caller's pointer is cleared before the delete, so a handler called during the
    // destructor's Close already finds it null.
    device = nullptr;
    if (!gone)
        return;
    // The operation such a handler runs in would go on with a freed device.
    Q_ASSERT_X(gone->m_handlersRunning == 0, "TDevice::Release", "released from inside one of its own operations");
    gone->m_lost = why == TRelease::Lost;
    delete gone;
}

bool TDevice::IsOpen() const { return m_port->IsOpen(); }

void TDevice::MoveToThread(QThread* thread)
{
    moveToThread(thread);
    m_port->MoveToThread(thread);
}

// Sends and receives fetch the port here. When it went away, ReportError throws even with
// RaiseErrors off, so the exchange stops before using the port.
TSerialPort* TDevice::LivePort()
{
    if (PortWentAway())
        ReportError(0, kNotFound);
    return m_port.get();
}

QString TDevice::StatusText(quint8 code)
{
    switch (code) {
    case 0xFA:
        return QStringLiteral(" [hFA] Команда выполнена неуспешно. Ошибка зафиксирована, но неизвестна. (Нераспознанная ошибка).");
    case 0xFC:
        return QStringLiteral(" [hFC] Попытка записи в защищенный раздел.");
    case 0xFD:
        return QStringLiteral(" [hFD] Недопустимый адрес при операциях обмена данными.");
    case 0xFE:
        return QStringLiteral(" [hFE] Принятая команда неизвестна (нераспознанная, ошибочная команда).");
    case 0xFF:
        return QStringLiteral(" [hFF] Недопустимая команда (недопустима в текущем состоянии аппарата).");
    default:
        return QString();
    }
}

QString TDevice::Named(const QString& text) const
{
    if (m_operationNames.isEmpty())
        return text;
    return m_operationNames.last() + ": " + text;
}

void TDevice::ReportError(quint8 code, const QString& message)
{
    if (code == kDone)
        return;
    QString text = message + StatusText(code);
    // A status byte without a text of its own: the name of the operation needs something after it.
    if (text.isEmpty() && !m_operationNames.isEmpty())
        text = "[h" + HexByte(code) + "]";
    // Status 0x42 with no message during a card write reads "Запись карт: [h42]"; outside a named
    // operation the text stays empty.
    text = Named(text);
    // A device whose port went away has nothing left to go on with: its operation ends here.
    if (RaiseErrors || PortWentAway())
        throw EException(text);
    Tell(OnError, this, code, text);
}

// Without a message the port's last error is reported, its code cut to the low byte. True is
// returned only when ReportError did not throw, and the caller must then stop by itself if it
// cannot go on.
bool TDevice::CheckResult(bool failed, quint8 code, const QString& message)
{
    if (!failed)
        return false;
    if (!message.isEmpty()) {
        ReportError(code, message);
    } else {
        const TPortError error = m_port->LastError();
        ReportError(quint8(error.Code & 0xFF), error.Text);
    }
    return true;
}

void TDevice::Trace(const QString& text, bool always)
{
    if (always || TraceEnabled)
        Tell(OnTrace, this, false, text);
}

void TDevice::Open()
{
    if (m_port->IsOpen())
        Close();
    const bool opened = !PortWentAway() && m_port->Open(m_portName) == TPortOpenResult::Opened;
    if (CheckResult(!opened, 0, kNotFound))
        return;
    // The line settings the port had are kept by the port itself and put back by Close.
    CheckResult(!m_port->SetLine115200_8N1(), 0);
    // Replies carry no marker, so leftover bytes would be taken for the answer to the first
    // command.
    CheckResult(!m_port->Purge(), 0);
    // A port that is not a bridge is closed again without an error and without OnDisconnected; the
    // caller learns of it from IsOpen.
    if (BridgePorts::Check().IsBridge(*m_port)) {
        m_connected = true;
        Tell(OnConnected, this);
        Trace("Связь с прибором успешно установлена. Порт [" + m_portName + "]", true);
    } else {
        Clock::Sleep(kNotBridgePauseMs);
        m_port->Close();
    }
}

// The handler and the trace are called even when the port was not open, as happens when a closed
// device is destroyed.
void TDevice::Close()
{
    if (m_port->IsOpen()) {
        Clock::Sleep(kClosePauseMs);
        m_port->Close();
    }
    Tell(OnDisconnected, this);
    Trace("Порт закрыт [" + m_portName + "]", true);
}

// The argument goes low byte first and length cuts the frame, code included: address 0x00012345
// with length 5 is sent as 80 45 23 01 00, while length 1 sends the code alone. Length must not
// exceed 5.
void TDevice::SendCommand(quint8 code, quint32 argument, int length)
{
    char frame[5] = {char(code), char(argument & 0xFF), char((argument >> 8) & 0xFF), char((argument >> 16) & 0xFF),
                     char((argument >> 24) & 0xFF)};
    const qint64 written = LivePort()->Write(QByteArray(frame, length));
    // A failed write sent nothing: both the system error and the short write are reported.
    CheckResult(written < 0, 0);
    if (written < length)
        ReportError(0x11, kSendFailed);
}

void TDevice::ReadStatus()
{
    char byte = 0;
    const qint64 got = LivePort()->Read(&byte, 1);
    CheckResult(got < 0, 0);
    if (TraceEnabled && OnTrace)
        Trace("$" + HexByte(quint8(byte)), false);
    if (got <= 0)
        ReportError(5, kNoStatus);
    if (quint8(byte) != kDone)
        ReportError(quint8(byte), QString());
    Idle();
}

void TDevice::Idle()
{
    if (!OnIdle || (m_sinceIdle.isValid() && m_sinceIdle.elapsed() < IdleIntervalMs))
        return;
    Tell(OnIdle);
    // Restarted after the handler, so its own running time does not count towards the next
    // interval.
    m_sinceIdle.start();
}

void TDevice::Pause(int ms)
{
    // The caller's wait keeps running through the pause, so that its window does not stand
    // still for the whole of it; the slices add up to the pause the device needs.
    const int slices = OnIdle ? qMax(1, Clock::Scaled(ms) / IdleIntervalMs) : 1;
    for (int i = 0; i < slices; ++i) {
        // The remainder is spread over the first slices: 200 ms in 7 slices is four of 29 and
        // three of 28, where plain division would lose 4 ms.
        Clock::Sleep(ms / slices + (i < ms % slices ? 1 : 0));
        if (i + 1 < slices)
            Idle();
    }
}

// Sets the idle handler for a scope. The timer starts here, so the first call comes after a full
// interval. The destructor clears the handler instead of restoring an earlier one, so these must
// not be nested on one device.
TDevice::TIdle::TIdle(TDevice* device, std::function<void()> wait) : m_device(device)
{
    if (m_device) {
        m_device->OnIdle = std::move(wait);
        m_device->m_sinceIdle.start();
    }
}

TDevice::TIdle::~TIdle()
{
    if (m_device)
        m_device->OnIdle = nullptr;
}

void TDevice::ReceiveData(char* buffer, quint16 n)
{
    // A block takes the line about 45 ms: it is read in pieces, with the window's idle time
    // between them.
    qint64 got = 0;
    while (got < n) {
        const qint64 want = qMin<qint64>(kReceivePiece, n - got);
        // A block of 100 bytes is read as 32, 32, 32 and 4; the last argument is true for every
        // piece after the first.
        const qint64 piece = LivePort()->Read(buffer + got, want, got > 0);
        if (piece < 0) {
            // An error replaces the count, so the checks after the loop see a failure even when
            // earlier pieces arrived.
            got = piece;
            break;
        }
        got += piece;
        if (piece < want)
            break;
        if (got < n)
            Idle();
    }
    CheckResult(got < 0, 0);
    if (TraceEnabled && OnTrace)
        Trace("set READ {" + QString::number(n) + " bytes} --> " + HexText(buffer, n), false);
    if (got < n)
        ReportError(0x12, kShortRead);
}

void TDevice::SetAddress(quint32 address)
{
    SendCommand(kSetAddress, address, 5);
    ReadStatus();
}

void TDevice::ExecCommand(quint8 code)
{
    SendCommand(code, 0, 1);
    ReadStatus();
}

void TDevice::ReadBlock(quint32 address, char* buffer, quint16 n)
{
    SetAddress(address);
    // From BLOCK_REGION on, the device is asked for a number of blocks, while ReceiveData still
    // waits for n bytes; n must therefore be a multiple of BLOCK_SIZE there.
    const quint16 count = address < Dev::BLOCK_REGION ? n : quint16(n / Dev::BLOCK_SIZE);
    SendCommand(kRead, count, 3);
    ReceiveData(buffer, n);
    // The status follows the data, so it can be read only after all n bytes were taken off the
    // line.
    ReadStatus();
}

// The address is set once and the bytes follow one by one, each with its own status. The caller
// keeps n within RAM_SIZE.
void TDevice::LoadBuffer(const char* bytes, quint16 n)
{
    SetAddress(Dev::RAM);
    for (int i = 0; i < n; ++i) {
        SendCommand(kWriteByte, quint8(bytes[i]), 2);
        ReadStatus();
    }
}

void TDevice::WriteBlock(quint32 address, const char* bytes, quint16 n)
{
    int remaining = n;
    while (remaining > 0) {
        const int piece = qMin(int(Dev::RAM_SIZE), remaining);
        LoadBuffer(bytes, quint16(piece));
        // Loading the buffer left the address at RAM, so the target must be set again before the
        // commit. RAM_SIZE + 1 bytes take two rounds, the second placing one byte at address +
        // RAM_SIZE.
        SetAddress(address);
        ExecCommand(kCommit);
        Pause(kCommitPauseMs);
        bytes += piece;
        address += quint32(piece);
        remaining -= piece;
    }
}

void TDevice::SetClock(const QDateTime& dateTime)
{
    TNamedOperation op(this, QStringLiteral("Запись часов прибора"));
    const QByteArray bytes = EncodeClock(dateTime);
    // Clock bytes go straight to the registers, without the buffer and commit that WriteBlock
    // uses.
    SetAddress(Dev::RTC_REG00);
    for (char byte : bytes) {
        SendCommand(kWriteByte, quint8(byte), 2);
        ReadStatus();
    }
    if (TraceEnabled && OnTrace)
        Trace("set WRITE {" + QString::number(bytes.size()) + " bytes} --> " + HexText(bytes.constData(), int(bytes.size())), false);
}

void TDevice::ClearMeasurements()
{
    TNamedOperation op(this, QStringLiteral("Очистка памяти измерений"));
    // The list is cleared before the device is asked, so it does not come back if the command
    // fails.
    m_measurements->Clear();
    ExecCommand(kClearMeasurements);
}

void TDevice::ClearAlarm()
{
    // ExecCommand does not fit here: this command is sent with one zero argument byte.
    SendCommand(kAlarm, 0, 2);
    ReadStatus();
}

QString TDevice::SerialNumber()
{
    // Read once and then kept. A read that throws leaves the text empty, so the next call asks the
    // device again.
    if (m_serialNumber.isEmpty()) {
        char buffer[Dev::SN_SIZE] = {};
        ReadBlock(Dev::SN, buffer, Dev::SN_SIZE);
        m_serialNumber = FromCp1251(QByteArray(buffer, 8));
    }
    return m_serialNumber;
}

void TDevice::LoadCards()
{
    TNamedOperation op(this, QStringLiteral("Чтение карт"));
    m_cards->LoadAll();
    Tell(OnCardsLoaded, this);
}

TUserList& TDevice::ResetCards()
{
    // The old list is freed, so references and card pointers taken from it must not be used
    // afterwards.
    m_cards = std::make_unique<TUserList>(this);
    return *m_cards;
}

void TDevice::WriteCards()
{
    TNamedOperation op(this, QStringLiteral("Запись карт"));
    // Needs a card list, which ClearCards takes away. If the write throws, OnCardsWritten is not
    // called.
    m_cards->WriteAll();
    Tell(OnCardsWritten, this);
}

void TDevice::WriteZeroByte(quint32 address)
{
    const char zero = 0;
    WriteBlock(address, &zero, 1);
}

void TDevice::ClearCards()
{
    TNamedOperation op(this, QStringLiteral("Удаление карт"));
    if (m_cards) {
        m_cards->EraseAll();
        // From here the device has no card list until ResetCards or ReloadMeasurements makes one.
        m_cards.reset();
    } else {
        WriteZeroByte(Dev::CUR_USER);
        WriteZeroByte(Dev::ALL_USER);
    }
}

void TDevice::ReloadMeasurements()
{
    TNamedOperation op(this, QStringLiteral("Чтение списка измерений"));
    m_measurements = std::make_unique<TMeaList>(this);
    m_measurements->LoadAll();
    // Cards are read only when there is no list, as after ClearCards; an existing one is left as
    // it stands.
    if (!m_cards) {
        m_cards = std::make_unique<TUserList>(this);
        LoadCards();
    }
    // The handler is called once per counted measurement, but only after the whole list was
    // loaded.
    for (int k = 0; k < m_measurements->Count(); ++k)
        Tell(OnMeasureLoaded, this);
}
