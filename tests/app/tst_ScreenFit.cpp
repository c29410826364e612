// The window placed on a 1366 x 768 screen at the scale its run gives (QT_SCALE_FACTOR): as it
// starts and at its smallest it lies within the screen's available area, "Далее" inside it.
#include "FakePortWatcher.h"
#include "TestSupport.h"
#include "uInitFrame.h"
#include "uMain.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

// Builds the main window from a step table that holds just the welcome step, with a fake port
// watcher, and measures it against the primary screen. The test first insists on a screen of about
// 1366 x 768 pixels, then places and shows the window and checks its outer frame, its minimum size
// and the position of the button. It then shrinks the window to that minimum and checks the button
// again.
class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void windowLiesOnTheScreen()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The screen's pixels as the scale rounds them.
        const QSizeF pixels = QSizeF(screen->geometry().size()) * screen->devicePixelRatio();
        // Scaling rounds the logical size: at 1.5 a width of 1366 / 1.5 = 910.67 may be held as
        // 911, which gives back 1366.5, so an exact comparison would fail.
        QVERIFY(qAbs(pixels.width() - 1366) < 2 && qAbs(pixels.height() - 768) < 2);
        const TStepTable steps = {{TStep::Start, [](TfrmMain* m) -> TOrdFrame* { return new TInitFrame(m); }}};
        // Declared before the window, so it is destroyed after the window that was given its
        // address.
        TFakePortWatcher watcher;
        TfrmMain main(steps, &watcher);
        main.PlaceOnScreen();
        main.show();
        // The title bar and borders count in frameGeometry() only once the window system has put
        // the window up.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QRect available = screen->availableGeometry();
        QVERIFY2(available.contains(main.frameGeometry()), qPrintable(QString("%1 x %2 on %3 x %4")
                                                                          .arg(main.frameGeometry().width())
                                                                          .arg(main.frameGeometry().height())
                                                                          .arg(available.width())
                                                                          .arg(available.height())));
        const QSize smallest = main.minimumSize();
        QVERIFY(smallest.width() <= available.width() && smallest.height() <= available.height());
        const QPushButton* next = main.CurrentFrame->btnNext;
        // The button's corner is mapped into window coordinates, because rect() starts at the
        // window's own 0, 0.
        QVERIFY(main.rect().contains(QRect(next->mapTo(&main, QPoint()), next->size())));
        TestSupport::SaveScreenshot(&main, "window-on-1366x768");
        main.resize(smallest);
        // The window system may carry out a resize later, so the new size is waited for before the
        // button is measured.
        QTRY_COMPARE_WITH_TIMEOUT(main.size(), smallest, TestSupport::BailOutMs);
        QVERIFY(main.rect().contains(QRect(next->mapTo(&main, QPoint()), next->size())));
        TestSupport::SaveScreenshot(&main, "window-smallest");
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_ScreenFit.moc"
