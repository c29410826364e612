#include "uINIImage.h"

#include "Clock.h"
#include "KeptRelease.h"
#include "FirmwareLayout.h"
#include "Locations.h"
#include "UpdateMessages.h"
#include "uDeviceConst.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace {
// Firmware that was never versioned reports this word.
constexpr quint16 UnversionedFirmware = 0xABCD;
// A release that declares PATCH is newer than any device and names no version of its own.
constexpr quint16 PatchVersion = 0xFFFF;
constexpr int MaxImageLineBytes = 4096;
constexpr int ReopenPauseMs = 3000;
const QString ImageConvertError = QStringLiteral("Device image convert error");

QString& ProgrammerPathSetting()
{
    static QString path;
    return path;
}

// The text before a line's first "="; none without one.
QString NameOf(const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

QString ValueOf(const QString& line)
{
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

int IndexOfName(const QStringList& lines, const QString& name)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QLatin1Char('=')) && NameOf(lines[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IndexOfLine(const QStringList& lines, const QString& header)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].compare(header, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Lines end in CR LF, LF or CR; a break at the very end opens no further line.
QStringList SplitLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool Is(const QString& text, const char* word) { return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }

// A SETTIME value: NOW, or a date and time as the user writes them.
QDateTime CommandTime(const QString& value)
{
    if (Is(value, "NOW"))
        return QDateTime::currentDateTime();
    const QLocale locale;
    const QString withSeconds = locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + locale.timeFormat(QLocale::LongFormat);
    for (const QString& format : {withSeconds, locale.dateTimeFormat(QLocale::ShortFormat)}) {
        const QDateTime time = locale.toDateTime(value, format);
        if (time.isValid())
            return time;
    }
    const QDateTime iso = QDateTime::fromString(value, Qt::ISODate);
    if (iso.isValid())
        return iso;
    throw EConvertError(QStringLiteral("\"%1\" не является датой и временем").arg(value));
}

// Splits the programmer's output into lines as it arrives; a line ends in CR LF, LF or CR.
class TOutputLines {
public:
    QStringList Feed(const QByteArray& bytes)
    {
        QStringList lines;
        for (char c : bytes) {
            if (c == '\n' && m_afterCr) {
                m_afterCr = false;
                continue;
            }
            m_afterCr = c == '\r';
            if (c == '\r' || c == '\n') {
                lines << QString::fromLocal8Bit(m_pending);
                m_pending.clear();
            } else {
                m_pending.append(c);
            }
        }
        return lines;
    }
    // A last line without a break.
    QStringList Finish()
    {
        QStringList rest;
        if (!m_pending.isEmpty())
            rest << QString::fromLocal8Bit(m_pending);
        m_pending.clear();
        return rest;
    }

private:
    QByteArray m_pending;
    bool m_afterCr = false;
};
}

TIniImager::TIniImager(TImageDevice* device, TDeviceState state)
    : m_device(device)
{
    if (state == TDeviceState::Answering)
        ReadDeviceVersions();
}

void TIniImager::KeepRelease(TKeptRelease* kept, const QString& serial)
{
    m_kept = kept;
    m_keptSerial = serial;
}

TIniImager::~TIniImager() = default;

qint32 TIniImager::ParseInteger(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (text.mid(i, 1) == QLatin1String("$")) {
        base = 16;
        i += 1;
    } else if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    }
    const QString digits = text.mid(i);
    // Hexadecimal texts may spell any 32-bit pattern; decimal ones stay within the signed range.
    const qint64 limit = base == 16 ? qint64(0xFFFFFFFF) : qint64(0x7FFFFFFF) + (negative ? 1 : 0);
    bool ok = !digits.isEmpty();
    qint64 value = 0;
    for (QChar c : digits) {
        const int digit = c.unicode() < 128 && c.isDigit() ? c.unicode() - '0'
                          : base == 16 && c.unicode() < 128 && QStringLiteral("abcdef").contains(c.toLower())
                              ? 10 + c.toLower().unicode() - 'a'
                              : -1;
        value = value * base + digit;
        if (digit < 0 || value > limit) {
            ok = false;
            break;
        }
    }
    if (!ok)
        throw EConvertError(QStringLiteral("\"%1\" не является целым числом").arg(text));
    if (negative)
        value = -value;
    return qint32(value);
}

quint16 TIniImager::ParseVersion(const QString& text)
{
    if (text.compare(QLatin1String("PATCH"), Qt::CaseInsensitive) == 0)
        return PatchVersion;
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    const qint32 major = ParseInteger(text.left(dot));
    const qint32 minor = ParseInteger(text.mid(dot + 1));
    return quint16(quint32(major) * 256 + quint32(minor));
}

QString TIniImager::VersionText(quint16 version)
{
    return QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF);
}

