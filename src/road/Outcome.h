#pragma once
// What a step reports when its work ends; the road turns it into the step that follows.
enum class TOutcome {
    // The work ended as it should: the road goes on.
    Done,
    // The device search found nothing this time; the search is offered again.
    NotFound,
    // The step has failed too often: the run ends.
    GaveUp,
    // The device found is one whose firmware update was cut short.
    NeedsRecovery,
    // The service has news for the owner.
    NewsReady,
    // The service speaks another version of the contract than this program.
    VersionMismatch,
    Authorized,
    Rejected,
    // The owner's login could not be checked: the device or the service went meanwhile.
    NotChecked,
    // The rejections or the update attempts allowed in one run are used up.
    AttemptsUsedUp,
    // No active card is bound to the device: its measurements are not read.
    NoCards,
    // Nothing is left to read, to comment on or to send.
    NoMeasurements,
    // The data folder cannot be made: nothing can be read out.
    FolderFailed,
    UpdateDue,
    UpdateNotDue,
    // The work failed and the step offers to do it again.
    Failed,
    // Without the saved release the device cannot be recovered here.
    NoRelease,
    // The work failed: the service or the device is gone.
    ServiceFailed,
    DeviceFailed,
    // A serial port came or went.
    PortChanged,
    // The owner stopped the work at a safe point: nothing more is written, and the run ends.
    Stopped,
};
