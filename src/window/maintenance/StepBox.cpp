#include "StepBox.h"

#include "Dispatch.h"

#include <QMessageBox>
#include <QPointer>

namespace {
std::function<void(TStepBoxStyle, const QString&)> g_stepBox;

QMessageBox* Open(TStepBoxStyle style, const QString& text, QWidget* parent)
{
    auto* box = new QMessageBox(style == TStepBoxStyle::Warning ? QMessageBox::Warning : QMessageBox::Information,
                                ApplicationTitle, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}
}

QMessageBox* AskStepBox(TStepBoxStyle style, const QString& text, QWidget* parent, std::function<void()> answered)
{
    // No cursor of its own: the window shows the busy arrow of work that goes on behind it, which
    // takes clicks, and a cursor pushed here would end out of turn with the engine's.
    QPointer<QMessageBox> box = Open(style, text, parent);
    QObject::connect(box, &QMessageBox::finished, box, [answered = std::move(answered)] { answered(); });
    if (g_stepBox) {
        g_stepBox(style, text);
        if (box && box->isVisible())
            box->done(QMessageBox::Ok);
    }
    return box;
}

QMessageBox* OpenStepBox(TStepBoxStyle style, const QString& text, QWidget* parent)
{
    QMessageBox* box = Open(style, text, parent);
    if (g_stepBox)
        g_stepBox(style, text);
    return box;
}

void SetStepBoxHandler(std::function<void(TStepBoxStyle, const QString&)> handler) { g_stepBox = std::move(handler); }
