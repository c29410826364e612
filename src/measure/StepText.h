#pragma once
// The extra message of a step changed while it works, grown to the height its text needs.
#include <QLabel>

inline void SetExtText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->resize(470, qMax(label->heightForWidth(470), 1));
}
