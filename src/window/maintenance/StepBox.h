#pragma once
// The message boxes of the update step: one OK button, a warning or an information style, the
// application's title. None of them is a loop of its own: each opens over parent's window and
// returns at once, for the window's events to run on while it is up. Tests take the boxes instead
// of the owner: their handler is told of each box as it opens.
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

enum class TStepBoxStyle { Warning, Information };

// A box the work waits on: answered runs once the owner has closed it (OK, Esc or the window's
// close button alike), or once a test's handler has returned, which answers it at once. The
// pointer is void when the box is gone (it is deleted once closed); closed by the caller, it
// counts as answered.
QMessageBox* AskStepBox(TStepBoxStyle style, const QString& text, QWidget* parent, std::function<void()> answered);
// A box that holds nothing up: the work it tells of goes on meanwhile, until the owner or the
// caller closes it (it is deleted then). It stays up under a test as well.
QMessageBox* OpenStepBox(TStepBoxStyle style, const QString& text, QWidget* parent);
void SetStepBoxHandler(std::function<void(TStepBoxStyle, const QString&)> handler);
