#pragma once
// What a measurement step shows while it works: its extra message, grown to the height its text
// needs, and the progress of its work.
#include "log/WorkContext.h"

#include <QLabel>
#include <QProgressBar>

inline void SetExtText(QLabel* label, const QString& text, int width = 470)
{
    label->setText(text);
    label->resize(width, qMax(label->heightForWidth(width), 1));
}

// The piece under way as the extra message, the share done on the bar (its range 0 to its
// maximum) and the time it still takes beneath it.
inline void ShowProgress(const TWorkContext::TProgress& progress, QLabel* ext, QProgressBar* bar, QLabel* timeLeft)
{
    if (!progress.Text.isEmpty())
        SetExtText(ext, progress.Text);
    bar->setValue(int(qMin(progress.Done, progress.Total) * bar->maximum() / qMax<qint64>(1, progress.Total)));
    timeLeft->setText(progress.TimeLeft);
}
