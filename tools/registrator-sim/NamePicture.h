#pragma once
// Pictures for the device's 128 x 64 display: a header of column, page, width and height in
// pages, then the pixel columns page by page (bit 0 the top row of the page).
#include <QByteArray>
#include <QString>

class QImage;

namespace RegSim::NamePicture {
constexpr int SIZE = 1024;
QByteArray FromImage(const QImage& image, quint8 column, quint8 page);
// The large (1024 bytes) and the small (512 bytes) name picture of a card, one after the other.
// Text needs fonts, so it is drawn only when a QGuiApplication exists; otherwise the pictures
// stay dark.
QByteArray CardPictures(const QString& name);
// Text can be drawn: a QGuiApplication exists.
bool CanDrawText();
// A full-screen picture with a centred caption.
QByteArray Screen(const QString& caption);
}