void TIniImager::ReadDeviceVersions()
{
    DeviceFirmwareVersion = 0;
    DeviceImageVersion = m_device->ReadWord(Dev::FL_VERSION);
    const quint16 firmware = m_device->ReadWord(Dev::VERSION);
    DeviceFirmwareVersion = firmware == UnversionedFirmware ? 0 : firmware;
}

void TIniImager::SetServerVersions(const QString& firmwareVersion, const QString& imageVersion)
{
    FirmwareVersion = ParseVersion(firmwareVersion);
    ImageVersion = ParseVersion(imageVersion);
}

bool TIniImager::NeedsUpdate() const
{
    return DeviceImageVersion < ImageVersion || DeviceFirmwareVersion < FirmwareVersion;
}

QString TIniImager::ProgrammerPath()
{
    if (!ProgrammerPathSetting().isEmpty())
        return ProgrammerPathSetting();
    return Locations::FlashProgrammer();
}

void TIniImager::SetProgrammerPath(const QString& path) { ProgrammerPathSetting() = path; }

void TIniImager::CheckReleaseLength(qint64 length)
{
    if (length > MaxReleaseLength)
        throw EConvertError(QStringLiteral("Файл обновления слишком велик: %1 байт, допустимо не более %2.")
                                .arg(length).arg(MaxReleaseLength));
}

void TIniImager::Parse(const QString& text)
{
    CheckReleaseLength(text.size());
    QStringList lines = SplitLines(text);
    FirmwareVersion = 0;
    ImageVersion = 0;
    const int img = IndexOfLine(lines, QStringLiteral("[IMAGE]"));
    const int fw = IndexOfLine(lines, QStringLiteral("[FIRMWARE]"));
    const int cmd = IndexOfLine(lines, QStringLiteral("[COMMANDS]"));

    ImageLines.clear();
    if (img >= 0) {
        const int v = IndexOfName(lines, QStringLiteral("VERSION"));
        if (v >= 0 && v < fw) {
            ImageVersion = ParseVersion(ValueOf(lines[v]));
            ImageLines = lines.mid(v + 1, fw - v - 1);
            lines.removeAt(v);
        }
    }

    CommandLines.clear();
    if (cmd >= 0) {
        // Commands that no later header ends (an image before them, no firmware) run to the end
        // of the file rather than being lost.
        const bool lastSection = fw < 0 && img < cmd;
        const int end = lastSection ? int(lines.size()) : qMax(cmd, qMax(fw, img));
        CommandLines = lines.mid(cmd, qMax(0, end - cmd));
    }

    FirmwareLines.clear();
    const int v = IndexOfName(lines, QStringLiteral("VERSION"));
    if (fw >= 0 && v >= fw) {
        const QString value = ValueOf(lines[v]);
        FirmwareVersion = ParseVersion(value);
        const QString joined = lines.join(QStringLiteral("\r\n"));
        const QString marker = QStringLiteral("VERSION=") + value;
        const int at = joined.indexOf(marker);
        if (at >= 0) {
            static const QRegularExpression edges(QStringLiteral("^[\\s]+|[\\s]+$"));
            QString rest = joined.mid(at + marker.size());
            rest.remove(edges);
            if (!rest.isEmpty())
                FirmwareLines = SplitLines(rest);
        }
    }

    DecodeImage();
    CheckCommands();
    CheckFirmwareWord();
}

