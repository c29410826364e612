#include "StepBox.h"

#include "Dispatch.h"

#include <QApplication>
#include <QMessageBox>

namespace {
std::function<void(TStepBoxStyle, const QString&)> g_stepBox;

QMessageBox::Icon Icon(TStepBoxStyle style)
{
    return style == TStepBoxStyle::Warning ? QMessageBox::Warning : QMessageBox::Information;
}
}

void ShowStepBox(TStepBoxStyle style, const QString& text)
{
    if (g_stepBox) {
        g_stepBox(style, text);
        return;
    }
    QMessageBox box(Icon(style), ApplicationTitle, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

QMessageBox* OpenStepBox(TStepBoxStyle style, const QString& text, QWidget* parent)
{
    auto* box = new QMessageBox(Icon(style), ApplicationTitle, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    if (g_stepBox)
        g_stepBox(style, text);
    return box;
}

void SetStepBoxHandler(std::function<void(TStepBoxStyle, const QString&)> handler) { g_stepBox = std::move(handler); }
