/*
 * Splits the text of an update file into image, commands and firmware, and throws EConvertError
 * when a part does not hold together. Parse finds the section headers, takes the image with its
 * VERSION line first, then the commands and the firmware, and finally runs DecodeImage,
 * CheckCommands and CheckFirmwareWord over the lines it has stored. Commands, ProgrammerInput and
 * ExpectedFirmwareVersion work from those stored results, so they need a Parse that succeeded.
 * Fields are filled along the way: after an exception they may hold parts of the refused text.
 */
#include "maintenance/ReleaseFile.h"

#include "device/uDeviceConst.h"
#include "firmware/FirmwareLayout.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
// A release that declares PATCH is newer than any device and names no version of its own.
constexpr quint16 PatchVersion = 0xFFFF;
constexpr int MaxImageLineBytes = 4096;
const QString ImageConvertError = QStringLiteral("Device image convert error");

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
    // Names are compared without regard to case but are not trimmed, and the first match wins.
    // Parse relies on this when it looks for VERSION twice.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QLatin1Char('=')) && NameOf(lines[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IndexOfLine(const QStringList& lines, const QString& header)
{
    // The whole line has to equal the header, so "[IMAGE]" with a space after it is not one.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].compare(header, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Lines end in CR LF, LF or CR; a break at the very end opens no further line.
QStringList SplitLines(const QString& text)
{
    // CR LF stands first in the pattern so that it counts as one break; otherwise each such ending
    // would add a blank line.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList lines = text.split(lineBreak);
    // Only one empty line is taken off: "a\n\n" gives "a" and an empty line, and an empty text
    // gives no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool IsWord(const QString& text, const char* word) { return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }
}

qint32 TReleaseFile::ParseInteger(const QString& text)
{
    // Accepts leading spaces, a sign, and "$" or "0x" for hexadecimal: "$1F" is 31. Anything after
    // the digits, even a space, is refused, and so is a prefix with no digits.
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
        // The limit is checked after every digit, so the 64-bit value cannot overflow however long
        // the text is.
        if (digit < 0 || value > limit) {
            ok = false;
            break;
        }
    }
    if (!ok)
        throw EConvertError(QStringLiteral("\"%1\" не является целым числом").arg(text));
    if (negative)
        value = -value;
    // A hexadecimal value above the signed range wraps: "$FFFFFFFF" comes back as -1. DecodeImage
    // casts addresses back to quint32 and so regains the full value.
    return qint32(value);
}

quint16 TReleaseFile::ParseVersion(const QString& text)
{
    if (text.compare(QLatin1String("PATCH"), Qt::CaseInsensitive) == 0)
        return PatchVersion;
    // The text is split at its first dot, so "1.2.3" fails on "2.3", while a text without a dot
    // means version 0.
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    const qint32 major = ParseInteger(text.left(dot));
    const qint32 minor = ParseInteger(text.mid(dot + 1));
    // The major number goes into the high byte and the minor into the low one: "2.5" gives 2 * 256
    // + 5 = 517, which VersionText turns back into "2.5".
    return quint16(quint32(major) * 256 + quint32(minor));
}

QString TReleaseFile::VersionText(quint16 version)
{
    return QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF);
}

void TReleaseFile::CheckReleaseLength(qint64 length)
{
    if (length > MaxReleaseLength)
        throw EConvertError(QStringLiteral("Файл обновления слишком велик: %1 байт, допустимо не более %2.")
                                .arg(length).arg(MaxReleaseLength));
}

void TReleaseFile::Parse(const QString& text)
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
        // The first VERSION line belongs to the image only if it stands above [FIRMWARE]. With no
        // firmware section fw is -1, and no image is taken.
        if (v >= 0 && v < fw) {
            ImageVersion = ParseVersion(ValueOf(lines[v]));
            ImageLines = lines.mid(v + 1, fw - v - 1);
            // Taking the line out lets the next search find the firmware's VERSION. Everything
            // below moves up by one while fw and cmd keep their old values. With the image's
            // VERSION at 1, [FIRMWARE] at 3 and its VERSION at 4, the latter is now at 3, equal to
            // fw; this is why the test further down is v >= fw.
            lines.removeAt(v);
        }
    }

    CommandLines.clear();
    if (cmd >= 0) {
        // Commands that no later header ends (an image before them, no firmware) run to the end
        // of the file rather than being lost.
        const bool lastSection = fw < 0 && img < cmd;
        const int end = lastSection ? int(lines.size()) : qMax(cmd, qMax(fw, img));
        // The span may take in a section header at either end; it does no harm, since Commands
        // passes over lines without "=".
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
            // Blank lines around the firmware text are dropped, those inside it stay.
            rest.remove(edges);
            if (!rest.isEmpty())
                FirmwareLines = SplitLines(rest);
        }
    }

    DecodeImage();
    CheckCommands();
    // Comes after the firmware part because it reads FirmwareLines and FirmwareVersion.
    CheckFirmwareWord();
}

