/*
 * Runs a handler and turns the exceptions it catches into messages, which go to the installed
 * handler if there is one, otherwise to a message box.
 */
#include "Dispatch.h"

#include "Exception.h"

#include <QApplication>
#include <QMessageBox>

const QString ApplicationTitle = QStringLiteral("Zorvel III Registrator");

namespace {
std::function<void(const QString&)> g_errorBox;
}

void Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const EException& e) {
        ShowErrorBox(e.Message());
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    }
}

void ShowErrorBox(const QString& message)
{
    if (g_errorBox) {
        g_errorBox(message);
        return;
    }
    // Nothing waits for the answer: the box is opened, not run in a loop of its own.
    auto* box = new QMessageBox(QMessageBox::Critical, ApplicationTitle, message, QMessageBox::Ok,
                                QApplication::activeWindow());
    // Since open() returns while the box is still up, the box must free itself on closing; without
    // an active window it has no parent to do so.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// An empty function brings the message box back.
void SetErrorBoxHandler(std::function<void(const QString&)> handler) { g_errorBox = std::move(handler); }
