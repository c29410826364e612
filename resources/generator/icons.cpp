// The message pictures (64 x 64) and the list icons (16 x 16).
#include "art.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>
#include <cmath>

namespace art {

namespace {

QImage canvas(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be filled before painting.
    img.fill(Qt::transparent);
    return img;
}

QPen roundPen(const QColor &c, double w)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The gradient runs straight down, from a at the top of r to b at the bottom; the width of r has
// no effect.
QLinearGradient diag(const QRectF &r, QColor a, QColor b)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// Rounded triangle for warning signs.
QPainterPath triangle(QPointF top, QPointF right, QPointF left, double radius)
{
    const QPointF pts[3] = {top, right, left};
    QPainterPath path;
    for (int i = 0; i < 3; ++i) {
        // Adding 2 steps back by one corner without a negative index.
        const QPointF prev = pts[(i + 2) % 3], cur = pts[i], next = pts[(i + 1) % 3];
        auto unit = [](QPointF v) { return v / std::hypot(v.x(), v.y()); };
        const QPointF a = cur + unit(prev - cur) * radius;
        const QPointF b = cur + unit(next - cur) * radius;
        if (i == 0)
            path.moveTo(a);
        else
            path.lineTo(a);
        // The corner is the control point, so the curve leaves and meets the sides smoothly. For
        // the corner (60, 55) with its next corner at (4, 55) and radius 6, the curve ends at (54,
        // 55).
        path.quadTo(cur, b);
    }
    path.closeSubpath();
    return path;
}

// Colours of the three message kinds.
const QColor infoLight(0x5e, 0xa5, 0xd6), infoDark(0x2c, 0x6b, 0xa2);
// ERRORICON shares these warning colours; the error colours below also serve STOPICON, CANCELICON
// and REMOVEICON.
const QColor warnLight(0xf6, 0xcb, 0x5a), warnDark(0xde, 0x9a, 0x1c), warnEdge(0xb9, 0x7d, 0x12);
const QColor errLight(0xe3, 0x6f, 0x63), errDark(0xb3, 0x37, 0x30);

} // namespace

// Draws "warning" as a triangle and "info" as a blue disc. Any other kind gets the red disc with a
// cross, so a misspelt kind shows up as an error picture, while makeIcon stops on an unknown name.
QImage makeMessagePicture(const QString &kind)
{
    QImage img = canvas(64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (kind == QLatin1String("warning")) {
        const QPainterPath tri = triangle(QPointF(32, 5), QPointF(60, 55), QPointF(4, 55), 6);
        drawShadow(p, tri, QPointF(0, 1.5), 2, 60);
        p.setPen(QPen(warnEdge, 1.2));
        p.setBrush(diag(QRectF(0, 5, 64, 50), warnLight, warnDark));
        p.drawPath(tri);
        p.setPen(QPen(QColor(255, 255, 255, 120), 1.2));
        p.setBrush(Qt::NoBrush);
        // A smaller triangle in translucent white makes a bevel just inside the edge.
        p.drawPath(triangle(QPointF(32, 9), QPointF(56, 52.5), QPointF(8, 52.5), 5));
        const QColor mark(0x3d, 0x36, 0x2a);
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        QPainterPath bar;
        bar.moveTo(28.6, 22);
        bar.lineTo(35.4, 22);
        bar.lineTo(34, 40);
        bar.lineTo(30, 40);
        bar.closeSubpath();
        // Stroking the bar in its own fill colour rounds its corners and widens it by 0.75 on each
        // side. It then ends at 40.75, clear of the dot, which starts at 43.6.
        p.setPen(roundPen(mark, 1.5));
        p.drawPath(bar);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(32, 47), 3.4, 3.4);
    } else {
        // From here on, info only switches colours and the sign in the middle; disc, shadow,
        // highlight and ring are common to both kinds.
        const bool info = kind == QLatin1String("info");
        QPainterPath disc;
        disc.addEllipse(QPointF(32, 32), 27, 27);
        drawShadow(p, disc, QPointF(0, 1.5), 2, 60);
        p.setPen(QPen(info ? infoDark.darker(115) : errDark.darker(115), 1.2));
        // The rectangle spans y from 5 to 59, the disc's own top and bottom, so the gradient uses
        // its full range.
        p.setBrush(diag(QRectF(0, 5, 64, 54), info ? infoLight : errLight, info ? infoDark : errDark));
        p.drawPath(disc);
        // Soft highlight.
        QLinearGradient hl(QPointF(0, 7), QPointF(0, 32));
        hl.setColorAt(0, QColor(255, 255, 255, 110));
        hl.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(hl);
        // The gradient reaches full transparency at y = 32, just before the ellipse ends at 33, so
        // no lower edge shows.
        p.drawEllipse(QRectF(12, 7, 40, 26));
        p.setPen(QPen(QColor(255, 255, 255, 90), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(32, 32), 24.5, 24.5);
        if (info) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(32, 19.5), 4, 4);
            p.drawRoundedRect(QRectF(28.3, 27, 7.4, 20.5), 2, 2);
        } else {
            p.setPen(roundPen(Qt::white, 6.2));
            p.drawLine(QPointF(23, 23), QPointF(41, 41));
            p.drawLine(QPointF(41, 23), QPointF(23, 41));
        }
    }
    // The painter must let go of the image before it is returned.
    p.end();
    return img;
}

