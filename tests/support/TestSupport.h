#pragma once
// Shared by the tests: screenshots for a person to look at, and settings kept away from the
// user's own.
#include <QString>

class QWidget;

namespace TestSupport {
// Saves the widget's picture as NAME.png in the screenshot folder of the build; returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name);
// Points QSettings at a private folder for this test process and shortens every program
// pause and timeout (Clock scale); call first thing in initTestCase.
void IsolateAndSpeedUp(double clockScale = 0.01);
}
