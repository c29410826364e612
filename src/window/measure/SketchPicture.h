#pragma once
// A measurement's sketch (SignalSketch) drawn for a list row: channel 1 above channel 2.
#include <QByteArray>
#include <QPixmap>

// Null for an empty sketch.
QPixmap SketchPicture(const QByteArray& sketch, const QSize& size, qreal devicePixelRatio);
