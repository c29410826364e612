/*
 * Copies the measurements held by a registrator into files in the chosen folder, one after
 * another, and prints a tab-separated row for each: file name, block count, verdict. Those rows go
 * to out; problems of the list, the progress line and error messages go to err, so out can be
 * redirected on its own. RunDownloadCommand parses the words, opens the device and turns
 * exceptions into exit codes, while Download does the reading.
 */
#include "DownloadCommand.h"

#include "DeviceCommands.h"
#include "EventLog.h"
#include "ToolStop.h"
#include "log/WorkContext.h"
#include "Exception.h"
#include "MeasureDownload.h"
#include "SignalCheck.h"
#include "uDevice.h"
#include "uMeaStates.h"
#include "uMeasure.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace {
const int kUsageError = 2;
const int kFailure = 1;
// A trace text longer than this is the report of one 512-byte block read.
const int kBlockTraceLength = 512;

bool ParseArguments(QStringList args, QString& port, QString& folder, QTextStream& err)
{
    while (!args.isEmpty()) {
        const QString word = args.takeFirst();
        // An option standing last, without its value, falls to the else branch and is reported as
        // surplus. When an option is repeated, the last value wins.
        if ((word == "--port" || word == "--out") && !args.isEmpty()) {
            (word == "--port" ? port : folder) = args.takeFirst();
        } else {
            err << "zorvel3-tool device download: лишнее: " << word << "\n";
            return false;
        }
    }
    if (folder.isEmpty()) {
        err << "zorvel3-tool device download: нужен параметр --out ПАПКА\n";
        return false;
    }
    return true;
}

void Download(TDevice& device, const QString& folder, QTextStream& out, QTextStream& err)
{
    if (!QDir().mkpath(folder))
        throw EException("Невозможно создать каталог " + folder);
    device.LoadCards();
    device.ReloadMeasurements();
    TMeaList& list = *device.Measurements();
    for (const QString& problem : list.Problems())
        err << problem << "\n";

    // On a terminal one line follows the block reads.
    const bool terminal = isatty(STDERR_FILENO);
    // The trace handler holds these by reference; the loop sets them before each read, so the line
    // shows the current measurement.
    int position = 0;
    quint32 block = 0;
    quint32 blocks = 0;
    if (terminal) {
        device.TraceEnabled = true;
        // Redraws at each 64th block and at the last one: for 150 blocks, at 64, 128 and 150.
        device.OnTrace = [&](QObject*, bool, const QString& text) {
            if (text.size() > kBlockTraceLength && (++block % 64 == 0 || block == blocks))
                err << "\r" << QString("%1 из %2: блок %3 из %4").arg(position).arg(list.Count()).arg(block).arg(blocks)
                    << Qt::flush;
        };
    }
    // Ctrl-C stops the read after a block; the files written until then are complete.
    TEventLog log;
    TWorkContext work(log);
    const ToolStop::TStoppable stoppable(work);
    TMeasureDownload download(&device, QDir(folder).absolutePath() + "/", QString(), work);
    for (int i = 0; i < list.Count(); ++i) {
        TMeasure* m = list.Items(i);
        m->FileName = download.NextFileName(*m);
        const QString name = QFileInfo(m->FileName).fileName();
        // A damaged header costs only this measurement: its row says so, the loop goes on and the
        // exit code stays 0.
        if (!m->DataInMemory()) {
            out << name << "\t" << m->BlockCount() << "\tне прочитано: заголовок поврежден\n";
            continue;
        }
        position = i + 1;
        block = 0;
        blocks = m->BlockCount();
        const QByteArray samples = download.ReadSamples(*m);
        const quint16 verdict = JudgeSignal(samples);
        download.Store(*m, samples);
        if (terminal)
            err << "\r\033[K" << Qt::flush;
        // By now the samples are stored, so a verdict of msNew is printed as msLoaded.
        out << name << "\t" << m->BlockCount() << "\t" << VerdictText(verdict == msNew ? quint16(msLoaded) : verdict) << "\n"
            << Qt::flush;
    }
}
}

int RunDownloadCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString port;
    QString folder;
    if (!ParseArguments(args, port, folder, err))
        return kUsageError;
    try {
        // The temporary device lives until Download returns or throws.
        Download(*OpenDevice(port, false, err), folder, out, err);
        return 0;
    } catch (const ECancelled&) {
        if (isatty(STDERR_FILENO))
            err << "\r\033[K" << Qt::flush;
        return kFailure;
    } catch (const EException& e) {
        // Rows already printed come out before the error text.
        out.flush();
        err << e.Message() << "\n";
        return kFailure;
    }
}
