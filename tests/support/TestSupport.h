#pragma once
// Shared by the tests: screenshots for a person to look at, and settings kept away from the
// user's own.
#include <QString>

class QAbstractItemView;
class QModelIndex;
class QWidget;

namespace TestSupport {
// How long a test waits for an event before it gives up. Only a fault keeps the event away for
// good; a loaded machine delays it by far less, so the wait never decides a test by speed.
constexpr int BailOutMs = 60000;

// Saves the widget's picture as NAME.png in the screenshot folder of the build; returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name);
// The tip the view shows when the mouse rests on the middle of the item (empty without one).
QString TipAt(QAbstractItemView* view, const QModelIndex& index);
// Points QSettings at a private folder for this test process and shortens every program
// pause (Clock scale); call first thing in initTestCase. The program's timeouts stay as long as
// they really are, so that a loaded machine cannot make an answer that comes miss its time.
void IsolateAndSpeedUp(double clockScale = 0.01);

// Whether this process runs the data row the test function is at; called once at the start of
// each row. A long table may be shared among processes that run side by side: ZORVEL3_SHARD=K/N
// runs every N-th row from the K-th. Without it, every row.
bool RowInShard();

// Shortens the program's timeouts while it lives, for a test whose point is a party that never
// answers: there is no answer to miss. Nothing in its scope may wait for an answer that comes.
class TShortTimeouts {
public:
    explicit TShortTimeouts(double scale = 0.01);
    ~TShortTimeouts();
    TShortTimeouts(const TShortTimeouts&) = delete;
    TShortTimeouts& operator=(const TShortTimeouts&) = delete;
};
}