QImage makeIcon(const QString &name)
{
    QImage img = canvas(16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Inset by half a pixel: a 1-pixel pen centred on 0.5 and 15.5 then fills the outermost pixels
    // exactly and is not cut off by the canvas.
    const QRectF full(0.5, 0.5, 15, 15);

    if (name == QLatin1String("INFOICON")) {
        p.setPen(QPen(infoDark.darker(110), 1));
        p.setBrush(diag(full, infoLight, infoDark));
        p.drawEllipse(full);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Whole-pixel coordinates without a pen keep the small signs sharp under antialiasing.
        p.drawRect(QRectF(7, 3, 2, 2));
        p.drawRect(QRectF(7, 6, 2, 7));
    } else if (name == QLatin1String("ERRORICON")) {   // a warning sign
        const QPainterPath tri = triangle(QPointF(8, 1), QPointF(15.5, 14.5), QPointF(0.5, 14.5), 1.3);
        p.setPen(QPen(warnEdge, 1));
        p.setBrush(diag(QRectF(0, 1, 16, 14), warnLight, warnDark));
        p.drawPath(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3d, 0x36, 0x2a));
        p.drawRect(QRectF(7, 5, 2, 5));
        p.drawRect(QRectF(7, 11, 2, 2));
    } else if (name == QLatin1String("STOPICON")) {    // an error
        p.setPen(QPen(errDark.darker(110), 1));
        p.setBrush(diag(full, errLight, errDark));
        p.drawEllipse(full);
        p.setPen(roundPen(Qt::white, 2));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    } else if (name == QLatin1String("CANCELICON")) {
        // The cross is drawn twice, dark at 3.6 and light at 2.0, which leaves a dark rim of 0.8
        // on both sides of the strokes. The order matters, as the wide lines would cover the
        // narrow ones.
        p.setPen(roundPen(errDark.darker(115), 3.6));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        p.setPen(roundPen(errLight, 2.0));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    } else if (name == QLatin1String("OKICON")) {
        QPainterPath tick;
        tick.moveTo(2.5, 8.5);
        tick.lineTo(6.3, 12.2);
        tick.lineTo(13.5, 3.8);
        p.setPen(roundPen(QColor(0x2a, 0x72, 0x3d), 3.6));
        // The painter still has its default empty brush, so the open tick is stroked and not
        // filled. The second, narrower stroke leaves a rim as in the cross above.
        p.drawPath(tick);
        p.setPen(roundPen(QColor(0x5c, 0xb8, 0x6e), 2.0));
        p.drawPath(tick);
    } else if (name == QLatin1String("REMOVEICON")) {
        p.setPen(QPen(errDark.darker(110), 1));
        p.setBrush(diag(QRectF(1.5, 5.5, 13, 5), errLight, errDark));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 5), 1.5, 1.5);
    } else if (name == QLatin1String("ADDICON")) {
        QPainterPath plus, bar;
        plus.addRoundedRect(QRectF(1.5, 5.5, 13, 5), 1.5, 1.5);
        bar.addRoundedRect(QRectF(5.5, 1.5, 5, 13), 1.5, 1.5);
        // Joining the bars first leaves one outline to stroke; drawn separately, their edges would
        // cross in the middle.
        plus = plus.united(bar);
        p.setPen(QPen(QColor(0x2a, 0x72, 0x3d), 1));
        p.setBrush(diag(full, QColor(0x79, 0xc8, 0x88), QColor(0x3b, 0x95, 0x52)));
        p.drawPath(plus);
    } else if (name == QLatin1String("HEARTICON")) {   // a measurement
        QPainterPath heart;
        // Starts at the lower tip, goes up the left side to the notch at (8, 3.6) and comes back
        // down the right. The right half mirrors the left about x = 8, so change the points in
        // pairs: 3.5 with 12.5, 4.4 with 11.6.
        heart.moveTo(8, 14.5);
        heart.cubicTo(3.5, 11, 0.5, 8.5, 0.5, 5.2);
        heart.cubicTo(0.5, 2.6, 2.5, 1.2, 4.4, 1.2);
        heart.cubicTo(6, 1.2, 7.3, 2.2, 8, 3.6);
        heart.cubicTo(8.7, 2.2, 10, 1.2, 11.6, 1.2);
        heart.cubicTo(13.5, 1.2, 15.5, 2.6, 15.5, 5.2);
        heart.cubicTo(15.5, 8.5, 12.5, 11, 8, 14.5);
        heart.closeSubpath();
        p.setPen(QPen(QColor(0x9e, 0x2e, 0x3b), 1));
        p.setBrush(diag(full, QColor(0xee, 0x7a, 0x86), QColor(0xc2, 0x3d, 0x4e)));
        p.drawPath(heart);
        QPainterPath pulse;
        pulse.moveTo(2.5, 7.5);
        pulse.lineTo(5.5, 7.5);
        pulse.lineTo(7, 4.5);
        pulse.lineTo(8.8, 10);
        pulse.lineTo(10.2, 7.5);
        pulse.lineTo(13.5, 7.5);
        p.setPen(roundPen(Qt::white, 1.2));
        // The heart's gradient is still the brush here and would fill the open pulse line.
        p.setBrush(Qt::NoBrush);
        p.drawPath(pulse);
    } else if (name == QLatin1String("PROCICON")) {   // processing: a gear
        const QPointF c(8, 8);
        QPainterPath gear;
        const int teeth = 8;
        // Four points make a tooth: two on the outer radius 7.4, then two on the inner radius 5.4.
        // The points are 11.25 degrees apart, so the first tooth has its top at -16.875 and -5.625
        // degrees and its gap at 5.625 and 16.875.
        for (int i = 0; i < teeth * 4; ++i) {
            const double a = (i - 1.5) * M_PI * 2 / (teeth * 4);
            const double r = (i % 4 < 2) ? 7.4 : 5.4;
            const QPointF pt = c + QPointF(std::cos(a) * r, std::sin(a) * r);
            if (i == 0)
                gear.moveTo(pt);
            else
                gear.lineTo(pt);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(c, 2.3, 2.3);
        // Cutting the hole out of the path leaves it transparent and gives it an outline of its
        // own.
        gear = gear.subtracted(hole);
        p.setPen(QPen(QColor(0x2c, 0x5c, 0x82), 1));
        p.setBrush(diag(full, QColor(0x86, 0xb4, 0xd8), QColor(0x3b, 0x77, 0xa6)));
        p.drawPath(gear);
    } else if (name == QLatin1String("TRANSICON")) {  // transfer: two arrows
        // Draws an arrow 13 long centred on the height y. The sign d mirrors it: to the right it
        // runs from x = 1.5 to 14.5, to the left from 14.5 to 1.5.
        auto arrow = [&](double y, bool right, QColor fill, QColor edge) {
            QPainterPath a;
            const double d = right ? 1 : -1;
            const double x0 = right ? 1.5 : 14.5;
            a.moveTo(x0, y - 1.4);
            a.lineTo(x0 + d * 7.5, y - 1.4);
            a.lineTo(x0 + d * 7.5, y - 4);
            a.lineTo(x0 + d * 13, y);
            a.lineTo(x0 + d * 7.5, y + 4);
            a.lineTo(x0 + d * 7.5, y + 1.4);
            a.lineTo(x0, y + 1.4);
            a.closeSubpath();
            QPen pen(edge, 1);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(fill);
            p.drawPath(a);
        };
        // The heads reach 4 above and below, so the rows share y from 7.5 to 8.5. The arrows still
        // do not touch, because one head starts at x = 9 and the other at x = 7, pointing away
        // from each other.
        arrow(4.5, true, QColor(0x4a, 0xab, 0xb7), QColor(0x1e, 0x6a, 0x76));
        arrow(11.5, false, QColor(0x6c, 0x9f, 0xcc), QColor(0x2c, 0x5c, 0x82));
    } else if (name == QLatin1String("WAWICON")) {    // waiting: an hourglass
        const QColor wood(0x8a, 0x6a, 0x3c);
        QPainterPath glass;
        // Symmetric about x = 8 and y = 8, with a neck 2.4 wide. The caps are painted last, to
        // cover the flat ends of the glass.
        glass.moveTo(3.5, 2.5);
        glass.lineTo(12.5, 2.5);
        glass.cubicTo(12.5, 6, 9.2, 7, 9.2, 8);
        glass.cubicTo(9.2, 9, 12.5, 10, 12.5, 13.5);
        glass.lineTo(3.5, 13.5);
        glass.cubicTo(3.5, 10, 6.8, 9, 6.8, 8);
        glass.cubicTo(6.8, 7, 3.5, 6, 3.5, 2.5);
        glass.closeSubpath();
        p.setPen(QPen(QColor(0x7f, 0x8f, 0x9b), 1));
        p.setBrush(QColor(0xee, 0xf5, 0xf8));
        p.drawPath(glass);
        // Sand: a little left on top, a heap below.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe6, 0xb0, 0x45));
        QPainterPath top;
        top.moveTo(5.6, 5.5);
        top.lineTo(10.4, 5.5);
        top.lineTo(8, 7.6);
        top.closeSubpath();
        p.drawPath(top);
        QPainterPath heap;
        heap.moveTo(4.2, 13);
        heap.cubicTo(5, 10.8, 7, 10.2, 8, 10.2);
        heap.cubicTo(9, 10.2, 11, 10.8, 11.8, 13);
        heap.closeSubpath();
        p.drawPath(heap);
        // The falling stream starts at the tip of the upper sand and runs to y = 10.6, slightly
        // into the heap, whose top is at 10.2, so no gap shows. fillRect takes its colour directly
        // and leaves the brush alone.
        p.fillRect(QRectF(7.6, 7.6, 0.8, 3), QColor(0xe6, 0xb0, 0x45));
        // Caps.
        p.setPen(QPen(wood.darker(120), 1));
        p.setBrush(diag(QRectF(0, 0, 16, 3), QColor(0xc2, 0x9a, 0x5e), wood));
        p.drawRoundedRect(QRectF(1.5, 0.5, 13, 2.5), 1, 1);
        p.drawRoundedRect(QRectF(1.5, 13, 13, 2.5), 1, 1);
    } else if (name == QLatin1String("USERCARDICON")) {
        const QRectF card(0.5, 2.5, 15, 11);
        p.setPen(QPen(QColor(0x4f, 0x7c, 0xa3), 1));
        p.setBrush(diag(card, QColor(0xfb, 0xfd, 0xfe), QColor(0xd3, 0xe3, 0xf0)));
        p.drawRoundedRect(card, 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(pal::teal);
        p.drawEllipse(QPointF(5, 6.3), 1.9, 1.9);
        // The shoulders are one curve closed by a straight base at y = 12.5, one pixel above the
        // card's lower edge.
        QPainterPath body;
        body.moveTo(1.8, 12.5);
        body.cubicTo(1.8, 9.2, 8.2, 9.2, 8.2, 12.5);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(QColor(0x6d, 0x86, 0x99));
        // Three bars stand for lines of text; the first is darker, and the last is shorter.
        p.drawRect(QRectF(9.5, 5.5, 4.5, 1));
        p.setBrush(QColor(0xa8, 0xba, 0xc8));
        p.drawRect(QRectF(9.5, 8, 4.5, 1));
        p.drawRect(QRectF(9.5, 10.5, 3, 1));
    } else {
        // qFatal ends the program, so a name without a drawing cannot pass as an empty icon. A new
        // icon needs its own branch above.
        qFatal("unknown icon %s", qPrintable(name));
    }
    p.end();
    return img;
}

} // namespace art
