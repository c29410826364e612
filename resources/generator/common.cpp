// Fonts, traces, shadows and the device drawing shared by all pictures.
#include "art.h"

#include <QHash>
#include <QList>
#include <QRawFont>
#include <QRadialGradient>
#include <QLinearGradient>
#include <algorithm>
#include <cmath>

namespace art {

namespace {
// Set by loadFonts and read by rawFont, so loadFonts must run before anything that draws or
// measures text.
QString g_regularFile;
QString g_boldFile;

const QRawFont &rawFont(double px, bool bold)
{
    static QHash<QString, QRawFont> cache;
    // Size and weight make the key, so 12 px bold is "12b". The font file is not part of it: a
    // size already cached stays as it was loaded, even if loadFonts is called again with another
    // folder.
    const QString key = QString::number(px) + (bold ? QStringLiteral("b") : QStringLiteral("r"));
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QRawFont(bold ? g_boldFile : g_regularFile, px,
                                        QFont::PreferNoHinting));
    // The reference points into the cache, and a later call that adds a font may move the entries.
    // Use it before asking for another size or weight.
    return it.value();
}
} // namespace

bool loadFonts(const QString &fontDir)
{
    g_regularFile = fontDir + QStringLiteral("/DejaVuSans.ttf");
    g_boldFile = fontDir + QStringLiteral("/DejaVuSans-Bold.ttf");
    // Making one font of each weight shows whether both files can be read; it also leaves these
    // two sizes in the cache.
    return rawFont(12, false).isValid() && rawFont(12, true).isValid();
}

// Builds the text as one outline with its baseline at y = 0 and its first glyph at x = 0, so
// callers move it to where they need it. The pen position after the last glyph goes to advance, if
// given.
QPainterPath textPath(const QString &text, double px, bool bold, double *advance)
{
    const QRawFont &rf = rawFont(px, bold);
    const QList<quint32> glyphs = rf.glyphIndexesForString(text);
    const QList<QPointF> advances = rf.advancesForGlyphIndexes(glyphs);
    QPainterPath path;
    // With the default odd-even rule, places where contours overlap would turn into holes.
    path.setFillRule(Qt::WindingFill);
    double x = 0;
    for (int i = 0; i < glyphs.size(); ++i) {
        QPainterPath g = rf.pathForGlyph(glyphs[i]);
        g.translate(x, 0);
        path.addPath(g);
        x += advances.value(i).x();
    }
    if (advance)
        *advance = x;
    return path;
}

// Takes the sum of the glyph advances from textPath and drops the outline. This is the distance to
// the next text, not the width of the inked area.
double textWidth(const QString &text, double px, bool bold)
{
    double w = 0;
    textPath(text, px, bold, &w);
    return w;
}

double capHeight(double px, bool bold)
{
    return rawFont(px, bold).capHeight();
}

void drawText(QPainter &p, QPointF origin, const QString &text, double px, bool bold,
              const QBrush &brush)
{
    QPainterPath path = textPath(text, px, bold);
    path.translate(origin);
    // The caller's pen, brush and hints come back at restore, so text can be drawn in the middle
    // of other work.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(path);
    p.restore();
}

// Knot times are fractions of beatLen and heights are multiples of amp. beatLen must be positive,
// or the loop would not advance.
QPainterPath ecgPath(double x0, double x1, double y0, double amp, double beatLen, double phase)
{
    // One beat: P wave, QRS complex, T wave; v < 0 is up.
    struct Knot { double t, v; };
    static const Knot beat[] = {
        {0.00, 0.00}, {0.08, 0.00}, {0.11, -0.07}, {0.14, -0.11}, {0.17, -0.07},
        {0.20, 0.00}, {0.28, 0.00}, {0.30, 0.12}, {0.33, -1.00}, {0.36, 0.30},
        {0.385, 0.00}, {0.47, 0.00}, {0.53, -0.12}, {0.58, -0.20}, {0.63, -0.12},
        {0.69, 0.00}, {1.00, 0.00},
    };
    QPainterPath path;
    bool first = true;
    // Starts a beat early, moved left by phase, and goes on until the trace has passed x1. With x0
    // = 0, x1 = 100, beatLen = 40 and phase = 0.15 the beats start at -46, -6, 34, 74 and 114, so
    // the trace covers -46 to 154 and the caller has to clip it.
    for (double bx = x0 - beatLen - phase * beatLen; bx < x1 + beatLen; bx += beatLen) {
        // The last knot of a beat falls on the first knot of the next, both on the baseline, so
        // the beats join without a step.
        for (const Knot &k : beat) {
            const QPointF pt(bx + k.t * beatLen, y0 + k.v * amp);
            if (first) {
                path.moveTo(pt);
                first = false;
            } else {
                path.lineTo(pt);
            }
        }
    }
    return path;
}

