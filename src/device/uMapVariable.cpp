/*
 * Keeps a local copy of one piece of registrator memory and moves it over the link as a block.
 * Read fills the buffer from the bound address and Write sends it back; the typed accessors work
 * on the buffer alone, so a changed value reaches the device with the next Write. ReadValue and
 * WriteByte run that cycle on a temporary variable. The buffer must keep its size, because both
 * transfers use the fixed size as their length. BitmapToPicture needs no device and fills a
 * caller's array.
 */
#include "uMapVariable.h"

#include "Exception.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "SystemText.h"

#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <cctype>

TMapVariable::TMapVariable(TDevice* device, const QString& name, quint32 address, quint16 size)
    : m_device(device), m_address(address), m_varName(name), m_size(size), m_data(size, '\0')
{
}

void TMapVariable::Read() { m_device->ReadBlock(m_address, m_data.data(), m_size); }

void TMapVariable::Write() { m_device->WriteBlock(m_address, m_data.constData(), m_size); }

void TMapVariable::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() != m_size)
        return;
    const QByteArray bytes = file.readAll();
    // A read that fails part-way returns fewer bytes, hence the second size check; the buffer then
    // keeps its old contents and no error is raised.
    if (bytes.size() == m_size)
        m_data = bytes;
}

void TMapVariable::SaveToFile(const QString& fileName)
{
    // QSaveFile replaces the target at commit, so a failure in any of the three steps leaves an
    // existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_data) != m_data.size() || !file.commit())
        throw EException(QString("Не удалось записать файл %1: %2").arg(fileName, SystemText::OfFile(file)));
}

quint8 TMapVariable::AsByte() const { return quint8(m_data[0]); }

void TMapVariable::SetAsByte(quint8 value) { m_data[0] = char(value); }

// The quint8 casts keep a signed char from spreading its sign bit: bytes 0x80 0x01 must give
// 0x0180, not 0xFF80.
quint16 TMapVariable::AsWord() const { return quint16(quint8(m_data[0]) | (quint8(m_data[1]) << 8)); }

void TMapVariable::SetAsWord(quint16 value)
{
    m_data[0] = char(value & 0xFF);
    m_data[1] = char(value >> 8);
}

quint32 TMapVariable::U32At(int offset) const
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(m_data[offset + i]);
    return value;
}

void TMapVariable::SetU32At(int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        m_data[offset + i] = char((value >> (8 * i)) & 0xFF);
}

qint32 TMapVariable::AsInteger() const { return qint32(U32At(0)); }

void TMapVariable::SetAsInteger(qint32 value) { SetU32At(0, quint32(value)); }

QByteArray TMapVariable::TextAt(int offset, int maxLength) const
{
    const QByteArray field = m_data.mid(offset, maxLength);
    const int end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

// "  42" gives 42 and "42 " gives -1; the text "-1" also gives -1, so a caller cannot tell it from
// a bad field.
int TMapVariable::NumberAt(int offset, int maxLength) const
{
    QByteArray text = TextAt(offset, maxLength);
    int start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    text = text.mid(start);
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt takes a sign as C does but also forgives white space after the digits; a number
    // text must end with its last digit.
    return ok && !text.isEmpty() && std::isdigit(uchar(text.back())) ? value : -1;
}

void TMapVariable::SetTextAt(int offset, int maxLength, const QByteArray& text)
{
    const QByteArray cut = text.left(maxLength);
    // Zeroing the whole field first removes the tail of a longer old text. A text of exactly
    // maxLength bytes ends up without a terminator, which TextAt accepts.
    std::fill(m_data.begin() + offset, m_data.begin() + offset + maxLength, '\0');
    std::copy(cut.begin(), cut.end(), m_data.begin() + offset);
}

qint64 TMapVariable::ReadValue(TDevice* device, quint32 address, quint16 size)
{
    TMapVariable variable(device, QString(), address, size);
    variable.Read();
    switch (size) {
    case 1: return variable.AsByte();
    case 2: return variable.AsWord();
    // Four bytes come back signed, so 0xFFFFFFFF is -1; sizes 1 and 2 are never negative.
    default: return variable.AsInteger();
    }
}

void TMapVariable::WriteByte(TDevice* device, quint32 address, quint8 value)
{
    TMapVariable variable(device, QString(), address, 1);
    variable.SetAsByte(value);
    variable.Write();
}

void TUserpic::BitmapToPicture(const QImage& bitmap, char* picture)
{
    const int dataSize = Dev::PICTURE_SIZE - 4;
    std::fill(picture + 4, picture + Dev::PICTURE_SIZE, '\0');
    const quint8 width = quint8(bitmap.width() & 0xFF);
    // A page is eight pixel rows, rounded up: a height of 10 takes 2 pages.
    const quint8 pages = quint8((bitmap.height() / 8 + (bitmap.height() % 8 ? 1 : 0)) & 0xFF);
    picture[2] = char(width);
    picture[3] = char(pages);
    for (int p = 0; p < pages; ++p) {
        for (int c = 0; c < width; ++c) {
            const quint16 index = quint16(width * p + c);
            // What does not fit in the 1020 data bytes is dropped: at 128 by 64 pixels the last
            // four columns of page 7 are lost.
            if (index >= dataSize)
                continue;
            quint8 column = 0;
            for (int i = 0; i < 8; ++i) {
                // Shifting before setting the top bit leaves the page's first row in bit 0 and its
                // eighth in bit 7.
                column >>= 1;
                const int row = 8 * p + i;
                const bool inside = c < bitmap.width() && row < bitmap.height();
                if (inside && (bitmap.pixel(c, row) & 0xFFFFFF) != 0)
                    column |= 0x80;
            }
            picture[4 + index] = char(column);
        }
    }
}
