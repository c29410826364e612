// The background, caption banners, step pictures and the about picture.
#include "art.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>
#include <cmath>

namespace art {

namespace {

// Round joins and caps keep short strokes and corners soft at these small sizes. The width is in
// logical units, so it follows any scaling of the painter.
QPen thinPen(const QColor &c, double w = 1.0)
{
    QPen pen(c, w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// Faint millimetre grid like ECG paper.
void drawGrid(QPainter &p, const QRectF &r, double step, QColor minor, QColor major)
{
    // Pen and antialiasing change below, so the painter's state is saved here and restored at the
    // end for the caller.
    p.save();
    // Without antialiasing a one-pixel line fills exactly one pixel column; with it, such pale
    // lines could smear over two and almost vanish.
    p.setRenderHint(QPainter::Antialiasing, false);
    int i = 0;
    for (double x = r.left(); x <= r.right(); x += step, ++i) {
        p.setPen(QPen(i % 5 == 0 ? major : minor, 1));
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    // Counting restarts so that the top line is a major one too, which makes the strong lines meet
    // in the top left corner.
    i = 0;
    for (double y = r.top(); y <= r.bottom(); y += step, ++i) {
        p.setPen(QPen(i % 5 == 0 ? major : minor, 1));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    p.restore();
}

// The grid over `r`, fading in over the first `fade` pixels from the left.
void drawFadedGrid(QPainter &p, const QRectF &r, double step, double fade)
{
    // The grid is built on its own transparent layer, because the fade must act on the grid alone
    // and not on what is already painted. The extra pixel each way holds a line that falls exactly
    // on the right or bottom edge: a width of 304 needs columns 0 to 304.
    QImage layer(r.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the layer is drawn, as an image should not be
        // read while a painter is still active on it.
        QPainter lp(&layer);
        drawGrid(lp, QRectF(0, 0, r.width(), r.height()), step,
                 QColor(0x2b, 0x8c, 0x98, 16), QColor(0x2b, 0x8c, 0x98, 30));
        // DestinationIn multiplies the layer's alpha by the mask's alpha and ignores the mask's
        // colour. With a fade of 120, a major line of alpha 30 comes out near 15 at x = 60. Beyond
        // 120 the gradient holds its last stop, so the grid keeps full strength.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(QPointF(0, 0), QPointF(fade, 0));
        mask.setColorAt(0, QColor(0, 0, 0, 0));
        mask.setColorAt(1, QColor(0, 0, 0, 255));
        lp.fillRect(layer.rect(), mask);
    }
    p.drawImage(r.topLeft(), layer);
}

// A trace that fades in from the left and out to the right.
void drawFadingTrace(QPainter &p, const QPainterPath &path, const QRectF &span, QColor c, double w)
{
    QLinearGradient g(span.topLeft(), span.topRight());
    // Same red, green and blue with zero alpha, so only the opacity changes along the trace and
    // its hue does not drift at the ends.
    QColor clear = c;
    clear.setAlpha(0);
    g.setColorAt(0, clear);
    g.setColorAt(0.25, c);
    g.setColorAt(0.8, c);
    g.setColorAt(1, clear);
    p.save();
    // Parts of the path outside the span are cut off, so the path may overshoot the area it is
    // meant for.
    p.setClipRect(span);
    // The gradient sits in the pen's brush and follows the horizontal position within the span,
    // not the distance along the path. A steep spike therefore has one even opacity.
    QPen pen(QBrush(g), w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// The header band with the product title.
void drawHeader(QPainter &p, const QRectF &band, double titlePx, double subPx, double traceX0)
{
    // Paints back to front: band, grid, trace, then the text on top. It expects antialiasing to be
    // on, as the title and the trace are drawn before the hint is touched.
    QLinearGradient hg(band.topLeft(), band.bottomLeft());
    hg.setColorAt(0, QColor(0xff, 0xff, 0xff));
    hg.setColorAt(1, QColor(0xe4, 0xf0, 0xf3));
    p.fillRect(band, hg);
    // The grid starts 60 pixels before the trace and fades in over 120. With traceX0 at 300 it
    // begins at 240 and is at full strength from 360. The height is one less than the band because
    // the layer adds a pixel.
    drawFadedGrid(p, QRectF(traceX0 - 60, band.top(), band.right() - traceX0 + 60, band.height() - 1), 5, 120);

    const double baseY = band.top() + band.height() * 0.62;
    drawFadingTrace(p, ecgPath(traceX0, band.right(), baseY, band.height() * 0.42, band.height() * 2.6, 0.2),
                    QRectF(traceX0, band.top(), band.right() - traceX0, band.height()),
                    QColor(0x2b, 0x8c, 0x98, 150), 1.2);

    // Title.
    const double titleW = textWidth(QStringLiteral("Zorvel III"), titlePx, true);
    const double x = band.left() + titlePx * 0.8;
    // Text is placed by its baseline, so half the capital height is added to the middle of the
    // band to centre the capitals. In a 40 pixel band that is 20 plus half the capital height.
    const double by = band.top() + band.height() / 2 + capHeight(titlePx, true) / 2;
    QLinearGradient tg(QPointF(0, by - titlePx), QPointF(0, by));
    tg.setColorAt(0, QColor(0x2a, 0x80, 0x8d));
    tg.setColorAt(1, pal::tealDark);
    drawText(p, QPointF(x, by), QStringLiteral("Zorvel III"), titlePx, true, tg);
    // Starts after the measured title width plus a gap of 0.6 of its own size, 7.8 pixels at size
    // 13, so it follows the title when the title size changes. Both texts share one baseline.
    drawText(p, QPointF(x + titleW + subPx * 0.6, by), QStringLiteral("Registrator"), subPx, false,
             pal::grey);

    // The two hairlines lie on band.bottom() and one pixel below it, so the header takes two rows
    // more than its band. Antialiasing is switched back on at the end instead of being saved, and
    // the last pen stays set.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pal::tealSoft);
    p.drawLine(QPointF(band.left(), band.bottom()), QPointF(band.right(), band.bottom()));
    p.setPen(QColor(0x1c, 0x33, 0x44, 18));
    p.drawLine(QPointF(band.left(), band.bottom() + 1), QPointF(band.right(), band.bottom() + 1));
    p.setRenderHint(QPainter::Antialiasing, true);
}

// Soft light behind a step illustration, and its ground shadow.
void drawStage(QPainter &p, QPointF centre, double radius, double groundY)
{
    // Called first by the step painters, so that the illustration covers the light and the shadow.
    // On return the pen is NoPen and the brush is still the halo, so a caller has to set its own.
    QRadialGradient halo(centre, radius);
    halo.setColorAt(0, QColor(255, 255, 255, 215));
    halo.setColorAt(0.6, QColor(255, 255, 255, 120));
    halo.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(centre, radius, radius);
    QRadialGradient ground(QPointF(centre.x(), groundY), radius * 0.75);
    ground.setColorAt(0, QColor(0x1c, 0x33, 0x44, 55));
    ground.setColorAt(1, QColor(0x1c, 0x33, 0x44, 0));
    p.save();
    // Moving to the ground line, squashing and moving back shrinks the circle towards groundY and
    // leaves that line in place. A radius of 64 gives a shadow 48 pixels to each side but only
    // about 5.3 up and down. The gradient is squashed along with it.
    p.translate(centre.x(), groundY);
    p.scale(1.0, 0.11);
    p.translate(-centre.x(), -groundY);
    p.setBrush(ground);
    p.drawEllipse(QPointF(centre.x(), groundY), radius * 0.75, radius * 0.75);
    p.restore();
}

// A vertical gradient in painter coordinates, not relative to the shape being filled. y0 and y1
// therefore have to match the shape's own top and bottom; outside them the end colours continue.
QLinearGradient vgrad(double y0, double y1, QColor a, QColor b)
{
    QLinearGradient g(QPointF(0, y0), QPointF(0, y1));
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// A screen with a monitor-like trace, used by "comp".
void drawDesktop(QPainter &p, const QRectF &scr)
{
    // Stand.
    const double cx = scr.center().x();
    // The neck starts 2 pixels above the lower screen edge, and the frame painted later hides that
    // overlap, so no gap shows at the joint.
    QPainterPath neck;
    neck.moveTo(cx - 6, scr.bottom() - 2);
    neck.lineTo(cx + 6, scr.bottom() - 2);
    neck.lineTo(cx + 9, scr.bottom() + 14);
    neck.lineTo(cx - 9, scr.bottom() + 14);
    neck.closeSubpath();
    p.setPen(thinPen(pal::outline));
    p.setBrush(vgrad(scr.bottom(), scr.bottom() + 14, QColor(0xd8, 0xdf, 0xe4), QColor(0xb7, 0xc3, 0xcb)));
    p.drawPath(neck);
    // Begins one pixel above the end of the neck, so the two parts touch without a light seam.
    QRectF base(cx - 24, scr.bottom() + 13, 48, 6);
    p.setBrush(vgrad(base.top(), base.bottom(), QColor(0xf2, 0xf5, 0xf7), QColor(0xbd, 0xc8, 0xcf)));
    p.drawRoundedRect(base, 3, 3);

    QPainterPath frame;
    frame.addRoundedRect(scr, 4, 4);
    drawShadow(p, frame, QPointF(1, 3), 3, 60);
    QLinearGradient fg(scr.topLeft(), scr.bottomRight());
    fg.setColorAt(0, QColor(0xfa, 0xfb, 0xfc));
    fg.setColorAt(1, QColor(0xc8, 0xd2, 0xd9));
    p.setPen(thinPen(pal::outline));
    p.setBrush(fg);
    p.drawPath(frame);
    // The bezel is 5 pixels wide on three sides and 9 at the bottom, where the lamp needs room. A
    // screen of 96 by 70 leaves an inner area of 86 by 56.
    const QRectF in = scr.adjusted(5, 5, -5, -9);
    QLinearGradient sg(in.topLeft(), in.bottomRight());
    sg.setColorAt(0, QColor(0xf1, 0xf8, 0xfa));
    sg.setColorAt(1, QColor(0xc5, 0xe2, 0xe8));
    p.setPen(thinPen(QColor(0x8d, 0x9c, 0xa6)));
    p.setBrush(sg);
    p.drawRect(in);
    // A tiny window on the screen: title bar, trace, two buttons.
    p.save();
    // Pulled in by half a pixel so that the window's fills do not paint over the outline just
    // drawn around the screen.
    p.setClipRect(in.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x8c, 0x98, 200));
    p.drawRect(QRectF(in.left(), in.top(), in.width(), 6));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(QRectF(in.left() + 4, in.top() + 10, in.width() - 8, in.height() - 14));
    p.setPen(thinPen(pal::teal, 1.1));
    p.setBrush(Qt::NoBrush);
    // The baseline and the height passed here are fractions of the white pane. For an inner height
    // of 56 the pane is 42 high, which puts the baseline 26 pixels below its top and passes a
    // height of 18.9.
    p.drawPath(ecgPath(in.left() + 4, in.right() - 4, in.top() + 10 + (in.height() - 14) * 0.62,
                       (in.height() - 14) * 0.45, in.width() * 0.45, 0.1));
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(pal::tealSoft);
    p.drawEllipse(QPointF(scr.right() - 7, scr.bottom() - 4.5), 1.4, 1.4);
}

void paintComp(QPainter &p, int h)
{
    // The parameter h is used only to place the ground shadow; the drawing itself has fixed
    // coordinates and does not stretch with the picture's height.
    drawStage(p, QPointF(66, 88), 64, h - 34);
    drawDesktop(p, QRectF(10, 46, 96, 70));
    // Keyboard.
    QPainterPath kb;
    // A trapezoid, 76 wide at the back and 88 at the front, which gives the flat keyboard some
    // depth.
    kb.moveTo(18, 140);
    kb.lineTo(94, 140);
    kb.lineTo(100, 150);
    kb.lineTo(12, 150);
    kb.closeSubpath();
    p.setPen(thinPen(pal::outline));
    p.setBrush(vgrad(140, 150, QColor(0xf5, 0xf7, 0xf9), QColor(0xc6, 0xd0, 0xd7)));
    p.drawPath(kb);
    p.setPen(thinPen(QColor(0xa7, 0xb4, 0xbd), 0.8));
    // Twelve slanted strokes, from x = 22 to x = 88, stand in for the keys; separate keys would
    // blur at this size.
    for (double x = 22; x < 92; x += 6)
        p.drawLine(QPointF(x, 143), QPointF(x - 1, 147));
    // Cable from the device to the computer.
    QPainterPath cable;
    cable.moveTo(114, 150);
    cable.cubicTo(114, 160, 104, 162, 98, 152);
    p.setPen(thinPen(QColor(0x6f, 0x7e, 0x89), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    // Painted last so that the device stands in front of the desktop and the keyboard. The cable
    // begins 2 pixels below the device's lower edge, at its middle (x = 114).
    drawRegistrator(p, QRectF(100, 96, 28, 52));
}

void paintDevLink(QPainter &p, int h)
{
    drawStage(p, QPointF(66, 86), 64, h - 26);
    // Cable: from the device's bottom socket around to a plug on the right.
    QPainterPath cable;
    // Starts 2 pixels inside the lower edge of the device, which is painted at the end and hides
    // the cut. The other end stops at y = 124, the bottom of the plug.
    cable.moveTo(56, 140);
    cable.cubicTo(56, 168, 110, 166, 110, 138);
    cable.lineTo(110, 124);
    QPen outer(QColor(0x5c, 0x6a, 0x74), 4.5);
    outer.setCapStyle(Qt::RoundCap);
    p.setPen(outer);
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    QPen inner(QColor(0x9a, 0xa8, 0xb2), 1.4);
    inner.setCapStyle(Qt::RoundCap);
    p.setPen(inner);
    // The same path drawn thinner, lighter and slightly up and to the left reads as a highlight
    // and makes the flat stroke look round. It needs the dark stroke beneath it.
    p.drawPath(cable.translated(-0.8, -0.6));
    // USB plug, pointing up.
    const QRectF plug(102, 96, 16, 28);
    p.setPen(thinPen(pal::outline));
    // Running across the plug with the lightest tone in the middle, the gradient makes the body
    // look rounded. The metal tip uses the same scheme.
    QLinearGradient pg(plug.topLeft(), plug.topRight());
    pg.setColorAt(0, QColor(0x6f, 0x80, 0x8c));
    pg.setColorAt(0.5, QColor(0x9d, 0xac, 0xb6));
    pg.setColorAt(1, QColor(0x55, 0x64, 0x6e));
    p.setBrush(pg);
    p.drawRoundedRect(plug, 3, 3);
    // Ends at y = 97, one pixel inside the plug body that starts at 96, so no background shows
    // between them.
    const QRectF tip(104.5, 80, 11, 17);
    QLinearGradient mg(tip.topLeft(), tip.topRight());
    mg.setColorAt(0, QColor(0xd9, 0xe0, 0xe5));
    mg.setColorAt(0.5, QColor(0xfb, 0xfc, 0xfd));
    mg.setColorAt(1, QColor(0xb6, 0xc1, 0xc9));
    p.setBrush(mg);
    p.drawRect(tip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x55, 0x64, 0x6e));
    p.drawRect(QRectF(107, 84, 2, 3));
    p.drawRect(QRectF(111, 84, 2, 3));
    // USB trident on the plug.
    QPen tri(QColor(255, 255, 255, 220), 1.1);
    tri.setCapStyle(Qt::RoundCap);
    p.setPen(tri);
    p.drawLine(QPointF(110, 118), QPointF(110, 104));
    p.drawLine(QPointF(110, 112), QPointF(106.5, 109));
    p.drawLine(QPointF(110, 114), QPointF(113.5, 111));
    p.setBrush(QColor(255, 255, 255, 220));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(110, 103), 1.5, 1.5);

    drawRegistrator(p, QRectF(24, 36, 64, 106));
}

void paintWebLink(QPainter &p, int h)
{
    drawStage(p, QPointF(68, 86), 66, h - 30);
    const QPointF c(68, 86);
    const double r = 38;
    // Network around the globe.
    const QPointF nodes[] = {{18, 42}, {118, 36}, {124, 122}, {16, 130}, {70, 30}};
    p.setPen(thinPen(QColor(0x3b, 0x77, 0xa6, 150), 1.2));
    // Spokes stop at 55 percent of the way from the centre to the node, so the globe painted
    // afterwards covers their inner ends. The node at (18, 42) is 66.6 away, which ends its spoke
    // at 36.6, inside the radius of 38.
    for (const QPointF &n : nodes)
        p.drawLine(n, c + (n - c) * 0.55);
    p.drawLine(nodes[0], nodes[4]);
    p.drawLine(nodes[4], nodes[1]);
    p.drawLine(nodes[2], nodes[3]);

    QPainterPath globe;
    globe.addEllipse(c, r, r);
    drawShadow(p, globe, QPointF(1, 3), 3, 60);
    // The light centre lies up and to the left of the globe's own centre, so the ball darkens
    // towards the lower right.
    QRadialGradient gg(c - QPointF(r * 0.35, r * 0.4), r * 1.35);
    gg.setColorAt(0, QColor(0xf4, 0xfb, 0xfc));
    gg.setColorAt(0.55, QColor(0xb9, 0xe0, 0xe5));
    gg.setColorAt(1, QColor(0x5e, 0xa9, 0xb6));
    p.setPen(thinPen(pal::tealDark, 1.2));
    p.setBrush(gg);
    p.drawPath(globe);
    p.save();
    p.setClipPath(globe);
    p.setPen(thinPen(QColor(0x1e, 0x5f, 0x6c, 140), 1.0));
    p.setBrush(Qt::NoBrush);
    // Meridians are ellipses of full height and reduced width, as on a sphere seen from the side:
    // half-widths of 13.3 and 27.4 for a radius of 38.
    for (double f : {0.35, 0.72})
        p.drawEllipse(c, r * f, r);
    p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    for (double dy : {-0.62, -0.3, 0.0, 0.3, 0.62}) {
        const double y = c.y() + dy * r;
        // Half the chord of the circle at this height, so a parallel ends on the rim. For dy =
        // 0.62 the offset is 23.6 and the half-width 29.8. The max keeps the root's argument from
        // going below zero if a dy of 1 or more is added.
        const double hw = std::sqrt(std::max(0.0, r * r - (dy * r) * (dy * r)));
        p.drawLine(QPointF(c.x() - hw, y), QPointF(c.x() + hw, y));
    }
    p.restore();
    // Nodes.
    for (const QPointF &n : nodes) {
        // Nodes come after the connecting lines, so their discs cover the line ends.
        QRadialGradient ng(n - QPointF(1.5, 1.5), 6);
        ng.setColorAt(0, QColor(0xff, 0xff, 0xff));
        ng.setColorAt(1, QColor(0xcf, 0xe1, 0xef));
        p.setPen(thinPen(pal::blue, 1.3));
        p.setBrush(ng);
        p.drawEllipse(n, 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(pal::blue);
        p.drawEllipse(n, 1.8, 1.8);
    }
}

void paintLocker(QPainter &p, int h)
{
    drawStage(p, QPointF(68, 90), 62, h - 28);
    // Shackle.
    QPainterPath shackle;
    shackle.moveTo(46, 92);
    shackle.lineTo(46, 66);
    // Qt counts angles counter-clockwise from three o'clock, so starting at 180 with a sweep of
    // -180 goes from the left leg over the top to the right leg. arcTo also joins the leg's end at
    // y = 66 to the arc's start at y = 64.
    shackle.arcTo(QRectF(46, 40, 44, 48), 180, -180);
    shackle.lineTo(90, 92);
    // The shackle is stroked twice along one path, 11 wide in dark grey and then 8.5 wide in
    // metal, which leaves a rim of 1.25 pixels on each side. The legs run down to y = 92, and the
    // body starting at 82 hides their flat ends.
    QPen sp(QColor(0x7d, 0x8b, 0x95), 11);
    sp.setCapStyle(Qt::FlatCap);
    p.setPen(sp);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shackle);
    QLinearGradient mg(QPointF(40, 0), QPointF(96, 0));
    mg.setColorAt(0, QColor(0xc6, 0xd0, 0xd7));
    mg.setColorAt(0.3, QColor(0xfb, 0xfc, 0xfd));
    mg.setColorAt(0.7, QColor(0xd2, 0xdb, 0xe1));
    mg.setColorAt(1, QColor(0xa8, 0xb5, 0xbe));
    QPen sp2(QBrush(mg), 8.5);
    sp2.setCapStyle(Qt::FlatCap);
    p.setPen(sp2);
    p.drawPath(shackle);
    // Body.
    const QRectF body(30, 82, 76, 60);
    QPainterPath bp;
    bp.addRoundedRect(body, 9, 9);
    drawShadow(p, bp, QPointF(1, 3), 3, 70);
    QLinearGradient bg(body.topLeft(), body.bottomLeft());
    bg.setColorAt(0, QColor(0x6b, 0xbb, 0xc5));
    bg.setColorAt(0.5, QColor(0x3c, 0x98, 0xa5));
    bg.setColorAt(1, QColor(0x27, 0x77, 0x84));
    p.setPen(thinPen(pal::tealDark, 1.2));
    p.setBrush(bg);
    p.drawPath(bp);
    p.setPen(thinPen(QColor(255, 255, 255, 110), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body.adjusted(2.5, 2.5, -2.5, -2.5), 7, 7);
    // Keyhole.
    QPainterPath key;
    key.addEllipse(QPointF(68, 106), 7, 7);
    QPainterPath slot;
    slot.moveTo(64.5, 108);
    slot.lineTo(71.5, 108);
    slot.lineTo(73, 127);
    slot.lineTo(63, 127);
    slot.closeSubpath();
    // Uniting the circle and the slot gives one outline. Drawn separately, their borders would
    // cross inside the keyhole.
    key = key.united(slot);
    p.setPen(thinPen(QColor(255, 255, 255, 120), 1.0));
    p.setBrush(QColor(0x17, 0x47, 0x51));
    p.drawPath(key);
}

void drawPerson(QPainter &p, QPointF c, double r, QColor fill)
{
    p.save();
    // The shoulders are an ellipse centred near the rim that reaches well beyond it, and the clip
    // trims them to the round photo. For r = 10 they go down to 15.7 below the centre and are cut
    // at 10.
    QPainterPath clip;
    clip.addEllipse(c, r, r);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QPointF(c.x(), c.y() - r * 0.22), r * 0.36, r * 0.36);
    p.drawEllipse(QPointF(c.x(), c.y() + r * 0.95), r * 0.72, r * 0.62);
    p.restore();
}

void paintList(QPainter &p, int h)
{
    drawStage(p, QPointF(68, 88), 64, h - 26);
    // Colour and symbol are chosen apart: the colour here by index, the sign by the i < 2 test
    // further down. Change the two together, or a tick may land on a warning colour.
    const QColor marks[] = {pal::ok, pal::ok, pal::warn};
    for (int i = 0; i < 3; ++i) {
        // Cards step 4 to the right and 38 down, so their corners are (16, 38), (20, 76) and (24,
        // 114). With a height of 32 that leaves 6 pixels between them for the shadow.
        const QRectF card(16 + i * 4, 38 + i * 38, 96, 32);
        QPainterPath cp;
        cp.addRoundedRect(card, 5, 5);
        drawShadow(p, cp, QPointF(1, 2), 2, 60);
        p.setPen(thinPen(QColor(0x93, 0xa6, 0xb3), 1.0));
        p.setBrush(vgrad(card.top(), card.bottom(), QColor(0xff, 0xff, 0xff), QColor(0xe9, 0xf0, 0xf4)));
        p.drawPath(cp);
        // Teal edge stripe.
        p.save();
        // Clipping to the card's path lets a plain rectangle follow the rounded left corners. The
        // clip is lifted right after the stripe so that it does not affect the photo and the
        // lines.
        p.setClipPath(cp);
        p.setPen(Qt::NoPen);
        p.setBrush(pal::teal);
        p.drawRect(QRectF(card.left(), card.top(), 4, card.height()));
        p.restore();
        // Photo.
        const QPointF pc(card.left() + 20, card.center().y());
        p.setPen(thinPen(pal::tealSoft, 1.0));
        p.setBrush(pal::tealPale);
        p.drawEllipse(pc, 10, 10);
        drawPerson(p, pc, 10, QColor(0x4b, 0x9d, 0xa8));
        // The ring is drawn a second time because the figure is clipped to the same radius and
        // covers the inner half of the outline.
        p.setPen(thinPen(pal::tealSoft, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(pc, 10, 10);
        // Name lines.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x6d, 0x7d, 0x89));
        p.drawRoundedRect(QRectF(card.left() + 36, card.top() + 9, 36, 4), 2, 2);
        p.setBrush(QColor(0xb3, 0xc0, 0xc9));
        p.drawRoundedRect(QRectF(card.left() + 36, card.top() + 18, 26, 3.5), 1.75, 1.75);
        // State mark.
        const QPointF mc(card.right() - 11, card.center().y());
        p.setBrush(marks[i]);
        p.drawEllipse(mc, 5, 5);
        QPen w(Qt::white, 1.5);
        w.setCapStyle(Qt::RoundCap);
        w.setJoinStyle(Qt::RoundJoin);
        p.setPen(w);
        p.setBrush(Qt::NoBrush);
        if (i < 2) {
            QPainterPath tick;
            tick.moveTo(mc + QPointF(-2.4, 0.2));
            tick.lineTo(mc + QPointF(-0.6, 2.0));
            tick.lineTo(mc + QPointF(2.6, -1.8));
            p.drawPath(tick);
        } else {
            p.drawLine(mc + QPointF(0, -2.6), mc + QPointF(0, 0.2));
            // A point drawn with a round-capped pen comes out as a small disc, which makes the dot
            // of the exclamation mark.
            p.drawPoint(mc + QPointF(0, 2.4));
        }
    }
}

void paintMonitor(QPainter &p, int h)
{
    drawStage(p, QPointF(68, 86), 64, h - 34);
    const QRectF scr(10, 40, 116, 86);
    // Stand.
    p.setPen(thinPen(pal::outline));
    p.setBrush(vgrad(126, 140, QColor(0xd8, 0xdf, 0xe4), QColor(0xb7, 0xc3, 0xcb)));
    // Neck, foot and screen overlap by one pixel each: the screen ends at 126 while the neck
    // starts at 125, and the foot starts at 137 while the neck ends at 138.
    p.drawRect(QRectF(62, 125, 12, 13));
    p.setBrush(vgrad(137, 144, QColor(0xf2, 0xf5, 0xf7), QColor(0xbd, 0xc8, 0xcf)));
    p.drawRoundedRect(QRectF(40, 137, 56, 7), 3, 3);

    QPainterPath fp;
    fp.addRoundedRect(scr, 6, 6);
    drawShadow(p, fp, QPointF(1, 3), 3, 70);
    QLinearGradient fg(scr.topLeft(), scr.bottomRight());
    fg.setColorAt(0, QColor(0xfb, 0xfc, 0xfd));
    fg.setColorAt(1, QColor(0xc6, 0xd0, 0xd8));
    p.setPen(thinPen(pal::outline));
    p.setBrush(fg);
    p.drawPath(fp);
    // The wider lower bezel leaves room for the lamp and the keys. The inner area spans x from 16
    // to 120 and y from 46 to 114.
    const QRectF in = scr.adjusted(6, 6, -6, -12);
    QLinearGradient sg(in.topLeft(), in.bottomLeft());
    sg.setColorAt(0, QColor(0x1f, 0x3d, 0x48));
    sg.setColorAt(1, QColor(0x16, 0x2d, 0x36));
    p.setPen(Qt::NoPen);
    p.setBrush(sg);
    p.drawRect(in);
    p.save();
    p.setClipRect(in);
    drawGrid(p, in, 4, QColor(0x6c, 0xc6, 0xc9, 22), QColor(0x6c, 0xc6, 0xc9, 45));
    // Channel separator and labels.
    p.setPen(QPen(QColor(0x8a, 0xd6, 0xd4, 70), 1));
    p.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
    QPen c1(QColor(0x7d, 0xe6, 0xcf), 1.3);
    c1.setJoinStyle(Qt::RoundJoin);
    p.setPen(c1);
    // The baselines at 0.34 and 0.84 of the height put one channel in each half. With the screen
    // from 46 to 114 they fall near y = 69 and y = 103, on either side of the separator at 80.
    p.drawPath(ecgPath(in.left() + 12, in.right(), in.top() + in.height() * 0.34, in.height() * 0.24, 34, 0.05));
    QPen c2(QColor(0x93, 0xc9, 0xf2), 1.3);
    c2.setJoinStyle(Qt::RoundJoin);
    p.setPen(c2);
    p.drawPath(ecgPath(in.left() + 12, in.right(), in.top() + in.height() * 0.84, in.height() * 0.2, 34, 0.12));
    p.restore();
    // Mask the trace under the channel labels.
    p.setPen(Qt::NoPen);
    // An opaque tone between the two ends of the screen gradient, so the patches blend in while
    // hiding the grid behind the letters. The second patch is wider because its label has two
    // characters.
    p.setBrush(QColor(0x1c, 0x38, 0x43));
    p.drawRect(QRectF(in.left() + 1, in.top() + 2, 9, 9));
    p.drawRect(QRectF(in.left() + 1, in.center().y() + 2, 12, 9));
    drawText(p, QPointF(in.left() + 3, in.top() + 9.5), QStringLiteral("I"), 8, true, QColor(0x7d, 0xe6, 0xcf));
    drawText(p, QPointF(in.left() + 3, in.center().y() + 9.5), QStringLiteral("II"), 8, true, QColor(0x93, 0xc9, 0xf2));
    // Bottom bezel: a power lamp and keys.
    p.setBrush(pal::teal);
    p.drawEllipse(QPointF(scr.right() - 10, scr.bottom() - 6), 1.8, 1.8);
    p.setBrush(QColor(0xa9, 0xb6, 0xbf));
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(scr.left() + 10 + i * 9, scr.bottom() - 7.2, 6, 2.4), 1.2, 1.2);
}

void paintUpload(QPainter &p, int h)
{
    drawStage(p, QPointF(68, 90), 64, h - 30);
    QPainterPath cloud;
    auto disc = [](QPointF c, double r) {
        QPainterPath d;
        d.addEllipse(c, r, r);
        return d;
    };
    cloud.addRoundedRect(QRectF(12, 92, 112, 34), 17, 17);
    // Joining the discs and the rounded base into a single path gives one outer line, one shadow
    // and one continuous gradient, without inner edges where the parts overlap.
    cloud = cloud.united(disc(QPointF(42, 92), 22));
    cloud = cloud.united(disc(QPointF(74, 78), 30));
    cloud = cloud.united(disc(QPointF(104, 96), 18));
    drawShadow(p, cloud, QPointF(1, 3), 3, 60);
    QLinearGradient cg(QPointF(0, 52), QPointF(0, 120));
    cg.setColorAt(0, QColor(0xff, 0xff, 0xff));
    cg.setColorAt(1, QColor(0xcf, 0xe1, 0xed));
    p.setPen(thinPen(QColor(0x6b, 0x97, 0xbb), 1.3));
    p.setBrush(cg);
    p.drawPath(cloud);
    // Up arrow.
    QPainterPath arrow;
    arrow.moveTo(68, 70);
    arrow.lineTo(86, 92);
    arrow.lineTo(75, 92);
    arrow.lineTo(75, 118);
    arrow.lineTo(61, 118);
    arrow.lineTo(61, 92);
    arrow.lineTo(50, 92);
    arrow.closeSubpath();
    QLinearGradient ag(QPointF(0, 70), QPointF(0, 118));
    ag.setColorAt(0, QColor(0x55, 0xb2, 0xbd));
    ag.setColorAt(1, QColor(0x24, 0x7a, 0x87));
    // The white stroke goes under the coloured arrow. Half of its 2.5 width extends outwards, and
    // the later 1 pixel outline covers 0.5 of that, which leaves a light edge of 0.75 against the
    // cloud.
    QPen ap(Qt::white, 2.5);
    ap.setJoinStyle(Qt::RoundJoin);
    p.setPen(ap);
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    p.setPen(thinPen(pal::tealDark, 1.0));
    p.setBrush(ag);
    p.drawPath(arrow);
}

void paintTime(QPainter &p, int h)
{
    drawStage(p, QPointF(68, 88), 64, h - 28);
    const QPointF c(68, 88);
    const double r = 48;
    QPainterPath ring;
    ring.addEllipse(c, r, r);
    drawShadow(p, ring, QPointF(1, 3), 3, 70);
    QLinearGradient rg(c - QPointF(r, r), c + QPointF(r, r));
    rg.setColorAt(0, QColor(0xf7, 0xf9, 0xfa));
    rg.setColorAt(0.5, QColor(0xbe, 0xca, 0xd2));
    rg.setColorAt(1, QColor(0x8e, 0x9d, 0xa8));
    p.setPen(thinPen(pal::outline, 1.1));
    p.setBrush(rg);
    p.drawPath(ring);
    QRadialGradient fg(c - QPointF(10, 12), r);
    fg.setColorAt(0, QColor(0xff, 0xff, 0xff));
    fg.setColorAt(1, QColor(0xe4, 0xee, 0xf2));
    p.setPen(thinPen(QColor(0x9d, 0xab, 0xb5), 1.0));
    p.setBrush(fg);
    p.drawEllipse(c, r - 6, r - 6);
    for (int i = 0; i < 60; ++i) {
        // One step is 6 degrees, measured clockwise from twelve. Sine serves as x and negated
        // cosine as y because y grows downwards: i = 15 gives (1, 0), the three o'clock position.
        const double a = i * M_PI / 30.0;
        const bool hour = i % 5 == 0;
        // Marks share an outer end at radius 39 and differ at the inner end: 33 for hours and 37
        // for minutes. Both stay inside the face, whose radius is 42.
        const double r0 = r - (hour ? 15 : 11), r1 = r - 9;
        p.setPen(thinPen(hour ? pal::ink : QColor(0xa0, 0xad, 0xb6), hour ? 2.0 : 0.8));
        p.drawLine(c + QPointF(std::sin(a) * r0, -std::cos(a) * r0), c + QPointF(std::sin(a) * r1, -std::cos(a) * r1));
    }
    // The position is given in dial minutes for all three hands, so the hour hand for ten o'clock
    // is 50 and not 10. The line also runs 5 pixels past the centre on the opposite side, as a
    // counterweight.
    auto hand = [&](double minutes, double len, double w, QColor col) {
        const double a = minutes * M_PI / 30.0;
        QPen hp(col, w);
        hp.setCapStyle(Qt::RoundCap);
        p.setPen(hp);
        p.drawLine(c - QPointF(std::sin(a) * 5, -std::cos(a) * 5), c + QPointF(std::sin(a) * len, -std::cos(a) * len));
    };
    hand(50.5, 21, 4.0, pal::ink);  // about ten past ten
    hand(10, 31, 2.8, pal::ink);
    hand(37, 34, 1.2, pal::teal);
    // The hub comes last, since it has to cover the point where the hands cross.
    p.setPen(Qt::NoPen);
    p.setBrush(pal::teal);
    p.drawEllipse(c, 3.2, 3.2);
    p.setBrush(Qt::white);
    p.drawEllipse(c, 1.2, 1.2);
}

void paintUpdateSoft(QPainter &p, int h)
{
    drawStage(p, QPointF(68, 88), 64, h - 30);
    const QRectF chip(34, 54, 68, 68);
    // Pins.
    p.setPen(thinPen(QColor(0x8e, 0x9c, 0xa6), 0.8));
    p.setBrush(QColor(0xdb, 0xe2, 0xe7));
    for (int i = 0; i < 6; ++i) {
        // Six pins at a spacing of 10 start 9 pixels from the edge, so their centres run from 43
        // to 93 on a chip that spans 34 to 102. The margin is 9 at both ends, and the same offsets
        // serve all four sides.
        const double o = chip.left() + 9 + i * 10;
        p.drawRect(QRectF(o - 2.5, chip.top() - 9, 5, 9));
        p.drawRect(QRectF(o - 2.5, chip.bottom(), 5, 9));
        const double v = chip.top() + 9 + i * 10;
        p.drawRect(QRectF(chip.left() - 9, v - 2.5, 9, 5));
        p.drawRect(QRectF(chip.right(), v - 2.5, 9, 5));
    }
    QPainterPath cp;
    cp.addRoundedRect(chip, 6, 6);
    drawShadow(p, cp, QPointF(1, 3), 3, 70);
    QLinearGradient cg(chip.topLeft(), chip.bottomRight());
    cg.setColorAt(0, QColor(0x5b, 0x6d, 0x79));
    cg.setColorAt(1, QColor(0x30, 0x3e, 0x48));
    p.setPen(thinPen(QColor(0x26, 0x32, 0x3a), 1.0));
    p.setBrush(cg);
    p.drawPath(cp);
    p.setPen(thinPen(QColor(255, 255, 255, 50), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(chip.adjusted(3, 3, -3, -3), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(chip.left() + 8, chip.top() + 8), 2.2, 2.2);
    // Circular arrow.
    const QPointF c = chip.center();
    const double r = 20;
    QPen ap(QColor(0x8a, 0xe0, 0xe6), 5.0);
    // A flat cap ends the arc exactly at its angle. A round one would stick out at the open end by
    // half the pen's width.
    ap.setCapStyle(Qt::FlatCap);
    p.setPen(ap);
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // drawArc takes sixteenths of a degree, hence the factors. Starting at 100 and sweeping 280
    // ends at 380, which is 20 degrees; the arrow head below uses that same angle, so change them
    // together.
    p.drawArc(box, 100 * 16, 280 * 16);  // counter-clockwise from 100 deg
    // Arrow head at the end of the arc (angle 20 deg), pointing along the arc.
    const double a = qDegreesToRadians(20.0);
    // The sine is negated because screen y points down. For 20 degrees and a radius of 20 this is
    // about (86.8, 81.2), up and to the right of the chip's centre.
    const QPointF tip = c + QPointF(std::cos(a) * r, -std::sin(a) * r);
    const QPointF tangent(-std::sin(a), -std::cos(a));   // direction of travel (ccw)
    const QPointF normal(std::cos(a), -std::sin(a));
    QPainterPath head;
    // The point lies 8.5 ahead along the tangent, while the base sits 1.5 behind the arc's end and
    // overlaps it, so no slit appears. The base is 15 wide against a stroke of 5.
    head.moveTo(tip + tangent * 8.5);
    head.lineTo(tip - tangent * 1.5 + normal * 7.5);
    head.lineTo(tip - tangent * 1.5 - normal * 7.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8a, 0xe0, 0xe6));
    p.drawPath(head);
}

void paintFeedback(QPainter &p, int h)
{
    drawStage(p, QPointF(68, 88), 64, h - 30);
    // Reply bubble behind.
    {
        // Lives in its own block because the front bubble below reuses the names b, bp and tail.
        // It has to be painted first, as the front bubble overlaps its upper left part.
        const QRectF b(52, 82, 74, 50);
        QPainterPath bp;
        bp.addRoundedRect(b, 12, 12);
        QPainterPath tail;
        tail.moveTo(100, 130);
        tail.lineTo(114, 146);
        tail.lineTo(112, 128);
        tail.closeSubpath();
        bp = bp.united(tail);
        drawShadow(p, bp, QPointF(1, 2), 2, 50);
        p.setPen(thinPen(QColor(0x5c, 0xa6, 0xb1), 1.2));
        p.setBrush(vgrad(b.top(), b.bottom(), QColor(0xd4, 0xee, 0xf1), QColor(0xa9, 0xd8, 0xde)));
        p.drawPath(bp);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2b, 0x8c, 0x98, 200));
        // Dots sit at x = 98, 107 and 116 on y = 116, below the front bubble's edge at 100, so
        // they stay visible.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(98 + i * 9, 116), 2.6, 2.6);
    }
    const QRectF b(10, 40, 90, 60);
    QPainterPath bp;
    bp.addRoundedRect(b, 14, 14);
    QPainterPath tail;
    tail.moveTo(26, 96);
    tail.lineTo(20, 116);
    tail.lineTo(42, 97);
    tail.closeSubpath();
    bp = bp.united(tail);
    drawShadow(p, bp, QPointF(1, 3), 3, 65);
    p.setPen(thinPen(QColor(0x6b, 0x97, 0xbb), 1.3));
    // The gradient runs 16 pixels past the bubble's bottom, to y = 116, where the tail ends;
    // otherwise the tail would be one flat colour.
    p.setBrush(vgrad(b.top(), b.bottom() + 16, QColor(0xff, 0xff, 0xff), QColor(0xd9, 0xe6, 0xf0)));
    p.drawPath(bp);
    p.setPen(Qt::NoPen);
    // The longest line, 62, is the bubble's width of 90 less 14 on either side, so the text block
    // has equal margins.
    const double widths[] = {62, 54, 36};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 0 ? QColor(0x6d, 0x86, 0x99) : QColor(0xa8, 0xba, 0xc8));
        p.drawRoundedRect(QRectF(b.left() + 14, b.top() + 14 + i * 12, widths[i], 4.5), 2.25, 2.25);
    }
}

} // namespace

// The base of the whole look: captions and step pictures are cut from this image, so moving
// anything near kCaptionPos or kStepPicturePos changes them too. Layers go on in order, with the
// header last over the column's top edge.
QImage makeBackground()
{
    QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(img.rect(), vgrad(0, 600, pal::bgTop, pal::bgBottom));

    // Left column: a slightly cooler tone with a soft edge.
    const QRectF col(0, 41, 143, 559);
    // The column starts at y = 41, just under the header band of 40, whose second hairline is
    // later drawn across its first row.
    QLinearGradient cg(col.topLeft(), col.bottomLeft());
    cg.setColorAt(0, QColor(0xe9, 0xf1, 0xf4));
    cg.setColorAt(1, QColor(0xd9, 0xe4, 0xea));
    p.fillRect(col, cg);
    QLinearGradient edge(QPointF(137, 0), QPointF(143, 0));
    edge.setColorAt(0, QColor(0x1c, 0x33, 0x44, 0));
    edge.setColorAt(1, QColor(0x1c, 0x33, 0x44, 14));
    p.fillRect(QRectF(137, 41, 6, 559), edge);
    // A grey line with a near-white one beside it looks like an engraved groove. Both need whole
    // pixels, so antialiasing is off for them.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0xc5, 0xd2, 0xda));
    p.drawLine(143, 41, 143, 600);
    p.setPen(QColor(255, 255, 255, 180));
    p.drawLine(144, 41, 144, 600);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Quiet product mark at the foot of the left column.
    p.setPen(thinPen(QColor(0x2b, 0x8c, 0x98, 60), 1.0));
    p.setBrush(Qt::NoBrush);
    p.save();
    p.setClipRect(QRectF(14, 520, 116, 40));
    p.drawPath(ecgPath(14, 130, 548, 16, 58, 0.3));
    p.restore();
    drawText(p, QPointF(18, 578), QStringLiteral("Zorvel 3"), 12, true, QColor(0x2b, 0x8c, 0x98, 110));

    // Panel around the step frame and the event log.
    const QRectF panel(146.5, 131.5, 626, 447);
    // The panel's edges lie on half pixels, so its antialiased one-pixel border covers exactly one
    // pixel row or column instead of two at half strength.
    QPainterPath pp;
    pp.addRoundedRect(panel, 6, 6);
    drawShadow(p, pp, QPointF(0, 2), 4, 60);
    p.setPen(QPen(QColor(0xbd, 0xcb, 0xd4), 1));
    p.setBrush(vgrad(panel.top(), panel.bottom(), QColor(0xfb, 0xfc, 0xfd), QColor(0xee, 0xf3, 0xf6)));
    p.drawPath(pp);
    // Teal accent along the panel's top edge.
    p.save();
    // The accent is a plain rectangle, and the clip cuts it to the panel's rounded upper corners.
    // It is removed before the white areas are drawn.
    p.setClipPath(pp);
    QLinearGradient ag(panel.topLeft(), panel.topRight());
    ag.setColorAt(0, QColor(0x2b, 0x8c, 0x98, 200));
    ag.setColorAt(1, QColor(0x3b, 0x77, 0xa6, 120));
    p.fillRect(QRectF(panel.left(), panel.top(), panel.width(), 3), ag);
    p.restore();
    // The white areas themselves with a hairline around them.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Without antialiasing, drawRect puts its right and bottom lines just past the given width and
    // height. Growing the rectangle by one up and to the left therefore sets the hairline directly
    // outside. An area covering 10 to 14 gets lines at 9 and 15, and its own pixels stay white.
    for (const QRect &r : {kFrameRect, kLogRect}) {
        p.setPen(QColor(0xcf, 0xda, 0xe1));
        p.setBrush(Qt::white);
        p.drawRect(r.adjusted(-1, -1, 0, 0));
    }
    p.setRenderHint(QPainter::Antialiasing, true);

    // Header band with the product title and a trace.
    drawHeader(p, QRectF(0, 0, 800, 40), 21, 13, 300);
    p.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

// The result is opaque and carries its piece of the background with it, so it only blends in when
// shown at kCaptionPos over that same background.
QImage makeCaption(const QImage &background, const QString &text)
{
    const double px = 19;
    const double tw = textWidth(text, px, true);
    // Left margin, text and 70 pixels of fade, held between 300 and 490. A text 200 wide would
    // need 288 and gets 300; one of 300 gets 388; one of 450 would need 538 and is held at 490.
    const int w = std::clamp(int(std::ceil(18 + tw + 70)), 300, 490);
    const int h = 36;
    QImage img = background.copy(QRect(kCaptionPos, QSize(w, h))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A white band that fades out to the right.
    QLinearGradient band(QPointF(0, 0), QPointF(w, 0));
    band.setColorAt(0, QColor(255, 255, 255, 240));
    // The band stays dense until 10 pixels past the text and then fades out. For a text of 300 in
    // a width of 388 the stop is 0.845. Gradient stops must lie between 0 and 1, so with the width
    // capped at 490 the text may be at most 462 wide.
    band.setColorAt(double(18 + tw + 10) / w, QColor(255, 255, 255, 200));
    band.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath bp;
    // The path is 8 pixels wider than the image, which pushes its rounded right corners out of
    // view; only the left ones show.
    bp.addRoundedRect(QRectF(0, 1, w + 8, h - 2), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawPath(bp);
    // Hairline under the band.
    QLinearGradient line(QPointF(0, 0), QPointF(w, 0));
    line.setColorAt(0, QColor(0x2b, 0x8c, 0x98, 150));
    line.setColorAt(0.7, QColor(0x2b, 0x8c, 0x98, 60));
    line.setColorAt(1, QColor(0x2b, 0x8c, 0x98, 0));
    p.fillRect(QRectF(4, h - 2, w - 4, 1), line);
    // Accent bar on the left.
    p.setBrush(vgrad(1, h - 1, QColor(0x4f, 0xad, 0xb8), QColor(0x22, 0x74, 0x81)));
    p.drawRoundedRect(QRectF(0, 1, 5, h - 2), 2, 2);
    // Title.
    const double by = h / 2.0 + capHeight(px, true) / 2.0;
    // Starts at x = 16, clear of the 5 pixel accent bar, with the capitals centred in the height
    // of 36.
    drawText(p, QPointF(16, by), text, px, true, pal::tealDark);
    p.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

// Like a caption, the picture holds the background from its own place, so its soft halo and
// shadows merge with the window without needing alpha. It must be shown at kStepPicturePos.
QImage makeStepPicture(const QImage &background, const QString &name)
{
    const int w = kStepPictureWidth, h = kStepPictureHeight;
    QImage img = background.copy(QRect(kStepPicturePos, QSize(w, h))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The painters assume an antialiased painter with its origin in the picture's corner, and they
    // draw straight onto the background copy.
    if (name == QLatin1String("comp")) paintComp(p, h);
    else if (name == QLatin1String("devLink")) paintDevLink(p, h);
    else if (name == QLatin1String("webLink")) paintWebLink(p, h);
    else if (name == QLatin1String("locker")) paintLocker(p, h);
    else if (name == QLatin1String("list")) paintList(p, h);
    else if (name == QLatin1String("monitor")) paintMonitor(p, h);
    else if (name == QLatin1String("upload")) paintUpload(p, h);
    else if (name == QLatin1String("time")) paintTime(p, h);
    else if (name == QLatin1String("updatesoft")) paintUpdateSoft(p, h);
    else if (name == QLatin1String("feedback")) paintFeedback(p, h);
    else qFatal("unknown step picture %s", qPrintable(name));
    p.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

// Stands on its own and does not use the main background, so a change of colours or title there
// has to be repeated here.
QImage makeAbout()
{
    QImage img(454, 314, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Header with the product title.
    const QRectF band(0, 0, 454, 108);
    QLinearGradient hg(band.topLeft(), band.bottomLeft());
    hg.setColorAt(0, QColor(0xff, 0xff, 0xff));
    hg.setColorAt(1, QColor(0xe1, 0xef, 0xf2));
    p.fillRect(band, hg);
    // The grid begins at x = 150 and is at full strength from 260, so it stays faint behind the
    // title. Its height of 107 ends just above the hairline at 108.
    drawFadedGrid(p, QRectF(150, 0, 304, 107), 6, 110);
    drawFadingTrace(p, ecgPath(200, 454, 74, 40, 120, 0.0), QRectF(200, 0, 254, 107),
                    QColor(0x2b, 0x8c, 0x98, 170), 1.5);
    const double by = 58;
    QLinearGradient tg(QPointF(0, by - 32), QPointF(0, by));
    // Spans 32 pixels up from the baseline, roughly the height of the title's letters, so the
    // colour change falls within the text.
    tg.setColorAt(0, QColor(0x2d, 0x86, 0x93));
    tg.setColorAt(1, pal::tealDark);
    drawText(p, QPointF(24, by), QStringLiteral("Zorvel III"), 34, true, tg);
    drawText(p, QPointF(26, by + 26), QStringLiteral("Registrator"), 17, false, pal::grey);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pal::tealSoft);
    p.drawLine(0, 108, 454, 108);
    p.setPen(QColor(0x1c, 0x33, 0x44, 20));
    p.drawLine(0, 109, 454, 109);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Left column with the device.
    const QRectF col(0, 110, 160, 204);
    p.fillRect(col, vgrad(col.top(), col.bottom(), QColor(0xf3, 0xf7, 0xf9), QColor(0xe2, 0xea, 0xef)));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0xd5, 0xdf, 0xe5));
    p.drawLine(160, 110, 160, 314);
    p.setRenderHint(QPainter::Antialiasing, true);
    drawStage(p, QPointF(80, 200), 70, 272);
    // Leads from the two sockets.
    QPen lead(QColor(0x6f, 0x7e, 0x89), 2.0);
    lead.setCapStyle(Qt::RoundCap);
    p.setPen(lead);
    p.setBrush(Qt::NoBrush);
    // The two leads mirror each other around x = 80, the middle of the device: 65 and 95, 62 and
    // 98, 40 and 120, 30 and 130. Move their points in pairs. They start 2 pixels above the
    // device's top edge at 142.
    QPainterPath l1, l2;
    l1.moveTo(65, 140);
    l1.cubicTo(62, 126, 40, 130, 30, 118);
    l2.moveTo(95, 140);
    l2.cubicTo(98, 126, 120, 130, 130, 118);
    p.drawPath(l1);
    p.drawPath(l2);
    for (QPointF e : {QPointF(30, 118), QPointF(130, 118)}) {
        p.setPen(thinPen(pal::outline, 1.0));
        p.setBrush(QColor(0xc9, 0xd3, 0xda));
        p.drawEllipse(e, 4.5, 4.5);
        p.setBrush(pal::teal);
        p.drawEllipse(e, 2, 2);
    }
    drawRegistrator(p, QRectF(44, 142, 72, 122));
    drawText(p, QPointF(16, 300), QStringLiteral("Сервисная программа"), 10, false, pal::grey);
    p.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

// Imitates the program's window to judge how the pictures fit together; texts, button and log row
// are only drawn here. Caption and step picture go to the positions they were cut from, so a
// visible edge means that they no longer match the background.
QImage makePreview(const QImage &background, const QImage &caption, const QImage &step,
                   const QImage &message, const QImage &icon)
{
    // A crop from the top left corner, smaller than the 800 by 600 background, so the copy holds
    // no empty border.
    QImage img = background.copy(0, 0, 796, 595).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.drawImage(kCaptionPos, caption);
    p.drawImage(kStepPicturePos, step);
    p.fillRect(kFrameRect, Qt::white);
    p.fillRect(kLogRect, Qt::white);
    const QColor navy(0, 0, 0x80);
    drawText(p, QPointF(528, 109), QStringLiteral("Помощь"), 11, true, navy);
    // Link underlines are filled bars as wide as the measured text, one pixel below the baseline,
    // so they stay in step with the font.
    p.fillRect(QRectF(528, 110, textWidth(QStringLiteral("Помощь"), 11, true), 1), navy);
    drawText(p, QPointF(592, 109), QStringLiteral("О Программе"), 11, true, navy);
    p.fillRect(QRectF(592, 110, textWidth(QStringLiteral("О Программе"), 11, true), 1), navy);
    p.drawImage(kFrameRect.topLeft() + QPoint(8, 0), message);
    drawText(p, QPointF(kFrameRect.left() + 87, kFrameRect.top() + 16),
             QStringLiteral("Программа для связи регистратора \"Zorvel 3\""), 16, true, QColor(96, 96, 96));
    drawText(p, QPointF(kFrameRect.left() + 87, kFrameRect.top() + 36),
             QStringLiteral("с компьютером."), 16, true, QColor(96, 96, 96));
    drawText(p, QPointF(kFrameRect.left() + 88, kFrameRect.top() + 164),
             QStringLiteral("Для продолжения нажмите кнопку \"Далее\""), 11, false, Qt::black);
    // The button, like the message texts, is placed relative to kFrameRect and moves with it. The
    // log row below depends on kLogRect in the same way.
    const QRectF btn(kFrameRect.left() + 518, kFrameRect.top() + 251, 91, 25);
    p.setPen(QColor(0xad, 0xad, 0xad));
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    p.drawRect(btn);
    drawText(p, QPointF(btn.left() + 26, btn.top() + 17), QStringLiteral("Далее"), 11, false, Qt::black);
    // Log header and a row.
    p.fillRect(QRectF(kLogRect.left(), kLogRect.top(), kLogRect.width(), 18), QColor(0xf2, 0xf2, 0xf2));
    drawText(p, QPointF(kLogRect.left() + 6, kLogRect.top() + 13), QStringLiteral("Тип сообщения"), 11, false, Qt::black);
    drawText(p, QPointF(kLogRect.left() + 106, kLogRect.top() + 13), QStringLiteral("Действие"), 11, false, Qt::black);
    drawText(p, QPointF(kLogRect.left() + 406, kLogRect.top() + 13), QStringLiteral("Время"), 11, false, Qt::black);
    p.drawImage(QPoint(kLogRect.left() + 3, kLogRect.top() + 21), icon);
    drawText(p, QPointF(kLogRect.left() + 22, kLogRect.top() + 33), QStringLiteral("Инфо"), 11, false, Qt::black);
    drawText(p, QPointF(kLogRect.left() + 106, kLogRect.top() + 33), QStringLiteral("Старт программы...."), 11, false, Qt::black);
    p.end();
    return img;
}

} // namespace art

namespace art {

// Positions are fixed for the current numbers of pictures. Ten step pictures start at up to x =
// 1288, and sixteen captions make eight rows that end at y = 516, above the about picture at 530.
// Longer lists would overlap or run off the canvas.
QImage makeSheet(const QList<QImage> &captions, const QList<QImage> &steps,
                 const QList<QImage> &messages, const QList<QImage> &icons, const QImage &about)
{
    QImage img(1450, 900, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    // Step pictures in a row.
    for (int i = 0; i < steps.size(); ++i)
        p.drawImage(QPoint(10 + i * 142, 10), steps[i]);
    // Captions in two columns.
    for (int i = 0; i < captions.size(); ++i)
        p.drawImage(QPoint(10 + (i % 2) * 500, 200 + (i / 2) * 40), captions[i]);
    p.drawImage(QPoint(10, 530), about);
    // Message pictures on white and on grey.
    for (int i = 0; i < messages.size(); ++i) {
        p.drawImage(QPoint(480 + i * 80, 530), messages[i]);
        // The second copy on a grey square shows whether the transparent edges of a message
        // picture carry a white fringe, which the white page would hide.
        p.fillRect(QRect(480 + i * 80, 600, 64, 64), QColor(0xdd, 0xe3, 0xe8));
        p.drawImage(QPoint(480 + i * 80, 600), messages[i]);
    }
    // Icons at 1x and 4x.
    for (int i = 0; i < icons.size(); ++i) {
        p.drawImage(QPoint(480 + i * 24, 690), icons[i]);
        // Six icons to a row: number 7 lands in column 1 of row 1, at (552, 792). Drawing into a
        // 64 pixel rectangle scales the icon, and without the smooth transform hint its pixels
        // stay sharp blocks, which helps when checking details.
        p.drawImage(QRect(480 + (i % 6) * 72, 720 + (i / 6) * 72, 64, 64), icons[i]);
    }
    p.end();
    return img;
}

} // namespace art
