#pragma once
// A release of the web service as text: the flash image, the firmware for the programmer and the
// maintenance commands, taken apart and checked before anything of it reaches a device.
#include "platform/Exception.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// A text of a release or a version that is not what it should be.
class EConvertError : public EException {
public:
    using EException::EException;
};

class TReleaseFile {
public:
    // "PATCH" (any case) is 0xFFFF, a text without "." is 0, "major.minor" is
    // major * 256 + minor kept to 16 bits. Throws EConvertError when a part is no integer.
    static quint16 ParseVersion(const QString& text);
    // An integer as the release file writes it: leading blanks and a sign, then decimal digits
    // or hexadecimal ones after "$" or "0x". Throws EConvertError otherwise.
    static qint32 ParseInteger(const QString& text);
    // "major.minor" of a version word.
    static QString VersionText(quint16 version);

    // The longest release text taken, in characters. A release can write no more than the
    // device's memory outside its measurements (registers, pictures and 256 card slots: 640 KB,
    // 1.3 MB as hexadecimal text) and a full firmware flash (48.25 KB, about 160 KB of TI-TXT):
    // some 1.5 MB in all; the rest is room for comments.
    static constexpr qint64 MaxReleaseLength = 4 * 1024 * 1024;
    // Throws EConvertError for a release of that many characters above MaxReleaseLength.
    static void CheckReleaseLength(qint64 length);

    // Takes a release apart. Everything it holds is checked here (numbers, image bytes, clock
    // texts, the firmware's own version word against the declared version), so that a release
    // that does not parse fails before anything reaches the device.
    void Parse(const QString& text);

    // One decoded line of the flash image.
    struct TImageBlock {
        int Index;          // in ImageLines
        quint32 Address;
        QByteArray Bytes;
    };
    const QList<TImageBlock>& ImageBlocks() const { return m_blocks; }
    // The words of the image's CLEAR line that act on the device, in the order they act.
    const QStringList& ClearWords() const { return m_clearWords; }
    // The image's CLEAR line as the release writes it; empty without one.
    const QString& ClearLine() const { return m_clearLine; }

    // A line of the commands that acts: it names something, and no ";" comments it out.
    struct TCommand {
        QString Line;
        QString Name;
        QString Value;
        // The name is name, and the value value unless that is none (any case).
        bool Is(const char* name, const char* value = nullptr) const;
    };
    QList<TCommand> Commands() const;
    // The time a SETTIME command sets: NOW, or a date and time as the user writes them.
    // Throws EConvertError for any other text.
    static QDateTime CommandTime(const QString& value);

    // The firmware text as the programmer receives it (lines ending in CR LF).
    QByteArray ProgrammerInput() const;
    // The version word the firmware carries at its version address; none when the text is not
    // one the programmer reads or does not write that word.
    std::optional<quint16> FirmwareWord() const { return m_firmwareWord; }
    // The version a device reports once it runs this release's firmware: the declared one, or
    // for a PATCH the firmware's own word; none when a PATCH firmware carries no word.
    std::optional<quint16> ExpectedFirmwareVersion() const;

    QStringList ImageLines;
    QStringList FirmwareLines;
    QStringList CommandLines;
    quint16 FirmwareVersion = 0;
    quint16 ImageVersion = 0;

private:
    void DecodeImage();
    void CheckCommands() const;
    void CheckFirmwareWord();

    QList<TImageBlock> m_blocks;
    QStringList m_clearWords;
    QString m_clearLine;
    std::optional<quint16> m_firmwareWord;
};
