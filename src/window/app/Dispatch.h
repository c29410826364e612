#pragma once
// Exceptions never cross Qt's event loop: every click handler, posted event and port notice the
// program installs runs through Dispatch, which shows the program's failures in the
// application's error box and leaves the wizard where it is.
#include <QString>
#include <functional>

extern const QString ApplicationTitle;   // "Zorvel III Registrator"

void Dispatch(const std::function<void()>& handler);

// The application's standard error box: modal to its window, the application's title, an error
// icon, OK. Returns at once; the box stays until the owner closes it.
void ShowErrorBox(const QString& message);
// Tests take the messages instead of a modal box.
void SetErrorBoxHandler(std::function<void(const QString&)> handler);
