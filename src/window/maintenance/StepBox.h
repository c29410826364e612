#pragma once
// The modal message boxes of the update step: one OK button, a warning or an information style,
// the application's title. Tests take the boxes instead of showing them.
#include <QString>
#include <functional>

enum class TStepBoxStyle { Warning, Information };

void ShowStepBox(TStepBoxStyle style, const QString& text);
void SetStepBoxHandler(std::function<void(TStepBoxStyle, const QString&)> handler);
