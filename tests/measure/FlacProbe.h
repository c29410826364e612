#pragma once
// Reads a FLAC file back with libFLAC's own decoder, for comparison with what was written.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct TFlacContent {
    bool Ok = false;
    QString Error;
    unsigned Channels = 0;
    unsigned BitsPerSample = 0;
    unsigned SampleRate = 0;
    quint64 TotalSamples = 0;
    QByteArray StreamMd5;           // the MD5 of the samples that STREAMINFO declares
    QString Vendor;
    QStringList Comments;
    QByteArray Samples;             // 16-bit little-endian, interleaved, as the writer took them
};

TFlacContent DecodeFlac(const QString& path);
// Samples as TFlacContent::Samples holds them: 16-bit little-endian.
QByteArray Pcm16(const QVector<quint16>& samples);
// Runs a program and returns its exit code; its standard output goes to output.
int RunTool(const QString& program, const QStringList& arguments, QString* output = nullptr);
