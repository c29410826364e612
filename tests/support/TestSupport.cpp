/*
 * Helpers that prepare a test process and read back what a widget shows. Their effects outlast the
 * call: the settings folder and the row counter are statics of their functions, and the time
 * scales are set through Clock, so tests in one process share them.
 */
#include "TestSupport.h"

#include "Clock.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QToolTip>
#include <QStringList>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

namespace TestSupport {

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("ZORVEL3_SCREENSHOTS", QDir::tempPath() + "/zorvel3-screenshots");
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    widget->grab().save(path);
    return path;
}

QString TipAt(QAbstractItemView* view, const QModelIndex& index)
{
    QToolTip::hideText();
    const QPoint at = view->visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void IsolateAndSpeedUp(double clockScale)
{
    static QTemporaryDir home;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + "/settings");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/settings");
    Clock::SetScale(clockScale);
}

bool RowInShard()
{
    static int row = 0;
    const QStringList shard = qEnvironmentVariable("ZORVEL3_SHARD").split('/');
    const int index = row++;
    if (shard.size() != 2)
        return true;
    // A count that is no number parses as 0; raising it to 1 keeps the modulus below from dividing
    // by zero.
    const int count = qMax(1, shard[1].toInt());
    // K counts from 1, the index from 0: with "2/3" the rows 1, 4 and 7 leave the remainder 1,
    // which is 2 - 1, and run.
    return index % count == shard[0].toInt() - 1;
}

TShortTimeouts::TShortTimeouts(double scale) { Clock::SetTimeoutScale(scale); }

TShortTimeouts::~TShortTimeouts() { Clock::SetTimeoutScale(1.0); }

}
