#include "road/Road.h"

namespace {

struct TRoute {
    TStep From;
    TOutcome Outcome;
    TStep To;
};

const TRoute kRoutes[] = {
    {TStep::Start, TOutcome::Done, TStep::DeviceSearch},

    {TStep::DeviceSearch, TOutcome::Done, TStep::ServiceCheck},
    // The search keeps its button for the next search; the number matters to a failure routed
    // meanwhile.
    {TStep::DeviceSearch, TOutcome::NotFound, TStep::ServiceCheck},
    {TStep::DeviceSearch, TOutcome::GaveUp, TStep::Goodbye},
    {TStep::DeviceSearch, TOutcome::NeedsRecovery, TStep::Recovery},
    {TStep::Recovery, TOutcome::Done, TStep::DeviceSearch},
    {TStep::Recovery, TOutcome::NoRelease, TStep::DeviceSearch},

    {TStep::ServiceCheck, TOutcome::NewsReady, TStep::News},
    {TStep::ServiceCheck, TOutcome::VersionMismatch, TStep::ServiceVersion},
    {TStep::ServiceCheck, TOutcome::Done, TStep::Login},
    {TStep::ServiceCheck, TOutcome::GaveUp, TStep::Goodbye},
    {TStep::News, TOutcome::VersionMismatch, TStep::ServiceVersion},
    {TStep::News, TOutcome::Done, TStep::Login},
    {TStep::ServiceVersion, TOutcome::Done, TStep::Goodbye},

    {TStep::Login, TOutcome::Authorized, TStep::Cards},
    {TStep::Login, TOutcome::Rejected, TStep::Login},
    {TStep::Login, TOutcome::AttemptsUsedUp, TStep::Goodbye},
    {TStep::Login, TOutcome::NotChecked, TStep::ServiceCheck},

    {TStep::Cards, TOutcome::Done, TStep::MeasurementList},
    {TStep::Cards, TOutcome::NoCards, TStep::Clock},
    {TStep::MeasurementList, TOutcome::Done, TStep::ReadOut},
    {TStep::MeasurementList, TOutcome::NoMeasurements, TStep::CardWrite},
    {TStep::ReadOut, TOutcome::Done, TStep::Report},
    {TStep::ReadOut, TOutcome::NoMeasurements, TStep::CardWrite},
    // Without the files nothing can be sent, and the memory that holds the data is not cleared.
    {TStep::ReadOut, TOutcome::FolderFailed, TStep::Clock},
    {TStep::ReadOut, TOutcome::Stopped, TStep::Goodbye},
    {TStep::Report, TOutcome::Done, TStep::Comment},
    {TStep::Report, TOutcome::NoMeasurements, TStep::CardWrite},
    {TStep::Comment, TOutcome::Done, TStep::Upload},
    // Also with measurements the service refused: a card it blocked must leave the device.
    {TStep::Upload, TOutcome::Done, TStep::CardWrite},
    {TStep::Upload, TOutcome::Stopped, TStep::Goodbye},
    {TStep::CardWrite, TOutcome::Done, TStep::Clock},

    {TStep::Clock, TOutcome::UpdateDue, TStep::Update},
    {TStep::Clock, TOutcome::UpdateNotDue, TStep::Feedback},
    {TStep::Update, TOutcome::Done, TStep::Feedback},
    {TStep::Update, TOutcome::Failed, TStep::Update},
    {TStep::Update, TOutcome::AttemptsUsedUp, TStep::Feedback},

    {TStep::Feedback, TOutcome::Done, TStep::Goodbye},
    {TStep::Goodbye, TOutcome::Done, TStep::End},
};

// A failure goes to the step that handles it: the service check or the device search. There, or
// at the closing step, the step that failed shows the failure itself and stays.
TStep FailureRoute(TStep from, TStep handler)
{
    return from == handler || from == TStep::Goodbye ? from : handler;
}

}

TStep TRoad::Next(TStep from, TOutcome outcome)
{
    for (const TRoute& route : kRoutes)
        if (route.From == from && route.Outcome == outcome)
            return route.To;
    switch (outcome) {
    case TOutcome::ServiceFailed:
        return FailureRoute(from, TStep::ServiceCheck);
    case TOutcome::DeviceFailed:
        return FailureRoute(from, TStep::DeviceSearch);
    case TOutcome::PortChanged:
        // A registrator plugged in or pulled out is searched for again, wherever the run is.
        return TStep::DeviceSearch;
    default:
        return from;
    }
}
