#pragma once
// Reading measurements out of the registrator into FLAC files in the data folder: their file
// names, the signal checks, the writer's tags, and the visit of one measurement that the
// download step makes. Shared by the step and the command-line tool.
#include "FlacWriter.h"
#include "SentJournal.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class TDevice;
class TMeasure;
class TWorkContext;

class TMeasureDownload {
public:
    // Durations (seconds) the service accepts; the limits themselves are within range.
    static constexpr int ShortestDuration = 350;
    static constexpr int LongestDuration = 400;

    // The files go into folder. dataFolder, for Visit: the folder of the sent-journal and of the
    // files that earlier versions kept directly in it; without one, nothing is looked up there.
    // Both end with a separator. Rows go to the work's log; the read of the data blocks stops at
    // the work's stop points, and the file write pauses between its pieces.
    TMeasureDownload(TDevice* device, const QString& folder, const QString& dataFolder, TWorkContext& work);
    TMeasureDownload(const TMeasureDownload&) = delete;
    TMeasureDownload& operator=(const TMeasureDownload&) = delete;

    // The file name of the next measurement in list order: folder + CardName + "_" + the
    // date-time text with ":" as "." and blanks as "_", path separators as "_". A name given
    // earlier in this run gets "_2", "_3", ... before ".flac", so that no measurement's file
    // replaces another's.
    QString NextFileName(const TMeasure& measure);

    // All data blocks, repacked: 16-bit samples, channel 1 and channel 2 alternating. Throws
    // ECancelled when the work is stopped; nothing is then stored.
    QByteArray ReadSamples(TMeasure& measure);
    TFlacTags Tags(const TMeasure& measure);
    // Writes the measurement's FileName from the samples; returns the file's MD5.
    QByteArray Store(const TMeasure& measure, const QByteArray& samples);
    // The MD5 of a file, 16 bytes, as a header's FileDigest holds it. Throws EException when
    // the file cannot be opened or read.
    static QByteArray FileDigest(const QString& path);

    // The download step's visit of a measurement whose FileName is set. A file an earlier
    // version kept under its name directly in the data folder is taken into the folder when its
    // digest is the header's. An open measurement is then marked sent when the sent-journal
    // holds it, else its duration is rated, a stored file whose digest matches the header's is
    // kept, and otherwise the data are read, the signal judged and the file stored. The header
    // is written back only when the state changed, and only after the file is complete and its
    // digest taken.
    void Visit(TMeasure& measure);

private:
    bool StoredIntact(const TMeasure& measure) const;
    void TakeEarlierFile(const TMeasure& measure) const;

    TDevice* m_device;
    TWorkContext& m_work;
    QString m_folder;
    QString m_dataFolder;
    QSet<QString> m_names;
    std::optional<TSentJournal> m_journal;
};