QImage blurred(const QImage &srcIn, int radius)
{
    // Averaging premultiplied values keeps transparent pixels from darkening the edges with their
    // colour. The source is left alone: if the data is shared, the first scanLine call detaches
    // it.
    QImage img = srcIn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1)
        return img;
    const int w = img.width(), h = img.height();
    QList<int> acc(4 * std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? h : w;
        const int len = horizontal ? w : h;
        // The line is copied out before anything is written, so that the averages do not take in
        // pixels already blurred.
        std::vector<QRgb> line(len);
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < len; ++i)
                line[i] = horizontal ? reinterpret_cast<const QRgb *>(img.constScanLine(l))[i]
                                     : reinterpret_cast<const QRgb *>(img.constScanLine(i))[l];
            for (int i = 0; i < len; ++i) {
                int a = 0, r = 0, g = 0, b = 0, n = 0;
                for (int k = i - radius; k <= i + radius; ++k) {
                    // Past the ends the edge pixel is repeated, so n is always 2 * radius + 1.
                    // With radius 1 the values 0, 0, 90, 0, 0 become 0, 30, 30, 30, 0.
                    const QRgb c = line[std::clamp(k, 0, len - 1)];
                    a += qAlpha(c); r += qRed(c); g += qGreen(c); b += qBlue(c);
                    ++n;
                }
                const QRgb out = qRgba(r / n, g / n, b / n, a / n);
                if (horizontal)
                    reinterpret_cast<QRgb *>(img.scanLine(l))[i] = out;
                else
                    reinterpret_cast<QRgb *>(img.scanLine(i))[l] = out;
            }
        }
    };
    // Rows then columns make a square box blur; three rounds bring it close to a Gaussian and
    // spread a pixel by up to 3 * radius.
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
    return img;
}

void drawShadow(QPainter &p, const QPainterPath &shape, QPointF offset, int radius, int alpha)
{
    const QRectF br = shape.boundingRect().translated(offset);
    // Room for the 3 * radius spread of the blur, and 2 pixels more for rounding and smoothed
    // edges. Radius 2 gives a margin of 8.
    const int m = radius * 3 + 2;
    QImage layer(int(std::ceil(br.width())) + 2 * m, int(std::ceil(br.height())) + 2 * m,
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the layer is read for blurring.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        // br already includes the offset, so adding it here cancels out and the shape lands
        // exactly m from the layer's left and top. Drawing the layer at br minus m then puts the
        // shadow in place.
        lp.translate(-br.left() + m + offset.x(), -br.top() + m + offset.y());
        lp.setPen(Qt::NoPen);
        lp.setBrush(QColor(0x1c, 0x33, 0x44, alpha));
        lp.drawPath(shape);
    }
    p.drawImage(QPointF(br.left() - m, br.top() - m), blurred(layer, radius));
}

