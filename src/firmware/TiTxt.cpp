/*
 * Turns TI-TXT text into segments line by line. An address line opens a segment, byte lines extend
 * the last one, and q ends the parse with success, leaving what follows unread. After a failure
 * the segments parsed so far remain in the list.
 */
#include "firmware/TiTxt.h"

#include <QList>
#include <cctype>

namespace Bsl {
namespace {
bool AllHex(const QByteArray& text)
{
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return !text.isEmpty();
}
}

bool ParseTiTxt(const QByteArray& text, QList<Segment>* segments, QString* error)
{
    segments->clear();
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const auto fail = [&](const QString& why) {
            *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        };
        if (line.isEmpty())
            continue;
        if (line == "q" || line == "Q")
            return true;
        if (line.startsWith('@')) {
            bool ok = false;
            const uint address = line.mid(1).toUInt(&ok, 16);
            // toUInt would also accept a 0x prefix, which AllHex rules out; nine characters are
            // the @ and eight digits, a full 32-bit address.
            if (!ok || !AllHex(line.mid(1)) || line.size() > 9)
                return fail(QStringLiteral("bad address \"%1\"").arg(QString::fromLatin1(line)));
            segments->append(Segment{address, QByteArray()});
            continue;
        }
        if (segments->isEmpty())
            return fail(QStringLiteral("data before the first address"));
        // simplified() reduces runs of blanks and tabs to one space, so split yields no empty
        // items.
        for (const QByteArray& item : line.simplified().split(' ')) {
            bool ok = false;
            const uint byte = item.toUInt(&ok, 16);
            if (!ok || !AllHex(item) || item.size() != 2)
                return fail(QStringLiteral("bad byte \"%1\"").arg(QString::fromLatin1(item)));
            segments->last().bytes.append(char(byte));
        }
    }
    *error = QStringLiteral("no end mark \"q\"");
    // A text cut off before q is refused even when each of its lines parsed.
    return false;
}
}
