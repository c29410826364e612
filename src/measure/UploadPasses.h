#pragma once
// Sends the file of every open measurement of the list, with its comment, to the service and
// marks each one the service accepts as sent in the device. The service refuses a file now and
// then for a while (its processing queue, a chunk it asks for again); the passes give each
// refused measurement MaxPasses chances in one visit, and what is still refused stays open in the
// device for the next visit. A file is sent only as it was read out of the device: one whose
// digest is no longer its header's stays unsent and open, and the next visit reads it out again.
// Knows no window: progress goes to the callbacks, rows to the log.
#include "TimeLeft.h"

#include <QSet>
#include <QString>
#include <functional>

class TMeasure;
class TEventLog;
class TMeaList;
class TServiceWrapper;

class TUploadPasses {
public:
    // Passes over the measurements still refused before the upload gives up on them.
    static constexpr int MaxPasses = 3;

    // dataFolder (ending with a separator) holds the sent-journal. The list, the service and the
    // log must outlive Run.
    TUploadPasses(TMeaList& list, TServiceWrapper& service, const QString& dataFolder, TEventLog& log);

    // Runs the passes. Every accepted measurement is put into the sent-journal, written back to
    // the device as sent and dropped from the list; the rest stay in it. Writes the rows of the
    // upload, the closing row ("Измерения отправлены." or a warning per refused or changed
    // measurement and "Измерения отправлены не полностью.") included. Returns how many measurements the list
    // still holds, that is, are left unsent. A failed exchange with the device or the service,
    // or an exception from OnCheck, throws; what was accepted until then is marked sent.
    int Run();

    // Called before each measurement and between the chunks of a file: the caller's events run
    // here.
    std::function<void()> OnWait;
    // Called before each measurement, after OnWait: throws to stop the upload when the caller's
    // service or device went away meanwhile. Between chunks the service itself stops when it was
    // released.
    std::function<void()> OnCheck;
    // A measurement's file begins: "1 из 3, отправка измерения <карта> от <время> ...".
    std::function<void(const QString& text)> OnMeasure;
    // A file's upload begins with chunkCount chunks; then OnChunkSent for every chunk sent
    // (chunks sent again included).
    std::function<void(int chunkCount)> OnFileStarted;
    std::function<void()> OnChunkSent;
    // The bytes of the pass: done of total, and the time it still takes (TTimeLeft::Text, empty
    // while there is no rate yet). Also at the start of each pass, with done 0.
    std::function<void(qint64 done, qint64 total, const QString& timeLeft)> OnMoved;

private:
    // One pass over the list; returns how many measurements the service refused in it.
    int SendPass();
    // False, with a warning row, when the measurement's file is missing or changed since it was
    // read out; it is then left out of every later pass.
    bool FileAsRead(TMeasure& measure);
    void Moved();
    void HookService();

    TMeaList& m_list;
    TServiceWrapper& m_service;
    QString m_dataFolder;
    TEventLog& m_log;
    TTimeLeft m_left;
    QSet<const TMeasure*> m_changed;
};
