#pragma once
// Sends the file of every open measurement of the list, with its comment, to the service and
// marks each one the service accepts as sent in the device. The service refuses a file now and
// then for a while (its processing queue, a chunk it asks for again); the passes give each
// refused measurement MaxPasses chances in one visit, and what is still refused stays open in the
// device for the next visit. A file is sent only as it was read out of the device: one whose
// digest is no longer its header's stays unsent and open, and the next visit reads it out again.
// Knows no window: progress, rows and the owner's stop come through the work context.
#include "TimeLeft.h"

#include <QSet>
#include <QString>
#include <functional>

class TMeasure;
class TWorkContext;
class TMeaList;
class TServiceWrapper;

class TUploadPasses {
public:
    // Passes over the measurements still refused before the upload gives up on them.
    static constexpr int MaxPasses = 3;

    // dataFolder (ending with a separator) holds the sent-journal. The list, the service and the
    // work must outlive Run.
    TUploadPasses(TMeaList& list, TServiceWrapper& service, const QString& dataFolder, TWorkContext& work);

    // Runs the passes. Every accepted measurement is put into the sent-journal, written back to
    // the device as sent and dropped from the list; the rest stay in it. Writes the rows of the
    // upload, the closing row ("Измерения отправлены." or a warning per refused or changed
    // measurement and "Измерения отправлены не полностью.") included. Returns how many measurements the list
    // still holds, that is, are left unsent. A failed exchange with the device or the service,
    // or an exception from OnCheck, throws; what was accepted until then is marked sent.
    //
    // The progress counts the bytes of the pass, with the current measurement's row ("1 из 3,
    // отправка измерения <карта> от <время> ...") as its text; it comes at the start of each pass,
    // before each measurement and after every chunk. The owner may stop the upload after any
    // chunk: Run then writes "Отправка измерений прервана." and throws ECancelled; the
    // measurements accepted until then are marked sent, the rest stay open for the next visit.
    int Run();

    // Called before each measurement: throws to stop the upload when the caller's service or
    // device went away meanwhile. Between chunks the service itself stops when it was released.
    std::function<void()> OnCheck;
    // A file's upload begins with chunkCount chunks; then OnChunkSent for every chunk sent
    // (chunks sent again included).
    std::function<void(int chunkCount)> OnFileStarted;
    std::function<void()> OnChunkSent;

    // Measurements the service accepted in the last Run.
    int Sent() const { return m_accepted; }

private:
    // One pass over the list; returns how many measurements the service refused in it.
    int SendPass();
    // False, with a warning row, when the measurement's file is missing or changed since it was
    // read out; it is then left out of every later pass.
    bool FileAsRead(TMeasure& measure);
    void Moved(const QString& text);
    void HookService();
    // Takes the measurements marked sent out of the list.
    void DropSent();

    TMeaList& m_list;
    TServiceWrapper& m_service;
    QString m_dataFolder;
    TWorkContext& m_work;
    TTimeLeft m_left;
    QString m_current;
    int m_accepted = 0;
    QSet<const TMeasure*> m_changed;
};