void TReleaseFile::CheckFirmwareWord()
{
    m_firmwareWord.reset();
    QList<Bsl::Segment> segments;
    QString why;
    // Without a readable firmware text there is no word and nothing to compare. A PATCH release is
    // not compared either; its word serves as the expected version in ExpectedFirmwareVersion.
    if (Bsl::ParseTiTxt(ProgrammerInput(), &segments, &why))
        m_firmwareWord = Bsl::VersionWordOf(segments);
    // Flashed, such a firmware would report its own version: the device would be taken for up to
    // date, or be updated again on every run.
    if (m_firmwareWord && FirmwareVersion != PatchVersion && *m_firmwareWord != FirmwareVersion)
        throw EConvertError(QStringLiteral("Прошивка в файле обновления имеет версию %1, а не объявленную версию %2.")
                                .arg(VersionText(*m_firmwareWord), VersionText(FirmwareVersion)));
}

void TReleaseFile::DecodeImage()
{
    m_blocks.clear();
    m_clearWords.clear();
    m_clearLine.clear();
    for (int index = 0; index < ImageLines.size(); ++index) {
        const QString& line = ImageLines[index];
        const QString name = NameOf(line);
        // A ";" anywhere puts the line out of use, and a name without a comma, such as CLEAR, is
        // no block.
        if (line.contains(QLatin1Char(';')) || !name.contains(QLatin1Char(',')))
            continue;
        const int comma = name.indexOf(QLatin1Char(','));
        // A block reads "address,size=hex bytes": "$1000,2=A1B2" puts the two bytes A1 and B2 at
        // address 4096.
        const qint32 address = ParseInteger(name.left(comma));
        const qint32 size = ParseInteger(name.mid(comma + 1));
        const QString value = ValueOf(line);
        QByteArray bytes;
        int at = 0;
        for (; at + 1 < value.size() && bytes.size() < MaxImageLineBytes; at += 2) {
            bool ok = false;
            const uint byte = value.mid(at, 2).toUInt(&ok, 16);
            // Both characters are checked one by one because toUInt would also take a pair such as
            // "+5". The first pair that is not hexadecimal ends the data.
            if (!ok || !isxdigit(value.at(at).toLatin1()) || !isxdigit(value.at(at + 1).toLatin1()))
                break;
            bytes.append(char(byte));
        }
        // More digits after the longest line a block may carry make it no block either.
        const bool overlong = bytes.size() == MaxImageLineBytes && at < value.size() && isxdigit(value.at(at).toLatin1());
        // The declared size has to match the bytes read: "$1000,3=A1B2" is refused. This also
        // rules out a negative size before the range check below.
        if (bytes.size() != size || overlong)
            throw EConvertError(ImageConvertError);
        // A block there would overwrite measurement headers and data, getting round the rule that
        // measurements the service has not accepted are never erased; past the end of the
        // measurement memory lies nothing a release may address.
        if (quint32(address) >= Dev::DATA0 || quint64(quint32(address)) + quint64(size) > Dev::DATA0)
            throw EConvertError(QStringLiteral("Блок образа \"%1\" попадает в память измерений прибора (адреса от %2 и выше): "
                                               "файл обновления отклонён.")
                                    .arg(name, QString::number(Dev::DATA0, 16).toUpper()));
        // The line's index goes with the block, tying it to its place in ImageLines.
        m_blocks.append({index, quint32(address), bytes});
    }
    const int clear = IndexOfName(ImageLines, QStringLiteral("CLEAR"));
    if (clear >= 0) {
        m_clearLine = ImageLines[clear];
        const QString words = ValueOf(ImageLines[clear]).toUpper();
        // The words are searched for inside the value, so their separator does not matter. They
        // are stored in the order of this list, each once, whatever the file's order.
        for (const char* word : {"USERS", "MEASURES", "ALARM"})
            if (words.contains(QLatin1String(word)))
                m_clearWords << QLatin1String(word);
    }
}

bool TReleaseFile::TCommand::Is(const char* name, const char* value) const
{
    // A null value matches any value, so only the name counts.
    return IsWord(Name, name) && (!value || IsWord(Value, value));
}

QList<TReleaseFile::TCommand> TReleaseFile::Commands() const
{
    QList<TCommand> commands;
    for (const QString& line : CommandLines) {
        const int eq = line.indexOf(QLatin1Char('='));
        // Only a ";" before the "=" disables a command: ";SETTIME=NOW" is skipped, while a ";" in
        // the value is kept.
        if (eq >= 0 && !line.left(eq).contains(QLatin1Char(';')))
            commands.append({line, line.left(eq), line.mid(eq + 1)});
    }
    return commands;
}

QDateTime TReleaseFile::CommandTime(const QString& value)
{
    if (IsWord(value, "NOW"))
        return QDateTime::currentDateTime();
    const QLocale locale;
    const QString withSeconds = locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + locale.timeFormat(QLocale::LongFormat);
    // The forms of the default locale are tried before ISO, the one with the long time format
    // first. A value that fits none of them throws.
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

void TReleaseFile::CheckCommands() const
{
    for (const TCommand& command : Commands())
        if (command.Is("SETTIME"))
            CommandTime(command.Value);
}

QByteArray TReleaseFile::ProgrammerInput() const
{
    QByteArray input;
    // Every line gets CR LF whatever break the release file used; without firmware the result is
    // empty.
    for (const QString& line : FirmwareLines)
        input += line.toLatin1() + "\r\n";
    return input;
}

std::optional<quint16> TReleaseFile::ExpectedFirmwareVersion() const
{
    // A PATCH release declares no number of its own, so the word found in its firmware is used, or
    // none if there was no word. A release without a firmware section gives 0, not none.
    return FirmwareVersion != PatchVersion ? std::optional<quint16>(FirmwareVersion) : m_firmwareWord;
}
