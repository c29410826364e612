/*
 * Draws a sketch as two stacked bands, one vertical stroke per column from the lowest to the
 * highest sample. Four bytes make a column: low and high of the first channel, then low and high
 * of the second. Each channel is scaled on its own, so heights can't be compared between the
 * bands.
 */
#include "SketchPicture.h"

#include <QPainter>

QPixmap SketchPicture(const QByteArray& sketch, const QSize& size, qreal devicePixelRatio)
{
    // Trailing bytes that don't fill a column are dropped by the integer division.
    const int columns = int(sketch.size() / 4);
    if (columns == 0)
        return QPixmap();
    QPixmap picture(size * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    const qreal band = size.height() / 2.0;
    const QColor colours[] = {QColor(0x2b, 0x8c, 0x98), QColor(0x3b, 0x5f, 0xa6)};
    for (int c = 0; c < 2; ++c) {
        // Each channel fills its band, but never magnifies less than an eighth of the range: a
        // flat channel stays flat, a clipped one reaches the band's edges.
        int low = 255, high = 0;
        for (int i = 0; i < columns; ++i) {
            low = qMin(low, int(quint8(sketch[i * 4 + c * 2])));
            high = qMax(high, int(quint8(sketch[i * 4 + c * 2 + 1])));
        }
        const int span = qMax(high - low, 32);
        // Centres the span on the signal, then keeps it within 0 to 255. Low 100 and high 110 give
        // span 32 and bottom 89; low 250 and high 255 would give 236, which is bounded to 223.
        const int bottom = qBound(0, (low + high - span) / 2, 255 - span);
        const qreal top = c * band;
        painter.setPen(QColor(0xe4, 0xec, 0xf0));
        painter.drawLine(QPointF(0, top + band - 0.5), QPointF(size.width(), top + band - 0.5));
        painter.setPen(QPen(colours[c], 1.0));
        for (int i = 0; i < columns; ++i) {
            const qreal x = (i + 0.5) * size.width() / columns;
            const auto y = [&](int byte) {
                // The y axis runs downwards, so bottom + span lands one pixel below the band's top
                // and bottom lands one pixel above its end.
                return top + 1 + (band - 2) * (bottom + span - quint8(sketch[byte])) / qreal(span);
            };
            painter.drawLine(QPointF(x, y(i * 4 + c * 2)), QPointF(x, y(i * 4 + c * 2 + 1)));
        }
    }
    return picture;
}
