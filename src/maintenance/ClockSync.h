#pragma once
// The work of the clock step without its window: the time servers are asked one after another
// until one answers, and that time, as the local wall clock, goes into the device clock. The
// clock step and the command-line tool share it, so they log the same lines.
#include <QDateTime>
#include <QStringList>

#include <functional>

class TDevice;
class TWorkContext;
class TSNTPClient;

// A server entry HOST or HOST:PORT (port 123 when none is given); false when the port is no
// number from 1 to 65535.
bool SplitTimeServer(const QString& entry, QString& host, quint16& port);

class TClockSync {
public:
    // Without a device the servers are only asked. The run's rows go into the work's log:
    // "Сервер времени ...", "Часы синхронизированы: ...", and "Синхронизация времени пропущена"
    // as an error. The work pauses before each server is asked. The write of the time into the
    // device is an uncuttable unit of the work.
    TClockSync(TDevice* device, TWorkContext& work);

    // A server answered; local is its time as the wall clock, already in the device.
    std::function<void(TSNTPClient* client, const QDateTime& utc, const QDateTime& local)> OnTime;
    // A server failed (code and words as the SNTP client reports them).
    std::function<void(TSNTPClient* client, int code, const QString& message)> OnError;

    // Asks the servers in order until one answers with a time that the device's clock can hold
    // (2000 to 2099 on the local wall clock); true when the time was taken. A failure of
    // the device (or of a handler) ends the run with its exception.
    bool Run(const QStringList& servers);

    // The clock step's work, as the owner is told a close must wait for it.
    static constexpr const char* UncuttableText = "установка часов прибора";
    // The text of a wall-clock date-time in the user's date and time format.
    static QString DateTimeText(const QDateTime& local);

private:
    TDevice* m_device;
    TWorkContext& m_work;
};
