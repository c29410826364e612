// Peak memory of `zorvel3-tool device download` over the emulator: the seeded device, and a device
// with a number of measurements of one length against ten times as many. The tool holds one
// measurement at a time, so its peak must not grow with their number.
// usage: bench_DownloadMemory [SECONDS] (length of the counted measurements, default 120)
#include "Registrator.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {
// The emulator runs as its own process and the memory images are made by a child of this
// program: a spawned process's peak counts the memory of its parent at the moment of the spawn,
// so this process stays small and the same for every run.
struct TEmulator {
    QProcess Process;
    QString Port;
    explicit TEmulator(const QStringList& arguments)
    {
        Process.start(ZORVEL3_SIM, arguments);
        if (Process.waitForReadyRead(30000))
            Port = QString::fromLocal8Bit(Process.readLine()).trimmed();
    }
    ~TEmulator()
    {
        Process.terminate();
        Process.waitForFinished(10000);
    }
};

// Runs the tool against the device and returns its peak resident size in kB (-1 on failure).
long PeakOfDownload(const QStringList& emulatorArguments, QTextStream& out)
{
    TEmulator sim(emulatorArguments);
    if (sim.Port.isEmpty())
        return -1;
    QTemporaryDir dir;
    const QByteArray tool = ZORVEL3_TOOL;
    const QByteArray portArg = sim.Port.toLocal8Bit();
    const QByteArray outArg = dir.path().toLocal8Bit();
    char* const argv[] = {const_cast<char*>(tool.constData()), const_cast<char*>("device"),
                          const_cast<char*>("download"), const_cast<char*>("--port"),
                          const_cast<char*>(portArg.constData()), const_cast<char*>("--out"),
                          const_cast<char*>(outArg.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out << "download failed\n";
        return -1;
    }
    return usage.ru_maxrss;
}

// A device holding count measurements of the given length, saved as an emulator memory image.
int MakeImage(int count, int seconds, const QString& path)
{
    RegSim::Registrator device;
    device.Clear();
    device.Write(0x200, QByteArray("Z3120417") + QByteArray(8, '\0'));
    device.WriteU32(0x4600, 1);
    device.WriteU32(0x4400, 100000);
    device.AddCard(10452, QStringLiteral("Анна Петрова"));
    for (int i = 0; i < count; ++i) {
        RegSim::NewMeasurement m;
        m.cardNumber = "10452";
        m.start = QDateTime(QDate(2024, 3, 11), QTime(0, 0, 1)).addSecs(600 * i);
        m.samples = QVector<quint16>(int(RegSim::Registrator::BlocksFor(seconds)) * 256);
        for (int k = 0; k < m.samples.size(); ++k)
            m.samples[k] = quint16(2048 + (k * 37 + i) % 900);
        device.AddMeasurement(m);
    }
    return device.Save(path) ? 0 : 1;
}
}

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 5 && QByteArray(argv[1]) == "--make-image") {
        QGuiApplication app(argc, argv);
        return MakeImage(QString(argv[2]).toInt(), QString(argv[3]).toInt(), QString(argv[4]));
    }
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : 120;
    QTextStream out(stdout);

    out << "seeded device (7 measurements): peak " << PeakOfDownload({}, out) << " kB\n";
    QTemporaryDir dir;
    long peaks[2] = {};
    const int counts[2] = {7, 70};
    for (int i = 0; i < 2; ++i) {
        const QString image = dir.filePath(QString("device%1.img").arg(counts[i]));
        if (QProcess::execute(QCoreApplication::applicationFilePath(),
                              {"--make-image", QString::number(counts[i]), QString::number(seconds), image}) != 0)
            return 1;
        peaks[i] = PeakOfDownload({"--load", image}, out);
        out << counts[i] << " measurements of " << seconds << " s: peak " << peaks[i] << " kB\n";
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    out << "ratio 70 / 7: " << double(peaks[1]) / double(peaks[0]) << " (memory must not grow with the count)\n";
    out << "(a peak below " << self.ru_maxrss << " kB is this program's own, counted into every spawn)\n";
    return 0;
}
