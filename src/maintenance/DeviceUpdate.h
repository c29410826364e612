#pragma once
// The update step's work without its window: asks the web service for its current release,
// decides whether the device needs it, keeps the release for a recovery while the programmer
// runs, and applies it (firmware, flash image, maintenance commands), writing the run's rows into
// the event log. The caller chooses the next step from the result, so the wizard and the
// command-line tool choose alike.
#include "UpdateReport.h"

#include <QString>
#include <functional>

class TDevice;
class TIniImager;
class TEventLog;
class TServiceWrapper;

class TDeviceUpdate {
public:
    enum class TResult {
        NotNeeded,     // the device is as new as the service's release; nothing was written
        Updated,       // the release was applied whole
        Failed,        // the release was refused or a part of it failed; Error() says why
        ServiceLost,   // the service did not answer (or there is none); nothing was written
    };

    // The device must be open and is held for the run; a port removal meanwhile only marks it
    // gone. service may be none (ServiceLost).
    TDeviceUpdate(TDevice* device, TServiceWrapper* service, TEventLog& log);

    // The prompts, the progress and the stop.
    TUpdateReport Report;
    // The data folder (ends with a separator): the release and its marker are kept in the
    // device's folder there while the programmer runs, and a release's erase of the measurements
    // takes the files and the sent-journal entries kept for the device with it. Empty keeps
    // nothing.
    QString KeepFolder;

    // The service's release when the device is older than it; else the rest of an update that
    // was cut after its firmware, from the release kept for the device. Throws EException when the
    // device fails before the release is applied: the caller then returns to the device search.
    // A removal of the port during the run fails it (TDevice::PortGone); the caller lets the
    // device go when the run has ended.
    TResult Run();
    // A release the caller holds, whatever the device's versions: the parts of it that are not
    // newer than the device's are passed over, its commands run. Throws as Run.
    TResult Apply(const QString& release);

    // The failure of the last run (Failed, or the exception thrown), as the exception said it;
    // its row in the log is put into Russian.
    const QString& Error() const { return m_error; }

    // A run cut after it had written a part of the release (the firmware, or the firmware and the
    // image), as the owner is told it: what is in the device, what is not, and how the rest gets
    // there. Empty when the last run was not cut so. Its row is in the log.
    const QString& Cut() const { return m_cut; }

    // True when the device reports an older firmware or flash image than the versions offered
    // ("major.minor" texts), or when the release of an update cut after its firmware is still
    // kept for it in keepFolder (the data folder; empty looks for none). Reads the device.
    static bool Due(TDevice* device, const QString& firmwareVersion, const QString& imageVersion,
                    const QString& keepFolder = QString());

private:
    // needs decides on the imager of the held device; release is asked for only then.
    TResult Update(const std::function<bool(TIniImager&)>& needs, const std::function<QString()>& release);

    TDevice* m_device;
    TServiceWrapper* m_service;
    TEventLog& m_log;
    QString m_error;
    QString m_cut;
};
