// The FLAC writer against the reference `flac` tool with the same settings, on the same samples
// of a 375-second measurement: the best of several runs each. Prints both times and the ratio
// (target: at most 1.0; we encode from memory, the tool reads a file).
// usage: bench_FlacWriter [RUNS] (default 7)
#include "EcgWaveform.h"
#include "FlacWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>
#include <algorithm>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : 7;
    QTextStream out(stdout);

    RegSim::EcgShape shape;
    shape.seconds = 375;
    const QVector<quint16> values = RegSim::GenerateEcg(shape);
    QByteArray samples(values.size() * 2, '\0');
    for (int i = 0; i < values.size(); ++i)
        qToLittleEndian(values[i], samples.data() + 2 * i);

    QTemporaryDir dir;
    const QString raw = dir.filePath("m.raw");
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly) || file.write(samples) != samples.size())
        return 1;
    file.close();

    qint64 ours = std::numeric_limits<qint64>::max();
    qint64 theirs = ours;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        timer.start();
        TFlacWriter::Write(dir.filePath("ours.flac"), samples, {"11.03.2024 07:42:10", "Анна Петрова", "Z3120417", "10452"});
        ours = std::min(ours, timer.nsecsElapsed());

        QProcess flac;
        timer.start();
        flac.start("flac", {"--silent", "--force", "--force-raw-format", "--endian=little", "--sign=signed",
                            "--channels=2", "--bps=16", "--sample-rate=8000", "--no-seektable", "--no-padding",
                            "--blocksize=4608", "-m", "-l", "0", "-q", "0", "-r", "0", "-o",
                            dir.filePath("theirs.flac"), raw});
        if (!flac.waitForFinished(60000) || flac.exitCode() != 0) {
            out << "flac failed: " << flac.readAllStandardError() << "\n";
            return 1;
        }
        theirs = std::min(theirs, timer.nsecsElapsed());
    }
    out << "samples: " << values.size() / 2 << " frames (375 s), best of " << runs << "\n";
    out << "writer: " << ours / 1e6 << " ms, flac: " << theirs / 1e6 << " ms\n";
    out << "sizes: writer " << QFile(dir.filePath("ours.flac")).size() << " bytes, flac "
        << QFile(dir.filePath("theirs.flac")).size() << " bytes\n";
    out << "ratio writer / flac: " << double(ours) / double(theirs) << " (target <= 1.0)\n";
    return 0;
}
