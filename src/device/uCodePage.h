#pragma once
// Texts in device memory are one byte per character in the Windows code page 1251.
#include <QByteArray>
#include <QString>

QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);
