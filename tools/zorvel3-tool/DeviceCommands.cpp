/*
 * Runs the commands that talk to a recorder on a serial port. RunDeviceCommand hands download to
 * its own code, parses the options of the others and opens the device through OpenDevice, which
 * searches for one or takes the port given. info, cards and read print from the open device;
 * set-clock and update go through an opener that also takes the run lock. An EException from these
 * commands is caught in RunDeviceCommand, which prints its message and returns 1; wrong usage
 * gives 2.
 */
#include "DeviceCommands.h"

#include "DownloadCommand.h"

#include "BridgePorts.h"
#include "EventLog.h"
#include "CardCommands.h"
#include "Exception.h"
#include "Locations.h"
#include "RunLock.h"
#include "SerialPort.h"
#include "TimeCommands.h"
#include "ReleaseCommands.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uMapVariable.h"
#include "uMeaStates.h"
#include "uMeasure.h"
#include "uPortDiscovery.h"
#include "uUser.h"

#include <memory>

namespace {
const int kUsageError = 2;
const int kDeviceError = 1;
// The largest read of one command in each region: 65535 bytes, or 64 blocks of 512 bytes.
const int kLargestByteRead = 0xFFFF;
// The length goes to ReadBlock as a quint16, so both limits have to stay at or below 65535; 64 x
// 512 is 32768.
const int kLargestBlockRead = 64 * Dev::BLOCK_SIZE;

struct TOptions {
    QString Command;
    QString Port;
    QString Server;
    bool Trace = false;
    QStringList Rest;
};

// Consumes the arguments from the front, an option's value together with the option, so the value
// is not tested as an option itself: --port --trace takes --trace as the port.
bool ParseOptions(QStringList args, TOptions& options, QTextStream& err)
{
    if (args.isEmpty()) {
        err << "zorvel3-tool device: не указана команда (info, cards, read, download, set-clock, update или recover)\n";
        return false;
    }
    options.Command = args.takeFirst();
    while (!args.isEmpty()) {
        const QString word = args.takeFirst();
        if (word == "--port") {
            if (args.isEmpty()) {
                err << "zorvel3-tool device: после --port нужен путь к порту\n";
                return false;
            }
            options.Port = args.takeFirst();
        } else if (word == "--server") {
            if (args.isEmpty() || !CheckServerOption(args.first(), err))
                return false;
            options.Server = args.takeFirst();
        } else if (word == "--trace") {
            options.Trace = true;
        } else if (word.startsWith("--")) {
            err << "zorvel3-tool device: неизвестный параметр " << word << "\n";
            return false;
        } else {
            options.Rest << word;
        }
    }
    return true;
}

// A number written in decimal or with 0x in front.
bool ParseNumber(const QString& text, quint64& value)
{
    bool ok = false;
    // Base 10 is given outright, so 010 is ten, not octal. A bare 0x leaves empty text, which
    // fails.
    value = text.toLower().startsWith("0x") ? text.mid(2).toULongLong(&ok, 16) : text.toULongLong(&ok, 10);
    return ok;
}

// A 16-bit version (major x 256 + minor) as major.minor, the form of the service and the
// release files, with the word as the device holds it beside it: "2.3 (0x0203)".
void PrintInfo(TDevice& device, QTextStream& out)
{
    out << "Серийный номер: " << QString(device.SerialNumber()).remove(QChar('\0')) << "\n";
    out << "Версия прошивки: " << VersionText(TMapVariable::ReadValue(&device, Dev::VERSION, 2)) << "\n";
    out << "Версия образа: " << VersionText(TMapVariable::ReadValue(&device, Dev::FL_VERSION, 2)) << "\n";
    QByteArray clock(7, '\0');
    device.ReadBlock(Dev::RTC_REG00, clock.data(), 7);
    out << "Часы: " << DecodeClock(clock).toString("dd.MM.yyyy HH:mm:ss") << "\n";
    TMeaList& measurements = *device.Measurements();
    out << "Длительность измерения: от " << measurements.MinTime() << " до " << measurements.MaxTime() << " сек.\n";

    device.LoadCards();
    TUserList& cards = *device.Cards();
    out << "Карты: " << cards.Held() << "\n";
    for (int i = 0; i < cards.Held(); ++i)
        out << "  " << i << "\t" << cards.Items(i)->Number() << "\t" << cards.Items(i)->Name() << "\n";

    device.ReloadMeasurements();
    TMeaList& list = *device.Measurements();
    out << "Измерения: " << list.Count() << "\n";
    for (int i = 0; i < list.Count(); ++i) {
        const TMeasure* m = list.Items(i);
        out << "  " << MeasureText(*m, "dd.MM.yyyy HH:mm:ss") << "\t" << m->Duration() << " сек.\t"
            << "состояние " << m->State() << "\tкарта " << m->CardNumber() << "\tблоков " << m->BlockCount()
            << "\n";
    }
    // Damaged headers are listed as the wizard lists them, and named as its log names them.
    for (const QString& problem : list.Problems())
        out << problem << "\n";
}

void PrintDump(quint32 address, const QByteArray& bytes, QTextStream& out)
{
    for (int line = 0; line < bytes.size(); line += 16) {
        const QByteArray row = bytes.mid(line, 16);
        out << QString("%1 ").arg(address + quint32(line), 8, 16, QChar('0')).toUpper();
        // A short last row is filled with three blanks per missing byte, the width of one printed
        // byte, so that its text column lines up.
        for (int i = 0; i < 16; ++i)
            out << (i < row.size() ? QString(" %1").arg(quint8(row[i]), 2, 16, QChar('0')).toUpper() : QString("   "));
        out << "  |";
        // The range 0x20 to 0x7E is printed as it is. Bytes from 0x80 on become dots whether char
        // is signed or not: they are then negative or above 0x7F.
        for (char c : row)
            out << (c >= 0x20 && c < 0x7F ? QChar(c) : QChar('.'));
        out << "|\n";
    }
}

int RunRead(const TOptions& options, QTextStream& out, QTextStream& err)
{
    // The checks on the range come before the port is opened, so a range refused here costs no
    // access to the device.
    quint64 address = 0;
    quint64 count = 0;
    if (options.Rest.size() != 2 || !ParseNumber(options.Rest[0], address) || !ParseNumber(options.Rest[1], count)
        || address > 0xFFFFFFFFull || count == 0 || address + count > 0x100000000ull) {
        err << "zorvel3-tool device read: нужны АДРЕС и ЧИСЛО (десятичные или 0x...)\n";
        return kUsageError;
    }
    if (address >= Dev::BLOCK_REGION && (address % Dev::BLOCK_SIZE != 0 || count % Dev::BLOCK_SIZE != 0)) {
        err << "zorvel3-tool device read: начиная с 0x10000 прибор читает только целые блоки по 512 байт\n";
        return kUsageError;
    }
    // One read uses one of the two piece sizes, so it has to stay in one region. It may end
    // exactly at the border, as 256 bytes from 0xFF00 do: the sum is then equal, not greater.
    if (address < Dev::BLOCK_REGION && address + count > Dev::BLOCK_REGION) {
        err << "zorvel3-tool device read: чтение не может переходить через адрес 0x10000\n";
        return kUsageError;
    }
    std::unique_ptr<TDevice> device = OpenDevice(options.Port, options.Trace, err);
    const quint64 piece = address < Dev::BLOCK_REGION ? kLargestByteRead : kLargestBlockRead;
    QByteArray bytes;
    // 65536 bytes from address 0 are read as 65535 and 1; 40960 bytes of blocks as 32768 and 8192,
    // both still multiples of 512.
    for (quint64 done = 0; done < count; done += piece) {
        QByteArray part(int(qMin(piece, count - done)), '\0');
        device->ReadBlock(quint32(address + done), part.data(), quint16(part.size()));
        bytes += part;
    }
    PrintDump(quint32(address), bytes, out);
    return 0;
}

// A port the user names that does not open is named, with the reason the system gives.
void CheckNamedPort(const QString& port)
{
    // Opened as a trial and closed again, because the device opens the port itself afterwards and
    // would find it taken.
    TQtSerialPort probe;
    const TPortOpenResult opened = probe.Open(port);
    if (opened == TPortOpenResult::Opened) {
        probe.Close();
        return;
    }
    if (opened == TPortOpenResult::AccessDenied)
        throw EException(AccessHint({port}));
    const QString reason = opened == TPortOpenResult::InUse ? QString("занят другой программой") : probe.LastError().Text;
    throw EException("Порт [" + port + "] не открывается: " + reason);
}
}

