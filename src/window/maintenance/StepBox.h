#pragma once
// The message boxes of the update step: one OK button, a warning or an information style, the
// application's title. Tests take the boxes instead of showing them.
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

enum class TStepBoxStyle { Warning, Information };

// Returns once the owner has answered.
void ShowStepBox(TStepBoxStyle style, const QString& text);
// Returns at once, the box open over parent's window until the owner or the caller closes it
// (it is deleted then): the work it tells of goes on meanwhile. Tests are told of it as of the
// others, and it is shown all the same, as it holds nothing up.
QMessageBox* OpenStepBox(TStepBoxStyle style, const QString& text, QWidget* parent);
void SetStepBoxHandler(std::function<void(TStepBoxStyle, const QString&)> handler);