void TIniImager::CheckFirmwareWord()
{
    m_firmwareWord.reset();
    QList<Bsl::Segment> segments;
    QString why;
    if (Bsl::ParseTiTxt(ProgrammerInput(), &segments, &why))
        m_firmwareWord = Bsl::VersionWordOf(segments);
    // Flashed, such a firmware would report its own version: the device would be taken for up to
    // date, or be updated again on every run.
    if (m_firmwareWord && FirmwareVersion != PatchVersion && *m_firmwareWord != FirmwareVersion)
        throw EConvertError(QStringLiteral("Прошивка в файле обновления имеет версию %1, а не объявленную версию %2.")
                                .arg(VersionText(*m_firmwareWord), VersionText(FirmwareVersion)));
}

void TIniImager::DecodeImage()
{
    m_blocks.clear();
    m_clearWords.clear();
    m_clearLine.clear();
    for (int index = 0; index < ImageLines.size(); ++index) {
        const QString& line = ImageLines[index];
        const QString name = NameOf(line);
        if (line.contains(QLatin1Char(';')) || !name.contains(QLatin1Char(',')))
            continue;
        const int comma = name.indexOf(QLatin1Char(','));
        const qint32 address = ParseInteger(name.left(comma));
        const qint32 size = ParseInteger(name.mid(comma + 1));
        const QString value = ValueOf(line);
        QByteArray bytes;
        int at = 0;
        for (; at + 1 < value.size() && bytes.size() < MaxImageLineBytes; at += 2) {
            bool ok = false;
            const uint byte = value.mid(at, 2).toUInt(&ok, 16);
            if (!ok || !isxdigit(value.at(at).toLatin1()) || !isxdigit(value.at(at + 1).toLatin1()))
                break;
            bytes.append(char(byte));
        }
        // More digits after the longest line a block may carry make it no block either.
        const bool overlong = bytes.size() == MaxImageLineBytes && at < value.size() && isxdigit(value.at(at).toLatin1());
        if (bytes.size() != size || overlong)
            throw EConvertError(ImageConvertError);
        // A block there would overwrite measurement headers and data, getting round the rule that
        // measurements the service has not accepted are never erased; past the end of the
        // measurement memory lies nothing a release may address.
        if (quint32(address) >= Dev::DATA0 || quint64(quint32(address)) + quint64(size) > Dev::DATA0)
            throw EConvertError(QStringLiteral("Блок образа \"%1\" попадает в память измерений прибора (адреса от %2 и выше): "
                                               "файл обновления отклонён.")
                                    .arg(name, QString::number(Dev::DATA0, 16).toUpper()));
        m_blocks.append({index, quint32(address), bytes});
    }
    const int clear = IndexOfName(ImageLines, QStringLiteral("CLEAR"));
    if (clear >= 0) {
        m_clearLine = ImageLines[clear];
        const QString words = ValueOf(ImageLines[clear]).toUpper();
        for (const char* word : {"USERS", "MEASURES", "ALARM"})
            if (words.contains(QLatin1String(word)))
                m_clearWords << QLatin1String(word);
    }
}

void TIniImager::CheckCommands() const
{
    for (const QString& line : CommandLines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).contains(QLatin1Char(';')))
            continue;
        if (Is(line.left(eq), "SETTIME"))
            CommandTime(line.mid(eq + 1));
    }
}

QByteArray TIniImager::ProgrammerInput() const
{
    QByteArray input;
    for (const QString& line : FirmwareLines)
        input += line.toLatin1() + "\r\n";
    return input;
}

