// The road: where each outcome leads, the failures routed to the step that handles them, and the
// delivery walked from the start to the end.
#include "road/Road.h"

#include <QTest>

// TRoad::Next is called without an object and gets nothing but the step and the outcome, so the
// tests need no device, service or setup.
class TestRoad : public QObject {
    Q_OBJECT

private slots:
    void routes_data()
    {
        QTest::addColumn<TStep>("from");
        QTest::addColumn<TOutcome>("outcome");
        QTest::addColumn<TStep>("to");

        // Each row is one turn: the step that ended, how it ended, and the step that must follow.
        QTest::newRow("device found") << TStep::DeviceSearch << TOutcome::Done << TStep::ServiceCheck;
        QTest::newRow("search gave up") << TStep::DeviceSearch << TOutcome::GaveUp << TStep::Goodbye;
        QTest::newRow("update cut short") << TStep::DeviceSearch << TOutcome::NeedsRecovery << TStep::Recovery;
        // Without the release the recovery cannot go on, so the road returns to the search and
        // does not end.
        QTest::newRow("recovery without the release") << TStep::Recovery << TOutcome::NoRelease << TStep::DeviceSearch;
        QTest::newRow("news ready") << TStep::ServiceCheck << TOutcome::NewsReady << TStep::News;
        // A mismatch can turn up at the check or after the news; both lead to the same step, which
        // then ends the run by way of the goodbye.
        QTest::newRow("version mismatch at the check") << TStep::ServiceCheck << TOutcome::VersionMismatch << TStep::ServiceVersion;
        QTest::newRow("version mismatch after the news") << TStep::News << TOutcome::VersionMismatch << TStep::ServiceVersion;
        QTest::newRow("service check gave up") << TStep::ServiceCheck << TOutcome::GaveUp << TStep::Goodbye;
        QTest::newRow("version mismatch ends the run") << TStep::ServiceVersion << TOutcome::Done << TStep::Goodbye;
        // The road does not count attempts. Whoever calls it decides when a rejection becomes
        // AttemptsUsedUp, and only that outcome leaves the login.
        QTest::newRow("login rejected") << TStep::Login << TOutcome::Rejected << TStep::Login;
        QTest::newRow("login attempts used up") << TStep::Login << TOutcome::AttemptsUsedUp << TStep::Goodbye;
        QTest::newRow("login not checked") << TStep::Login << TOutcome::NotChecked << TStep::ServiceCheck;
        // Without cards the measurement steps and the card writing are all skipped.
        QTest::newRow("no cards") << TStep::Cards << TOutcome::NoCards << TStep::Clock;
        // The same outcome leads to the card writing from the list, the read-out and the report:
        // having nothing to send does not keep the cards from being written.
        QTest::newRow("nothing listed") << TStep::MeasurementList << TOutcome::NoMeasurements << TStep::CardWrite;
        QTest::newRow("nothing to read") << TStep::ReadOut << TOutcome::NoMeasurements << TStep::CardWrite;
        // A missing data folder goes further than having no measurements: the card writing is
        // skipped too.
        QTest::newRow("no data folder") << TStep::ReadOut << TOutcome::FolderFailed << TStep::Clock;
        QTest::newRow("read-out stopped by the owner") << TStep::ReadOut << TOutcome::Stopped << TStep::Goodbye;
        QTest::newRow("upload stopped by the owner") << TStep::Upload << TOutcome::Stopped << TStep::Goodbye;
        QTest::newRow("nothing left to send") << TStep::Report << TOutcome::NoMeasurements << TStep::CardWrite;
        QTest::newRow("update due") << TStep::Clock << TOutcome::UpdateDue << TStep::Update;
        QTest::newRow("update not due") << TStep::Clock << TOutcome::UpdateNotDue << TStep::Feedback;
        // As at the login, a failure repeats the step. Used-up attempts lead on to the feedback,
        // so a failed update does not end the run.
        QTest::newRow("update failed, attempt left") << TStep::Update << TOutcome::Failed << TStep::Update;
        QTest::newRow("update attempts used up") << TStep::Update << TOutcome::AttemptsUsedUp << TStep::Feedback;
        QTest::newRow("service lost in the update") << TStep::Update << TOutcome::ServiceFailed << TStep::ServiceCheck;

        // Whatever the step, a service failure leads to the service check and a device failure to
        // the device search, as these are the steps that handle them.
        QTest::newRow("service failure at the login") << TStep::Login << TOutcome::ServiceFailed << TStep::ServiceCheck;
        QTest::newRow("device failure at the read-out") << TStep::ReadOut << TOutcome::DeviceFailed << TStep::DeviceSearch;
        QTest::newRow("service failure at the search") << TStep::DeviceSearch << TOutcome::ServiceFailed << TStep::ServiceCheck;
        QTest::newRow("device failure at the check") << TStep::ServiceCheck << TOutcome::DeviceFailed << TStep::DeviceSearch;
        // The step that handles a failure stays where it is when that failure happens in it.
        QTest::newRow("service failure at the check stays") << TStep::ServiceCheck << TOutcome::ServiceFailed << TStep::ServiceCheck;
        QTest::newRow("device failure at the search stays") << TStep::DeviceSearch << TOutcome::DeviceFailed << TStep::DeviceSearch;
        // The goodbye is the exception: neither failure sends the owner back from there.
        QTest::newRow("service failure at the goodbye stays") << TStep::Goodbye << TOutcome::ServiceFailed << TStep::Goodbye;
        QTest::newRow("device failure at the goodbye stays") << TStep::Goodbye << TOutcome::DeviceFailed << TStep::Goodbye;

        QTest::newRow("port changed at the upload") << TStep::Upload << TOutcome::PortChanged << TStep::DeviceSearch;
        // Unlike the failures, a changed port leads back to the search even from the goodbye.
        QTest::newRow("port changed at the goodbye") << TStep::Goodbye << TOutcome::PortChanged << TStep::DeviceSearch;
        // A pair without a route gives back the same step and no error, so a forgotten route shows
        // up as a step that repeats.
        QTest::newRow("no route stays") << TStep::Cards << TOutcome::NewsReady << TStep::Cards;
    }
    void routes()
    {
        QFETCH(TStep, from);
        QFETCH(TOutcome, outcome);
        // QTEST compares with the column named here, so the expected step needs no QFETCH.
        QTEST(TRoad::Next(from, outcome), "to");
    }