void drawRegistrator(QPainter &p, const QRectF &body)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Sizes below are in units of 1/60 of the body width. Pen widths have a lower limit, so that
    // lines stay visible when the device is drawn small.
    const double s = body.width() / 60.0;
    const double rad = 10 * s;

    QPainterPath outline;
    outline.addRoundedRect(body, rad, rad);
    drawShadow(p, outline, QPointF(1.5 * s, 3 * s), std::max(1, int(3 * s)), 70);

    // Two lead sockets on the top edge (two channels).
    p.setPen(QPen(pal::outline, std::max(0.8, 0.9 * s)));
    p.setBrush(QColor(0x56, 0x66, 0x71));
    for (double fx : {0.30, 0.70}) {
        // The sockets reach 2.5 units below the top edge; the body, painted after them, hides that
        // part.
        const QRectF sock(body.left() + body.width() * fx - 4 * s, body.top() - 3.5 * s, 8 * s, 6 * s);
        p.drawRoundedRect(sock, 1.5 * s, 1.5 * s);
    }

    // Body.
    QLinearGradient g(body.topLeft(), body.bottomRight());
    g.setColorAt(0, QColor(0xfd, 0xfe, 0xfe));
    g.setColorAt(0.55, QColor(0xea, 0xef, 0xf2));
    g.setColorAt(1, QColor(0xcf, 0xd9, 0xdf));
    p.setPen(QPen(pal::outline, std::max(1.0, 1.1 * s)));
    p.setBrush(g);
    p.drawPath(outline);
    p.setPen(QPen(QColor(255, 255, 255, 210), std::max(0.8, 1.0 * s)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body.adjusted(2 * s, 2 * s, -2 * s, -2 * s), rad - 2 * s, rad - 2 * s);

    // Teal band along the lower part of the body.
    QPainterPath band;
    // The rectangle runs far below the body on purpose; the intersection with the outline gives
    // the band its rounded lower corners.
    band.addRect(QRectF(body.left(), body.top() + body.height() * 0.86, body.width(), body.height()));
    QPainterPath bandShape = outline.intersected(band);
    QLinearGradient bg(body.topLeft(), body.topRight());
    bg.setColorAt(0, QColor(0x4f, 0xa9, 0xb4));
    bg.setColorAt(1, QColor(0x2c, 0x84, 0x91));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawPath(bandShape);
    p.setPen(QPen(pal::outline, std::max(1.0, 1.1 * s)));
    p.setBrush(Qt::NoBrush);
    // The outline is drawn again because the band has covered the inner half of its stroke.
    p.drawPath(outline);

    // Display, 128 x 64 (2:1), in a dark bezel.
    const double dw = body.width() * 0.74;
    const double dh = dw / 2;
    const QRectF disp(body.center().x() - dw / 2, body.top() + body.height() * 0.13, dw, dh);
    const QRectF bezel = disp.adjusted(-3.5 * s, -3.5 * s, 3.5 * s, 3.5 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x41, 0x50, 0x5a));
    p.drawRoundedRect(bezel, 3.5 * s, 3.5 * s);
    QLinearGradient lg(disp.topLeft(), disp.bottomRight());
    lg.setColorAt(0, QColor(0xe2, 0xf3, 0xf0));
    lg.setColorAt(1, QColor(0xb4, 0xdb, 0xd6));
    p.setBrush(lg);
    p.drawRect(disp);
    p.save();
    // The clip cuts off the parts of the trace that ecgPath runs past both ends.
    p.setClipRect(disp.adjusted(1 * s, 1 * s, -1 * s, -1 * s));
    const QColor lcd(0x1d, 0x4c, 0x55);
    // Status line: a small heart and a battery.
    p.setPen(Qt::NoPen);
    p.setBrush(lcd);
    p.drawRect(QRectF(disp.right() - 9 * s, disp.top() + 2.2 * s, 6 * s, 3 * s));
    p.drawRect(QRectF(disp.right() - 3 * s, disp.top() + 3 * s, 1 * s, 1.4 * s));
    p.drawEllipse(QRectF(disp.left() + 2.2 * s, disp.top() + 2.2 * s, 3 * s, 3 * s));
    p.drawRect(QRectF(disp.left() + 7 * s, disp.top() + 3 * s, 12 * s, 1.4 * s));
    QPen tr(lcd, std::max(0.7, 0.9 * s));
    tr.setJoinStyle(Qt::RoundJoin);
    p.setPen(tr);
    p.setBrush(Qt::NoBrush);
    // The baseline is at 0.68 of the display height and the R wave rises 0.42, to 0.26. On a body
    // 60 wide that is about 5.8 units from the top, just under the status line, which ends at 5.2.
    p.drawPath(ecgPath(disp.left(), disp.right(), disp.top() + dh * 0.68, dh * 0.42, dw * 0.55, 0.15));
    p.restore();

    // Keys: a round main key between two small ones.
    const double ky = (disp.bottom() + body.top() + body.height() * 0.86) / 2;
    const QPointF c(body.center().x(), ky);
    // The gradient centre is up and to the left of the key's centre, which makes the key look
    // domed and lit from above.
    QRadialGradient kg(c - QPointF(2 * s, 2 * s), 9 * s);
    kg.setColorAt(0, QColor(0x7c, 0xc6, 0xcf));
    kg.setColorAt(1, QColor(0x2a, 0x86, 0x93));
    p.setPen(QPen(pal::tealDark, std::max(0.8, 0.9 * s)));
    p.setBrush(kg);
    p.drawEllipse(c, 7.5 * s, 7.5 * s);
    QLinearGradient sg(QPointF(0, ky - 3 * s), QPointF(0, ky + 3 * s));
    sg.setColorAt(0, QColor(0xfb, 0xfc, 0xfd));
    sg.setColorAt(1, QColor(0xc3, 0xcd, 0xd4));
    p.setPen(QPen(pal::outline, std::max(0.7, 0.8 * s)));
    p.setBrush(sg);
    // The small keys reach from 12 to 22 units either side of the centre, clear of the main key's
    // radius of 7.5.
    for (double dx : {-17.0, 17.0})
        p.drawRoundedRect(QRectF(c.x() + dx * s - 5 * s, ky - 2.6 * s, 10 * s, 5.2 * s), 2.6 * s, 2.6 * s);
    // USB socket on the bottom edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x3b, 0x43));
    p.drawRoundedRect(QRectF(c.x() - 5 * s, body.bottom() - 4.2 * s, 10 * s, 2.6 * s), 0.8 * s, 0.8 * s);
    p.restore();
}

} // namespace art
