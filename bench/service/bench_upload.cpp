// Upload of a 1.5 MB file to the local service on loopback through TServiceWrapper::UploadFile
// (chunks of 10240 bytes, MD5 and Base64 per chunk, then ProcessFile). Prints wall time per MB.
#include "ServiceSim.h"
#include "ServiceWrap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {
const int kFileSize = 1500 * 1024;
const int kRounds = 5;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ServSim::ServiceSim sim;
    const QUrl wsdl = sim.Start();
    if (wsdl.isEmpty())
        return 1;

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.flac");
    QByteArray data(kFileSize, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return 1;
    file.close();

    TServiceWrapper service(wsdl.toString());
    try {
        if (service.ClientAuth(ServSim::Model::DefaultSerial, "owner", "secret") <= 0)
            return 1;
        double best = 1e9;
        double total = 0;
        for (int i = 0; i < kRounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QString result = service.UploadFile(path, QStringLiteral("bench"));
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            if (!result.startsWith(QLatin1String("OK"))) {
                std::printf("upload not accepted: %s\n", qPrintable(result));
                return 1;
            }
            best = qMin(best, seconds);
            total += seconds;
        }
        const double megabytes = kFileSize / (1024.0 * 1024.0);
        std::printf("Upload of %.2f MiB (%d chunks) to the local service, %d rounds\n", megabytes,
                    (kFileSize + 10239) / 10240, kRounds);
        std::printf("  best:    %7.1f ms per MiB (%.2f MiB/s)\n", best / megabytes * 1000, megabytes / best);
        std::printf("  average: %7.1f ms per MiB\n", total / kRounds / megabytes * 1000);
    } catch (const EException& e) {
        std::printf("failed: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