// Opens the device that the search finds, or the one on the port given: a port the user names
// is trusted without the bridge check.
std::unique_ptr<TDevice> OpenDevice(const QString& givenPort, bool trace, QTextStream& err, TEventLog* log)
{
    QString port = givenPort;
    if (port.isEmpty()) {
        QString product;
        QStringList denied;
        const bool found = FindDevice(port, product, &denied);
        // Reported before the result of the search is tested, so that ports without access are
        // named even when nothing is found.
        if (!denied.isEmpty()) {
            if (log)
                log->Add(AccessHint(denied), mkWarning);
            else
                err << AccessHint(denied) << "\n";
        }
        if (!found)
            throw EException("Поиск завершен, устройств не найдено.");
        if (log)
            log->Add("Найдено устройство " + product + ", порт [" + port + "]", mkInfo);
    } else {
        CheckNamedPort(port);
        BridgePorts::Install(nullptr, std::make_unique<TNamedBridgeCheck>(QStringList{port}));
    }
    auto device = std::make_unique<TDevice>(port);
    device->RaiseErrors = true;
    device->TraceEnabled = trace;
    // The stream is held by reference, so err has to outlive the device. Flushing after each line
    // keeps the trace current if an exchange hangs.
    if (trace)
        device->OnTrace = [&err](QObject*, bool, const QString& text) { err << text << "\n" << Qt::flush; };
    if (log) {
        // The tool closes the port only on its own (for the programmer, at the end of the
        // command), which is no warning; a link lost meanwhile fails the exchange with its error.
        device->OnConnected = [log](TDevice*) { log->Add("Связь с прибором успешно установлена.", mkInfo); };
        // With the trace on, its handler stays as set above, and error lines go to err with the
        // rest, not to the log.
        if (!trace)
            device->OnTrace = [log](QObject*, bool isError, const QString& text) {
                if (isError)
                    log->Add(text, mkError);
            };
    }
    // The handlers are set before this call, so that they are in place for the first exchange.
    device->Open();
    if (!device->IsOpen())
        throw EException("Порт [" + port + "] не принадлежит регистратору.");
    return device;
}

int RunDeviceCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // download has options of its own, such as --out, which ParseOptions would refuse as unknown.
    if (!args.isEmpty() && args.first() == "download")
        return RunDownloadCommand(args.mid(1), out, err);
    TOptions options;
    if (!ParseOptions(args, options, err))
        return kUsageError;
    // The commands that write to the device hold it against every other run for their length.
    TRunLock lock(TRunLock::TRun::Tool);
    // The lock is a local of the function, not of the lambda, so it outlives the device that the
    // lambda hands out.
    const auto openLocked = [&] {
        std::unique_ptr<TDevice> device = OpenDevice(options.Port, options.Trace, err);
        LockDevice(lock, *device, Locations::DataFolder(), [&err](const QString& text) { err << text << "\n"; });
        return device;
    };
    try {
        if (options.Command == "info" || options.Command == "cards") {
            if (!options.Rest.isEmpty()) {
                err << "zorvel3-tool device " << options.Command << ": лишнее: " << options.Rest.join(' ') << "\n";
                return kUsageError;
            }
            const std::unique_ptr<TDevice> device = OpenDevice(options.Port, options.Trace, err);
            if (options.Command == "info")
                PrintInfo(*device, out);
            else
                PrintCards(*device, out);
            return 0;
        }
        if (options.Command == "read")
            return RunRead(options, out, err);
        if (options.Command == "set-clock" && options.Rest.isEmpty())
            return SetDeviceClock(*openLocked(), options.Server, out, err);
        if (options.Command == "update")
            return RunDeviceUpdate(options.Rest, openLocked, out, err);
        // The opener given here takes no run lock, unlike the one for update.
        if (options.Command == "recover")
            return RunDeviceRecover(options.Rest, [&] { return OpenDevice(options.Port, options.Trace, err); }, out, err);
        err << "zorvel3-tool device: неизвестная команда " << options.Command << "\n";
        return kUsageError;
    } catch (const EException& e) {
        // What was already written to out goes first, so that the message follows it on a
        // terminal.
        out.flush();
        err << e.Message() << "\n";
        return kDeviceError;
    }
}

// Busy stops the command, with the lock's text as the error. Failed is passed to warn, and the
// command goes on.
void LockDevice(TRunLock& lock, TDevice& device, const QString& dataFolder, const std::function<void(const QString&)>& warn)
{
    const TRunLock::TResult result = lock.Take(dataFolder, device);
    if (result == TRunLock::TResult::Busy)
        throw EException(lock.Text());
    if (result == TRunLock::TResult::Failed)
        warn(lock.Text());
}

QString VersionText(qint64 word)
{
    // Padding to four digits keeps both bytes visible: 266 is 0x010A and gives 1.10 (0x010A), with
    // the minor part in decimal after the point.
    const QString raw = QString::number(word, 16).toUpper().rightJustified(4, '0');
    return QString("%1.%2 (0x%3)").arg(word >> 8).arg(word & 0xFF).arg(raw);
}
