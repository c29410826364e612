// Shared drawing helpers of the artwork generator.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace art {

// The palette: white, soft blue-teal and grey.
namespace pal {
inline const QColor ink(0x3a, 0x48, 0x53);        // dark slate for text and outlines
inline const QColor teal(0x2b, 0x8c, 0x98);       // accent
inline const QColor tealDark(0x1e, 0x5f, 0x6c);   // titles
inline const QColor tealSoft(0x86, 0xc4, 0xcc);   // thin lines
inline const QColor tealPale(0xdc, 0xef, 0xf1);   // fills
inline const QColor blue(0x3b, 0x77, 0xa6);
inline const QColor blueSoft(0x9d, 0xbf, 0xdb);
inline const QColor bluePale(0xe3, 0xec, 0xf4);
inline const QColor grey(0x86, 0x94, 0x9f);
inline const QColor greyLine(0xc4, 0xcf, 0xd7);
inline const QColor metalLight(0xf7, 0xf9, 0xfa);
inline const QColor metalDark(0xc9, 0xd3, 0xda);
inline const QColor outline(0x74, 0x84, 0x90);
inline const QColor bgTop(0xf3, 0xf6, 0xf8);
inline const QColor bgBottom(0xdf, 0xe7, 0xed);
inline const QColor ok(0x3b, 0x95, 0x52);
inline const QColor warn(0xe2, 0xa3, 0x2a);
inline const QColor bad(0xc4, 0x45, 0x3d);
} // namespace pal

// Fonts: loaded from the bundled DejaVu Sans files; text is drawn as glyph
// outlines of those files, so the output does not depend on the system fonts.
bool loadFonts(const QString &fontDir);
QPainterPath textPath(const QString &text, double px, bool bold, double *advance = nullptr);
double textWidth(const QString &text, double px, bool bold);
double capHeight(double px, bool bold);
// Fills text with its baseline starting at `origin`.
void drawText(QPainter &p, QPointF origin, const QString &text, double px, bool bold,
              const QBrush &brush);

// An ECG-like trace (several beats) along the baseline y0 from x0 to x1;
// amp is the height of the R wave. The path runs a little past both ends.
QPainterPath ecgPath(double x0, double x1, double y0, double amp, double beatLen,
                     double phase = 0.0);

// A soft blur of an ARGB32 premultiplied image (three box passes).
QImage blurred(const QImage &src, int radius);

// Drop shadow of a shape.
void drawShadow(QPainter &p, const QPainterPath &shape, QPointF offset, int radius, int alpha);

// The registrator: a handheld device with a 128 x 64 display; `body` is
// its outline, about 60 x 100 in proportion.
void drawRegistrator(QPainter &p, const QRectF &body);

// The pictures.
QImage makeBackground();                                        // 800 x 600
QImage makeCaption(const QImage &background, const QString &text); // h 36
QImage makeStepPicture(const QImage &background, const QString &name);
QImage makeAbout();                                             // 454 x 314
QImage makeMessagePicture(const QString &kind);                 // 64 x 64
QImage makeIcon(const QString &name);                           // 16 x 16
QImage makePreview(const QImage &background, const QImage &caption, const QImage &step,
                   const QImage &message, const QImage &icon);

// Every picture on one sheet (icons also enlarged 4x), for review.
QImage makeSheet(const QList<QImage> &captions, const QList<QImage> &steps,
                 const QList<QImage> &messages, const QList<QImage> &icons, const QImage &about);

// Where the program puts things over the background (client coordinates).
inline constexpr QPoint kCaptionPos(164, 46);
inline constexpr QPoint kStepPicturePos(0, 60);
inline constexpr int kStepPictureWidth = 136;
inline constexpr int kStepPictureHeight = 180;
inline const QRect kFrameRect(148, 140, 617, 280);
inline const QRect kLogRect(148, 424, 617, 147);

} // namespace art
