/*
 * Turns text into the packed one-bit pictures that the display takes. Text is painted white on a
 * black 128 x 64 canvas, and FromImage folds the canvas into bytes of eight rows each behind a
 * four-byte header. CardPictures and Screen share this path and differ in font size, band height
 * and the part of the result they keep.
 */
#include "NamePicture.h"
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace RegSim::NamePicture {
namespace {
constexpr int DATA = SIZE - 4;

QImage Blank()
{
    QImage image(128, 64, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// Draws the text centred across the width and within the given band height, as the program
// lays out a card name (pixel sizes of 8 and 13 points at 96 dots per inch).
void DrawCentred(QImage& image, const QString& text, int pixelSize, int band)
{
    if (!CanDrawText())
        return;
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Text wider than the canvas gets a negative x and loses both ends evenly: 148 pixels start at
    // -10.
    const int x = (128 - metrics.horizontalAdvance(text)) / 2;
    const int y = (band - metrics.height()) / 2;
    painter.drawText(x, y + metrics.ascent(), text);
}
}

bool CanDrawText()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QByteArray FromImage(const QImage& image, quint8 column, quint8 page)
{
    QByteArray picture(SIZE, '\0');
    const quint8 width = quint8(image.width());
    const quint8 pages = quint8(image.height() / 8 + (image.height() % 8 ? 1 : 0));
    picture[0] = char(column);
    picture[1] = char(page);
    picture[2] = char(width);
    picture[3] = char(pages);
    for (int p = 0; p < pages; ++p)
        for (int c = 0; c < width; ++c) {
            const int index = width * p + c;
            // A full 128 x 64 canvas needs 1024 bytes but only 1020 fit behind the header, so
            // columns 124 to 127 of page 7 are dropped.
            if (index >= DATA)
                continue;
            quint8 bits = 0;
            for (int i = 0; i < 8; ++i) {
                const int row = 8 * p + i;
                if (row < image.height() && (image.pixel(c, row) & 0xFFFFFF) != 0)
                    bits |= quint8(1 << i);
            }
            picture[4 + index] = char(bits);
        }
    return picture;
}

QByteArray CardPictures(const QString& name)
{
    QImage image = Blank();
    // 8 points at 96 dots per inch are 10.7, hence 11 pixels; 13 points are 17.3, hence 17 for the
    // large picture.
    DrawCentred(image, name, 11, 16);
    // Header for column 0, page 6, width 128, 2 pages; 4 + 508 bytes make up the 512 of a small
    // picture.
    QByteArray small = QByteArray("\x00\x06\x80\x02", 4) + FromImage(image, 0, 0).mid(4, 508);

    image = Blank();
    DrawCentred(image, name, 17, 24);
    QByteArray large = FromImage(image, 0, 2);
    large[3] = 4;   // rows 0-31 only: pages 2 to 5 of the display
    return large + small;
}

QByteArray Screen(const QString& caption)
{
    QImage image = Blank();
    DrawCentred(image, caption, 13, 64);
    return FromImage(image, 0, 0);
}
}