    // The road of a run that delivers everything: every step once, in the owner's order.
    void deliveryRoad()
    {
        // Each pair holds the outcome of the step before and the step it leads to. NewsReady next
        // to News is therefore how the service check ended, not the news.
        const QList<QPair<TOutcome, TStep>> walk = {
            {TOutcome::Done, TStep::DeviceSearch},   // from the start
            {TOutcome::Done, TStep::ServiceCheck},
            {TOutcome::NewsReady, TStep::News},
            {TOutcome::Done, TStep::Login},
            {TOutcome::Authorized, TStep::Cards},
            {TOutcome::Done, TStep::MeasurementList},
            {TOutcome::Done, TStep::ReadOut},
            {TOutcome::Done, TStep::Report},
            {TOutcome::Done, TStep::Comment},
            {TOutcome::Done, TStep::Upload},
            {TOutcome::Done, TStep::CardWrite},
            {TOutcome::Done, TStep::Clock},
            {TOutcome::UpdateDue, TStep::Update},
            {TOutcome::Done, TStep::Feedback},
            {TOutcome::Done, TStep::Goodbye},
            {TOutcome::Done, TStep::End},
        };
        TStep step = TStep::Start;
        for (const auto& [outcome, next] : walk) {
            // Kept for the message, because the next line overwrites step.
            const TStep from = step;
            step = TRoad::Next(step, outcome);
            // The walk stops at the first wrong turn, since every later one would start from the
            // wrong step. The message gives the steps as their enum numbers.
            QVERIFY2(step == next, qPrintable(QString("from %1 to %2, not %3").arg(int(from)).arg(int(next)).arg(int(step))));
        }
    }
};

// No application object is created; looking up a route needs no event loop.
QTEST_APPLESS_MAIN(TestRoad)
#include "tst_Road.moc"
