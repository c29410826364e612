/*
 * Draws a sketch as two stacked bands, one per channel, with a vertical line from lowest to
 * highest value for each column.
 */
#include "SketchPicture.h"

#include <QPainter>

QPixmap SketchPicture(const QByteArray& sketch, const QSize& size, qreal devicePixelRatio)
{
    const int columns = int(sketch.size() / 4);
    if (columns == 0)
        return QPixmap();
    // Allocated in device pixels but painted in logical ones: a 100 x 40 size at ratio 2 gives 200
    // x 80 pixels, while the coordinates below stay within 100 x 40.
    QPixmap picture(size * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    const qreal band = size.height() / 2.0;
    const QColor colours[] = {QColor(0x2b, 0x8c, 0x98), QColor(0x3b, 0x5f, 0xa6)};
    for (int c = 0; c < 2; ++c) {
        const qreal top = c * band;
        painter.setPen(QColor(0xe4, 0xec, 0xf0));
        painter.drawLine(QPointF(0, top + band - 0.5), QPointF(size.width(), top + band - 0.5));
        painter.setPen(QPen(colours[c], 1.0));
        for (int i = 0; i < columns; ++i) {
            const qreal x = (i + 0.5) * size.width() / columns;
            // 255 at the top of the channel's band, 0 at its foot.
            const auto y = [&](int byte) { return top + 1 + (band - 2) * (255 - quint8(sketch[byte])) / 255.0; };
            painter.drawLine(QPointF(x, y(i * 4 + c * 2)), QPointF(x, y(i * 4 + c * 2 + 1)));
        }
    }
    return picture;
}
