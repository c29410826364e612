/*
 * Puts the flash programmer's English lines into Russian by matching each against a table of
 * patterns. ProgrammerText and ProgrammerDetail share the lookup in Known, so the wording and the
 * detail flag of a line come from the same entry. Captured parts go through ProgrammerText again,
 * which lets a loader's answer inside a longer line be translated by its own entry. Text that no
 * entry matches is handed to SystemText.
 */
#include "ProgrammerText.h"

#include "SystemText.h"

#include <QRegularExpression>

namespace {

// The first entry that matches wins, so an exact line has to stand before a general one: "Read
// failed at (\S+): broken answer" comes before "Read failed at (\S+): (.+)", which would match it
// too. The text needs one placeholder for each capture of its pattern.
struct TLine {
    const char* pattern;   // the programmer's line, whole
    const char* text;      // %1, %2: its captures, themselves put into Russian
    bool detail = false;   // see ProgrammerDetail
};

// The loader's answers come inside other lines; they are put into Russian the same way.
const TLine kLines[] = {
    {"Synchronizing\\.\\.\\.", "Связь с загрузчиком прибора..."},
    {"Erasing\\.\\.\\.", "Стирание памяти программы прибора..."},
    {"Programming\\.\\.\\.", "Запись программы в прибор..."},
    {"Verifying\\.\\.\\.", "Проверка записанного..."},
    {"Block (\\d+) of (\\d+): (\\S+), (\\d+) bytes", "Блок %1 из %2: адрес %3, %4 байт", true},
    {"Done: (\\d+) blocks written and verified", "Готово: блоков записано и проверено: %1", true},
    {"Checksum error at (\\S+), block sent again", "Ошибка контрольной суммы по адресу %1, блок передан повторно", true},
    {"The firmware carries no version word at (\\S+)", "В программе прибора нет слова версии по адресу %1"},
    {"Synchronization failed", "Нет связи с загрузчиком прибора"},
    {"Erase failed: (.+)", "Не удалось стереть память программы: %1"},
    {"Write failed at (\\S+): (.+)", "Не удалось записать блок по адресу %1: %2"},
    {"Read failed at (\\S+): broken answer", "Не удалось прочитать блок по адресу %1: ответ искажён"},
    {"Read failed at (\\S+): (.+)", "Не удалось прочитать блок по адресу %1: %2"},
    {"Verify failed at (\\S+)", "Записанное не совпадает с программой по адресу %1"},
    {"Start failed: (.+)", "Не удалось запустить программу прибора: %1"},
    {"Cannot open (\\S+): (.+)", "Не удалось открыть порт %1: %2"},
    {"Cannot read (.+): (.+)", "Не удалось прочитать файл %1: %2"},
    {"Bad update file, (.+)", "Файл обновления повреждён: %1"},
    {"segment at (\\S+) of (\\d+) bytes lies outside the flash", "участок по адресу %1 (%2 байт) выходит за пределы памяти программы"},
    {"segments at (\\S+) and (\\S+) overlap", "участки по адресам %1 и %2 перекрываются"},
    {"no firmware bytes", "в файле нет программы"},
    {"no answer from the loader", "загрузчик не отвечает"},
    {"checksum error", "ошибка контрольной суммы"},
    {"address outside the flash", "адрес вне памяти программы"},
    {"flash not erased", "память не стёрта"},
    {"command refused", "команда отвергнута"},
    {"unexpected answer (\\S+)", "неожиданный ответ %1"},
};

}

namespace {

// The known line line is, with its match; none when it is not known.
const TLine* Known(const QString& line, QRegularExpressionMatch& match)
{
    for (const TLine& known : kLines) {
        // Anchoring makes the pattern cover the whole line, so a known phrase inside a longer line
        // does not match by itself.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(QString::fromLatin1(known.pattern)));
        match = pattern.match(line);
        if (match.hasMatch())
            return &known;
    }
    return nullptr;
}

}

bool ProgrammerDetail(const QString& line)
{
    QRegularExpressionMatch match;
    const TLine* known = Known(line, match);
    // The "BSL: " prefix is not taken off here and no pattern begins with it, so an error carrying
    // it does not count as detail.
    return known && known->detail;
}

QString ProgrammerText(const QString& line)
{
    static const QString error = QStringLiteral("BSL: ");
    // "BSL: Erase failed: flash not erased" loses its prefix here, matches the erase entry, and
    // its capture is translated in turn: "Ошибка программатора: Не удалось стереть память
    // программы: память не стёрта".
    if (line.startsWith(error))
        return "Ошибка программатора: " + ProgrammerText(line.mid(error.size()));
    QRegularExpressionMatch match;
    if (const TLine* known = Known(line, match)) {
        QString text = QString::fromUtf8(known->text);
        // Each arg call fills the lowest placeholder left, so captures land in order. The
        // recursion ends because a pattern with captures also has fixed text, which makes every
        // capture shorter than its line.
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            text = text.arg(ProgrammerText(match.captured(i)));
        return text;
    }
    // The programmer words a system error as the system does, in its own locale.
    return SystemText::OfQt(line);
}
