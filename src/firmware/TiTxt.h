#pragma once
// The programmer's input: TI-TXT ("@ADDR" lines, lines of hexadecimal bytes, "q" at the end).
#include <QByteArray>
#include <QList>
#include <QString>

namespace Bsl {
struct Segment {
    quint32 address;
    QByteArray bytes;
};

// The segments of the text in file order; false with a message naming the line otherwise.
bool ParseTiTxt(const QByteArray& text, QList<Segment>* segments, QString* error);
}
