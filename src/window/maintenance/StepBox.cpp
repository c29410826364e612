#include "StepBox.h"

#include "Dispatch.h"

#include <QApplication>
#include <QMessageBox>

namespace {
std::function<void(TStepBoxStyle, const QString&)> g_stepBox;
}

void ShowStepBox(TStepBoxStyle style, const QString& text)
{
    if (g_stepBox) {
        g_stepBox(style, text);
        return;
    }
    QMessageBox box(style == TStepBoxStyle::Warning ? QMessageBox::Warning : QMessageBox::Information, ApplicationTitle,
                    text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void SetStepBoxHandler(std::function<void(TStepBoxStyle, const QString&)> handler) { g_stepBox = std::move(handler); }
