#pragma once
// The extra message of a step changed while it works, grown to the height its text needs.
#include <QLabel>

inline void SetExtText(QLabel* label, const QString& text, int width = 470)
{
    label->setText(text);
    label->resize(width, qMax(label->heightForWidth(width), 1));
}