void TIniImager::WriteImage()
{
    if (OnImageStart)
        OnImageStart(this, int(ImageLines.size()));
    // The block that writes the image's version word goes last: an image cut short keeps its old
    // version and is written again, whole, on the next run.
    QList<TImageBlock> blocks = m_blocks;
    std::stable_partition(blocks.begin(), blocks.end(), [](const TImageBlock& block) {
        return quint64(block.Address) + quint64(block.Bytes.size()) <= Dev::FL_VERSION || block.Address >= Dev::FL_VERSION + 2;
    });
    for (const TImageBlock& block : blocks) {
        if (!block.Bytes.isEmpty())
            m_device->WriteMemory(block.Address, block.Bytes);
        if (OnImageBlock)
            OnImageBlock(this, block.Index, int(block.Bytes.size()), block.Address);
        Idle();
    }
    ApplyClearWords();
    if (OnImageDone)
        OnImageDone(this);
}

void TIniImager::ApplyClearWords()
{
    for (const QString& word : m_clearWords) {
        if (word == QLatin1String("USERS")) {
            m_device->ClearCards();
        } else if (word == QLatin1String("MEASURES")) {
            ClearMeasurements(m_clearLine);
        } else {
            m_device->ClearAlarm();
            m_device->SetClock(QDateTime::currentDateTime());
        }
    }
}

bool TIniImager::ClearMeasurements(const QString& command)
{
    if (m_device->ClearMeasurements())
        return true;
    if (OnSkipped)
        OnSkipped(this, UpdateMessages::MeasuresKept(command));
    return false;
}

void TIniImager::RunCommands()
{
    for (const QString& line : CommandLines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).contains(QLatin1Char(';')))
            continue;
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (Is(name, "USERS") && Is(value, "CLEAR"))
            m_device->ClearCards();
        else if (Is(name, "ALARM") && Is(value, "CLEAR"))
            m_device->ClearAlarm();
        else if (Is(name, "SETTIME"))
            m_device->SetClock(CommandTime(value));
        // A command that was not carried out is reported as such, not as done.
        else if (Is(name, "MEASURES") && Is(value, "CLEAR") && !ClearMeasurements(line))
            continue;
        if (OnCommand)
            OnCommand(this, name, value);
    }
    if (OnCommandsDone)
        OnCommandsDone(this);
}

void TIniImager::Apply(const QString& text)
{
    if (OnStart)
        OnStart(this);
    Parse(text);
    if (DeviceFirmwareVersion < FirmwareVersion) {
        if (m_kept)
            m_kept->Keep({m_keptSerial, DeviceFirmwareVersion, FirmwareVersion, QDateTime::currentDateTimeUtc()}, text);
        ProgramOrThrow();
    }
    if (DeviceImageVersion < ImageVersion)
        WriteImage();
    RunCommands();
    if (OnDone)
        OnDone(this);
}

void TIniImager::Recover(const QString& text)
{
    if (OnStart)
        OnStart(this);
    Parse(text);
    if (FirmwareLines.isEmpty())
        throw EConvertError(QStringLiteral("В файле обновления нет встроенного программного обеспечения."));
    ProgramOrThrow();
    if (OnDone)
        OnDone(this);
}

void TIniImager::Idle() const
{
    if (OnIdle)
        OnIdle();
}

void TIniImager::ProgramOrThrow()
{
    const int result = ProgramFirmware();
    if (result != 0)
        throw EException(QStringLiteral("Программа прошивки завершилась с ошибкой (код %1).").arg(result));
}

