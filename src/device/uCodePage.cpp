#include "uCodePage.h"

#include <QHash>
#include <QStringDecoder>

namespace {
// Every character that has a byte in the code page, with that byte. Built from the decoder so
// that both directions agree; a byte the code page leaves undefined maps no character.
const QHash<char32_t, char>& CodePageBytes()
{
    static const QHash<char32_t, char> bytes = [] {
        QHash<char32_t, char> table;
        for (int b = 0; b < 256; ++b) {
            const QString text = FromCp1251(QByteArray(1, char(b)));
            if (text.size() == 1 && text[0] != QChar::ReplacementCharacter)
                table.insert(text[0].unicode(), char(b));
        }
        return table;
    }();
    return bytes;
}
}

// A character without a byte in the code page is written as "?", as the device's own software
// writes it; the converter's substitute 0x1A would reach the device as a control byte.
QByteArray ToCp1251(const QString& text)
{
    const QHash<char32_t, char>& bytes = CodePageBytes();
    QByteArray result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        result.append(bytes.value(c, '?'));
    return result;
}

QString FromCp1251(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}
