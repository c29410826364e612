#include "ClockSync.h"
#include "log/WorkContext.h"

#include "EventLog.h"
#include "uDevice.h"
#include "uMeasure.h"
#include "uSNTP.h"

namespace {
// The device's clock holds the year as two digits and a century bit (1900 to 2099), and a time
// server's year before 2000 is no present time (1970: a server whose clock was never set). The
// year that counts is the one of the wall clock that goes into the device.
const int kFirstYear = 2000;
const int kLastYear = 2099;

bool DeviceClockCanHold(const QDateTime& utc)
{
    const int year = TSNTPClient::UtcToLocal(utc).date().year();
    return year >= kFirstYear && year <= kLastYear;
}
}

bool SplitTimeServer(const QString& entry, QString& host, quint16& port)
{
    const int colon = entry.lastIndexOf(':');
    host = colon < 0 ? entry : entry.left(colon);
    port = 123;
    if (colon < 0)
        return true;
    bool ok = false;
    const uint number = entry.mid(colon + 1).toUInt(&ok);
    if (!ok || number < 1 || number > 0xFFFF)
        return false;
    port = quint16(number);
    return true;
}

TClockSync::TClockSync(TDevice* device, TWorkContext& work) : m_device(device), m_work(work) {}

bool TClockSync::Run(const QStringList& servers)
{
    TSNTPClient client;
    client.Plausible = DeviceClockCanHold;
    bool timeSet = false;
    client.OnTime = [&](TSNTPClient* sender, const QDateTime& utc) {
        const QDateTime local = TSNTPClient::UtcToLocal(utc);
        if (m_device) {
            const TWorkContext::TUncuttable unit(m_work, UncuttableText);
            m_device->SetClock(local);
            m_device->ClearAlarm();
            m_work.Log().Add("Часы синхронизированы: " + DateTimeText(local), mkInfo);
        }
        if (OnTime)
            OnTime(sender, utc, local);
        timeSet = true;
    };
    client.OnError = [&](TSNTPClient* sender, int code, const QString& message) {
        m_work.Log().Add("Синхронизация времени пропущена", mkError);
        if (OnError)
            OnError(sender, code, message);
    };
    for (int index = 0; index < servers.size() && !timeSet; ++index) {
        QString host;
        quint16 port = 123;
        // An entry with a bad port names no server that can be reached: it fails like one.
        if (!SplitTimeServer(servers[index], host, port))
            host.clear();
        client.Host = host;
        client.Port = port;
        m_work.Log().Add("Сервер времени " + servers[index], mkInfo);
        m_work.Pause();
        client.Query();
    }
    return timeSet;
}

QString TClockSync::DateTimeText(const QDateTime& local) { return MeasureDateTimeText(local); }