int TIniImager::ProgramFirmware()
{
    Idle();
    const QString programmer = ProgrammerPath();
    if (!QFileInfo(programmer).isExecutable())
        throw EException(QStringLiteral("Программа прошивки не найдена: %1").arg(programmer));

    // The update file lives in a folder of our own (mode 0700), removed with everything in it.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw EException(QStringLiteral("Не удалось создать временную папку: %1").arg(folder.errorString()));
    const QString updateFile = folder.filePath(QStringLiteral("update.txt"));

    m_device->Close();

    int result = 1;
    bool started = false;
    const auto reopen = [&] {
        folder.remove();
        Clock::Sleep(ReopenPauseMs);
        m_device->Open();
    };
    const auto done = [&] {
        if (OnFirmwareDone)
            OnFirmwareDone(this, result);
    };
    try {
        // The user may decline here (the MENU prompt unanswered): the device gets its port back,
        // and no run is reported, since none began.
        if (OnFirmwareStart)
            OnFirmwareStart(this);
        started = true;
        QFile file(updateFile);
        if (file.open(QIODevice::WriteOnly) && file.write(ProgrammerInput()) >= 0 && file.flush()) {
            file.close();
            result = RunProgrammer(updateFile);
        }
    } catch (...) {
        // The programmer's own complaint is what the user must see, whatever the reopening says.
        try {
            reopen();
            if (started)
                done();
        } catch (const EException&) {
        }
        throw;
    }
    reopen();
    const QString fault = result == 0 ? VersionFault() : QString();
    if (!fault.isEmpty())
        result = 1;
    // Only a device that reports the new firmware lets the kept release go. A release that stays
    // only waits for the next update to replace it: the device has its firmware, and the rest of
    // the release still goes to it.
    if (result == 0 && m_kept) {
        try {
            m_kept->Drop();
        } catch (const EException& e) {
            if (OnSkipped)
                OnSkipped(this, e.Message());
        }
    }
    done();
    if (!fault.isEmpty())
        throw EException(fault);
    return result;
}

QString TIniImager::VersionFault()
{
    const std::optional<quint16> expected = FirmwareVersion != PatchVersion ? std::optional<quint16>(FirmwareVersion) : m_firmwareWord;
    if (!expected)
        return {};
    const quint16 reported = m_device->ReadWord(Dev::VERSION);
    if (reported == *expected)
        return {};
    return QStringLiteral("После прошивки прибор сообщает версию ПО %1 вместо %2.")
        .arg(reported == UnversionedFirmware ? QStringLiteral("без номера") : VersionText(reported), VersionText(*expected));
}

int TIniImager::RunProgrammer(const QString& updateFile)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setWorkingDirectory(QFileInfo(ProgrammerPath()).absolutePath());
    m_device->Close();
    process.start(ProgrammerPath(), {m_device->PortName(), updateFile});
    if (!process.waitForStarted())
        return 1;

    // An error line ends the run at once; the programmer is not waited for.
    struct TStopProgrammer {
        QProcess& process;
        ~TStopProgrammer()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
            }
        }
    } stop{process};

    // The program has ended: the programmer is stopped, not waited for, and what it said
    // meanwhile is not shown.
    const auto stopIfEnded = [] {
        if (Clock::WaitsEnded())
            throw EException(QStringLiteral("BSL: прервано, программа завершается."));
    };
    TOutputLines splitter;
    const auto handle = [&](QString line) {
        stopIfEnded();
        int kind = 0;
        static const QString warning = QStringLiteral("WARNING:"), error = QStringLiteral("ERROR:");
        if (line.contains(warning)) {
            line = line.mid(line.indexOf(warning) + warning.size());
            kind = 1;
        }
        if (line.contains(error)) {
            line = line.mid(line.indexOf(error) + error.size());
            kind = 2;
        }
        line = line.trimmed();
        if (line.compare(QLatin1String("Programming..."), Qt::CaseInsensitive) == 0 && OnProgramming)
            OnProgramming(this);
        if (kind == 2)
            throw EException(QStringLiteral("BSL: ") + line);
        if (OnProgrammerLine)
            OnProgrammerLine(this, line, kind);
        Idle();
    };
    const QDeadlineTimer limit(ProgrammerLimitMs);
    for (;;) {
        stopIfEnded();
        const bool running = process.state() != QProcess::NotRunning;
        if (running && limit.hasExpired())
            throw EException(QStringLiteral("Программа прошивки не закончила работу за %1 с и остановлена.")
                                 .arg(ProgrammerLimitMs / 1000));
        // Short waits: the caller's wait runs between them.
        if (running && process.bytesAvailable() == 0)
            process.waitForReadyRead(10);
        const QByteArray piece = process.read(100);
        if (piece.isEmpty() && !running)
            break;
        for (const QString& line : splitter.Feed(piece))
            handle(line);
        Idle();
    }
    for (const QString& line : splitter.Finish())
        handle(line);
    if (process.exitStatus() != QProcess::NormalExit)
        return 1;
    return process.exitCode();
}
