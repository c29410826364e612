/*
 * Decodes a FLAC file into a TFlacContent and runs outside programs for tests. DecodeFlac passes
 * the address of its result to libFLAC as client data; during processing the decoder calls
 * Metadata, Write and Error, which all fill in that one object. Pcm16 gives raw samples the byte
 * layout of the decoded ones, so the two can be compared directly.
 */
#include "FlacProbe.h"

#include <FLAC/stream_decoder.h>
#include <QProcess>
#include <QtEndian>

namespace {
// libFLAC hands over one buffer per channel; the frame loop outside the channel loop interleaves
// them, so stereo comes out as L0 R0 L1 R1. Successive blocks are appended in stream order.
FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                     const FLAC__int32* const buffer[], void* data)
{
    auto* content = static_cast<TFlacContent*>(data);
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
        for (unsigned c = 0; c < frame->header.channels; ++c) {
            char le[2];
            // Keeps the low 16 bits of the decoder's 32-bit sample, whatever the host's byte
            // order: -2 is stored as FE FF.
            qToLittleEndian(qint16(buffer[c][i]), le);
            content->Samples.append(le, 2);
        }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    auto* content = static_cast<TFlacContent*>(data);
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
        const auto& info = metadata->data.stream_info;
        content->Channels = info.channels;
        content->BitsPerSample = info.bits_per_sample;
        content->SampleRate = info.sample_rate;
        content->TotalSamples = info.total_samples;
        content->StreamMd5 = QByteArray(reinterpret_cast<const char*>(info.md5sum), 16);
    } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
        const auto& vc = metadata->data.vorbis_comment;
        content->Vendor = QString::fromUtf8(reinterpret_cast<const char*>(vc.vendor_string.entry),
                                            int(vc.vendor_string.length));
        for (FLAC__uint32 i = 0; i < vc.num_comments; ++i)
            content->Comments << QString::fromUtf8(reinterpret_cast<const char*>(vc.comments[i].entry),
                                                   int(vc.comments[i].length));
    }
}

void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
{
    // A later error replaces an earlier one, and decoding goes on after it.
    static_cast<TFlacContent*>(data)->Error = FLAC__StreamDecoderErrorStatusString[status];
}
}

// Low byte first: 0x1234 becomes 34 12.
QByteArray Pcm16(const QVector<quint16>& samples)
{
    QByteArray bytes;
    bytes.reserve(samples.size() * 2);
    for (quint16 v : samples)
        bytes.append(char(v & 0xFF)).append(char(v >> 8));
    return bytes;
}

TFlacContent DecodeFlac(const QString& path)
{
    TFlacContent content;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    // STREAMINFO is reported by default, but Vorbis comments must be asked for. This and the MD5
    // setting have to come before the init call, as libFLAC refuses them afterwards.
    FLAC__stream_decoder_set_metadata_respond(decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (FLAC__stream_decoder_init_file(decoder, path.toLocal8Bit().constData(), Write, Metadata, Error, &content)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        content.Error = "cannot open";
    } else {
        const bool decoded = FLAC__stream_decoder_process_until_end_of_stream(decoder);
        // finish checks the samples against the MD5 in STREAMINFO.
        const bool md5Matches = FLAC__stream_decoder_finish(decoder);
        // Errors reported through the callback count too, since the decoder can resynchronise
        // after a damaged frame and still reach the end.
        content.Ok = decoded && md5Matches && content.Error.isEmpty();
        if (!md5Matches)
            content.Error = "MD5 mismatch";
    }
    FLAC__stream_decoder_delete(decoder);
    return content;
}

// Returns -1 when the program does not start, runs past 60 seconds or crashes. On the first two,
// output is left untouched.
int RunTool(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
