#pragma once
// Writes a measurement's samples as a FLAC file: two interleaved 16-bit channels at 8000 Hz,
// fixed predictors only, with our own comment block. The file appears under its name only when
// it is complete, readable by the user alone.
#include <QByteArray>
#include <QString>
#include <functional>

struct TFlacTags {
    QString Title;
    QString Artist;
    QString Album;
    QString TrackNumber;
};

class TFlacWriter {
public:
    // Frames handed to the encoder in one call; the window may repaint between calls.
    static constexpr int PieceFrames = 4608;

    // samples: 16-bit little-endian values, channel 1 and channel 2 alternating. Throws
    // EException when the file cannot be written or the encoder fails; the file name is then
    // left as it was.
    static void Write(const QString& fileName, const QByteArray& samples, const TFlacTags& tags,
                      const std::function<void()>& betweenPieces = {});

    // The VORBIS_COMMENT block (header included) that replaces the encoder's own.
    static QByteArray CommentBlock(const TFlacTags& tags, bool last);
};
