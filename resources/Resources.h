#pragma once
// The program's own pictures, icons and font, by name.
#include <QIcon>
#include <QImage>
#include <QString>

namespace Resources {
// A picture by its resource name ("bgr", "devLinkCaption", "info", ...), whatever the case of
// the name; a null image when there is none.
QImage Picture(const QString& name);
// An icon by its resource name ("INFOICON", ...), whatever the case.
QIcon Icon(const QString& name);
// Registers the bundled font once; returns its family ("DejaVu Sans").
QString FontFamily();
}
