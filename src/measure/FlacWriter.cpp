/*
 * Encodes interleaved 16-bit stereo samples through libFLAC's stream interface into a QSaveFile.
 * Write configures the encoder, lets it open the stream, feeds it the samples piece by piece,
 * finishes it and only then commits the file. The encoder's output passes through the callbacks,
 * which reach the file and the tags by the TOutput given as client data. On the way WriteBytes
 * puts the block made by CommentBlock in place of the encoder's own and records that it did, which
 * Write demands before the commit.
 */
#include "FlacWriter.h"

#include "Exception.h"
#include "PrivateFiles.h"
#include "SystemText.h"

#include <FLAC/stream_encoder.h>
#include <QSaveFile>
#include <QtEndian>
#include <memory>
#include <vector>

namespace {
const int kChannels = 2;
const int kBitsPerSample = 16;
const int kSampleRate = 8000;
const quint8 kVorbisCommentType = 4;
const quint8 kLastBlockFlag = 0x80;

struct TEncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

// What the callbacks work on.
struct TOutput {
    QSaveFile* File;
    const TFlacTags* Tags;
    // Once set, buffers are no longer searched for a comment block, so audio bytes that happen to
    // look like its header pass unchanged.
    bool AudioStarted = false;
    bool CommentReplaced = false;
};

// The encoder hands every metadata block to this callback by itself, before the first frame;
// its own comment block (vendor string only) is swapped for ours, with the same last-block flag.
FLAC__StreamEncoderWriteStatus WriteBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t samples, uint32_t, void* clientData)
{
    auto* out = static_cast<TOutput*>(clientData);
    // Declared out here because data may point into it until the write below.
    QByteArray replaced;
    const char* data = reinterpret_cast<const char*>(buffer);
    qint64 length = qint64(bytes);
    // libFLAC passes 0 samples for the signature and metadata, and a frame's sample count for
    // audio.
    if (samples > 0)
        out->AudioStarted = true;
    // The low seven bits hold the block type and the top bit the last-block flag: 0x84 is a
    // comment block that ends the metadata. The signature "fLaC" starts with 0x66 and does not
    // match.
    if (!out->AudioStarted && !out->CommentReplaced && bytes >= 4 && (buffer[0] & 0x7F) == kVorbisCommentType) {
        const quint32 blockLength = (quint32(buffer[1]) << 16) | (quint32(buffer[2]) << 8) | buffer[3];
        // The 24-bit length leaves out the 4-byte header, so the swap happens only when the buffer
        // is exactly one whole block: length bytes 0, 0, 40 need a buffer of 44.
        if (blockLength + 4 == bytes) {
            replaced = TFlacWriter::CommentBlock(*out->Tags, (buffer[0] & kLastBlockFlag) != 0);
            data = replaced.constData();
            length = replaced.size();
            out->CommentReplaced = true;
        }
    }
    // A short write counts as a failure; the encoder call in progress then fails and Write throws.
    return out->File->write(data, length) == length ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                     : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

// Finishing the stream seeks back to STREAMINFO to fill in the final totals. That block lies
// before the comment block, so a replacement of another length does not shift it.
FLAC__StreamEncoderSeekStatus SeekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* clientData)
{
    auto* out = static_cast<TOutput*>(clientData);
    return out->File->seek(qint64(offset)) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                           : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* clientData)
{
    auto* out = static_cast<TOutput*>(clientData);
    *offset = FLAC__uint64(out->File->pos());
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// Vorbis comment lengths are little-endian, unlike the big-endian length in the FLAC block header.
void AppendLE32(QByteArray& bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

void AppendEntry(QByteArray& bytes, const QByteArray& entry)
{
    AppendLE32(bytes, quint32(entry.size()));
    bytes.append(entry);
}

// Takes the reason from the encoder's state, so it must run before the encoder is deleted.
EException EncoderFailure(const QString& fileName, FLAC__StreamEncoder* encoder)
{
    const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(encoder);
    return EException(QString("Не удалось записать файл %1: %2")
                          .arg(fileName, QString::fromLatin1(FLAC__StreamEncoderStateString[state])));
}
}

QByteArray TFlacWriter::CommentBlock(const TFlacTags& tags, bool last)
{
    QByteArray body;
    AppendEntry(body, "VENDOR=Hacked");
    QList<QByteArray> comments;
    const std::pair<const char*, const QString*> fields[] = {
        {"title=", &tags.Title}, {"artist=", &tags.Artist}, {"album=", &tags.Album}, {"tracknumber=", &tags.TrackNumber}};
    // Empty tags are left out before the count is written, so the count matches the entries that
    // follow.
    for (const auto& [key, value] : fields)
        if (!value->isEmpty())
            comments << QByteArray(key) + value->toUtf8();
    AppendLE32(body, quint32(comments.size()));
    for (const QByteArray& comment : comments)
        AppendEntry(body, comment);

    QByteArray block;
    // The length covers the body alone, in 24 bits with the high byte first: a body of 300 bytes
    // gives 0, 1, 44.
    block.append(char(kVorbisCommentType | (last ? kLastBlockFlag : 0)));
    block.append(char((body.size() >> 16) & 0xFF));
    block.append(char((body.size() >> 8) & 0xFF));
    block.append(char(body.size() & 0xFF));
    return block + body;
}

void TFlacWriter::Write(const QString& fileName, const QByteArray& samples, const TFlacTags& tags,
                        const std::function<void()>& betweenPieces)
{
    // Without a commit QSaveFile discards what was written, so every throw below leaves an
    // existing file of that name untouched.
    QSaveFile file(fileName);
    // A recording of a person is for the user's eyes only, whatever the umask.
    if (!file.open(QIODevice::WriteOnly) || !PrivateFiles::Restrict(file))
        throw EException(QString("Не удалось записать файл %1: %2").arg(fileName, SystemText::OfFile(file)));

    std::unique_ptr<FLAC__StreamEncoder, TEncoderDeleter> holder(FLAC__stream_encoder_new());
    FLAC__StreamEncoder* encoder = holder.get();
    if (!encoder)
        throw EException(QString("Не удалось записать файл %1: нет памяти для кодера").arg(fileName));
    const int frameBytes = kChannels * 2;
    // Whole frames only: 10 bytes make 2 frames of 4 bytes, and the last 2 bytes are dropped.
    const qint64 frames = samples.size() / frameBytes;
    // The settings take effect only before the stream is initialised.
    FLAC__stream_encoder_set_verify(encoder, false);
    FLAC__stream_encoder_set_channels(encoder, kChannels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, kBitsPerSample);
    FLAC__stream_encoder_set_sample_rate(encoder, kSampleRate);
    FLAC__stream_encoder_set_do_mid_side_stereo(encoder, true);
    FLAC__stream_encoder_set_loose_mid_side_stereo(encoder, false);
    FLAC__stream_encoder_set_blocksize(encoder, PieceFrames);
    FLAC__stream_encoder_set_max_lpc_order(encoder, 0);
    FLAC__stream_encoder_set_qlp_coeff_precision(encoder, 0);
    FLAC__stream_encoder_set_do_qlp_coeff_prec_search(encoder, false);
    FLAC__stream_encoder_set_min_residual_partition_order(encoder, 0);
    FLAC__stream_encoder_set_max_residual_partition_order(encoder, 0);
    FLAC__stream_encoder_set_do_exhaustive_model_search(encoder, false);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, FLAC__uint64(frames));

    TOutput out{&file, &tags};
    // This call already sends the signature and the metadata through WriteBytes, so out must be
    // complete by now.
    if (FLAC__stream_encoder_init_stream(encoder, WriteBytes, SeekTo, Tell, nullptr, &out)
        != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw EncoderFailure(fileName, encoder);

    // libFLAC takes each 16-bit sample in a 32-bit integer; one buffer of a full piece serves all
    // pieces.
    std::vector<FLAC__int32> wide(size_t(PieceFrames) * kChannels);
    const auto* source = reinterpret_cast<const uchar*>(samples.constData());
    for (qint64 done = 0; done < frames;) {
        // 10000 frames go in pieces of 4608, 4608 and 784; with no frames the loop is skipped and
        // the file holds metadata alone.
        const qint64 piece = qMin<qint64>(PieceFrames, frames - done);
        for (qint64 i = 0; i < piece * kChannels; ++i)
            wide[size_t(i)] = qFromLittleEndian<qint16>(source + (done * kChannels + i) * 2);
        if (!FLAC__stream_encoder_process_interleaved(encoder, wide.data(), uint32_t(piece)))
            throw EncoderFailure(fileName, encoder);
        done += piece;
        // Runs after the last piece too; an exception from it leaves before the commit.
        if (betweenPieces)
            betweenPieces();
    }
    // Encodes the samples still buffered and updates STREAMINFO, so it has to come before the
    // commit.
    if (!FLAC__stream_encoder_finish(encoder))
        throw EncoderFailure(fileName, encoder);
    if (!out.CommentReplaced)
        throw EException(QString("Не удалось записать файл %1: нет блока комментариев").arg(fileName));
    if (!file.commit())
        throw EException(QString("Не удалось записать файл %1: %2").arg(fileName, SystemText::OfFile(file)));
}
