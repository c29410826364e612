// Upload of a 1.5 MB file to the local service on loopback through TServiceWrapper::UploadFile
// (chunks of 10240 bytes, MD5 and Base64 per chunk, then ProcessFile), against curl sending the
// very requests our upload sent (recorded by the service) over one connection. Rounds alternate
// between the two; prints the median of each and their ratio (target: at most 1.5).
// usage: bench_upload [ROUNDS] (default 5)
#include "ServiceSim.h"
#include "ServiceWrap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
const int kFileSize = 1500 * 1024;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray Quoted(const QByteArray& text)
{
    QByteArray quoted = text;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

// A curl configuration that sends the requests in order over one connection, with the headers
// the service looks at, each body from a file of its own.
bool WriteCurlConfig(const QList<ServSim::Request>& requests, const QUrl& service, QTemporaryDir& dir,
                     const QString& configPath)
{
    QByteArray config;
    for (int i = 0; i < requests.size(); ++i) {
        const ServSim::Request& request = requests[i];
        const QString bodyPath = dir.filePath(QString("body%1.xml").arg(i));
        QFile body(bodyPath);
        if (!body.open(QIODevice::WriteOnly) || body.write(request.body) != request.body.size())
            return false;
        QUrl url = service;
        url.setPath(request.path.section('?', 0, 0));
        if (request.path.contains('?'))
            url.setQuery(request.path.section('?', 1));
        if (i > 0)
            config += "next\n";
        config += "url = " + Quoted(url.toEncoded()) + "\n";
        config += "header = " + Quoted("SOAPAction: " + request.Header("SOAPAction")) + "\n";
        config += "header = " + Quoted("Content-Type: " + request.Header("Content-Type")) + "\n";
        // As our client, no wait for a "100 Continue" before the body.
        config += "header = \"Expect:\"\n";
        config += "data-binary = " + Quoted('@' + QFile::encodeName(bodyPath)) + "\n";
        config += "output = \"/dev/null\"\n";
    }
    QFile file(configPath);
    return file.open(QIODevice::WriteOnly) && file.write(config) == config.size();
}
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : 5;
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
        // A first upload, untimed, records the requests curl will send.
        sim.ClearRequests();
        if (!service.UploadFile(path, QStringLiteral("bench")).startsWith(QLatin1String("OK")))
            return 1;
        QList<ServSim::Request> requests;
        for (const ServSim::Request& r : sim.Requests())
            if (r.operation == QLatin1String("UploadFileChank") || r.operation == QLatin1String("ProcessFile"))
                requests.append(r);
        const QString config = dir.filePath("curl.conf");
        if (!WriteCurlConfig(requests, wsdl, dir, config))
            return 1;

        std::vector<double> ours, theirs;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QString result = service.UploadFile(path, QStringLiteral("bench"));
            ours.push_back(double(timer.nsecsElapsed()) / 1e9);
            if (!result.startsWith(QLatin1String("OK"))) {
                std::printf("upload not accepted: %s\n", qPrintable(result));
                return 1;
            }

            const int filesBefore = int(sim.model().ReceivedFiles().size());
            QProcess curl;
            timer.start();
            curl.start("curl", {"--silent", "--show-error", "--fail", "--config", config});
            if (!curl.waitForFinished(120000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
                std::printf("curl failed: %s\n", curl.readAllStandardError().constData());
                return 1;
            }
            theirs.push_back(double(timer.nsecsElapsed()) / 1e9);
            // The replay must have delivered the whole file again, as our upload does.
            if (sim.model().ReceivedFiles().size() != filesBefore + 1) {
                std::printf("curl's replay was not accepted as a whole file\n");
                return 1;
            }
        }
        const double megabytes = kFileSize / (1024.0 * 1024.0);
        std::printf("Upload of %.2f MiB (%d requests) to the local service, median of %d rounds\n", megabytes,
                    int(requests.size()), rounds);
        std::printf("  program: %7.1f ms (%.2f MiB/s)\n", Median(ours) * 1000, megabytes / Median(ours));
        std::printf("  curl:    %7.1f ms (%.2f MiB/s)\n", Median(theirs) * 1000, megabytes / Median(theirs));
        std::printf("ratio %.4f (target <= 1.5)\n", Median(ours) / Median(theirs));
    } catch (const EException& e) {
        std::printf("failed: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
