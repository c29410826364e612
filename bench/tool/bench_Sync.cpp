// The whole road through zorvel3-tool sync, in this process, against the emulator paced like the
// real line (115200 baud 8N1, 1 ms USB turnaround per answer), the local web service and the
// local time server: the demo's seeded world. Prints the road's time over its floor and the
// parts of the floor: the wire time of every exchange (the flash programmer's included), the
// fixed pauses the program sleeps (after each commit, before a chunk is sent again, before the
// time queries, after the programmer), and the service's round trips as the client measured them
// beside the run.
#include "DemoWorld.h"
#include "PacedLink.h"
#include "Settings.h"
#include "SoapClient.h"
#include "SyncCommand.h"
#include "UpdateMessages.h"

#include "Clock.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
// The tool's standard output: echoed, and the emulated MENU button held while the tool asks for
// it, as the demo does with the tool's process.
class TMenuWatch : public QIODevice {
public:
    explicit TMenuWatch(RegSim::RegistratorSim& emulator) : m_emulator(emulator) { open(QIODevice::WriteOnly); }
    QByteArray Text;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        Text.append(data, int(size));
        const QString text = QString::fromUtf8(data, int(size));
        if (text.contains(UpdateMessages::HoldMenu))
            m_emulator.SetMenuHeld(true);
        if (text.contains(UpdateMessages::ReleaseMenu))
            m_emulator.SetMenuHeld(false);
        return size;
    }

private:
    RegSim::RegistratorSim& m_emulator;
};

QString Seconds(double s) { return QString::number(s, 'f', 3) + " s"; }
}

int main(int argc, char* argv[])
{
    // The road draws the name pictures of the cards it adds: a GUI application's fonts, no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir folder;
    TDemoOptions options;
    options.Folder = folder.path();
    // One good measurement of 350 s keeps a run near two minutes; the road is the same for more.
    options.Measurements = 1;
    TDemoWorld world(options, PacedLineOptions());
    QString error;
    if (!folder.isValid() || !world.Start(&error)) {
        out << "the world does not start: " << error << "\n";
        return 1;
    }
    RegSim::RegistratorSim& emulator = *world.Emulator();
    TMenuWatch watch(emulator);
    QTextStream toolOut(&watch);
    QTextStream toolErr(stderr);
    const QStringList args = {"--port", world.Cable()->Port(), "--wsdl", Settings::Value("WSDL"), "--time-server",
                              Settings::TimeServer(), "--login", TDemoWorld::DemoLogin(), "--password",
                              TDemoWorld::DemoPassword(), "--data", world.DataFolder()};
    emulator.ClearExchanges();
    const qint64 sleptBefore = Clock::SleptNs();
    const qint64 serviceBefore = TSoapClient::ExchangedNs();
    QElapsedTimer timer;
    timer.start();
    const int code = RunSyncCommand(args, toolOut, toolErr);
    const double elapsed = timer.nsecsElapsed() / 1e9;
    toolOut.flush();

    const double turnaround = PacedLineOptions().turnaroundUs / 1e6;
    qint64 bytes = 0;
    const QList<RegSim::Exchange> exchanges = emulator.Exchanges();
    for (const RegSim::Exchange& e : exchanges)
        bytes += e.command.size() + e.answer.size();
    const double wire = double(bytes) / 11520.0 + double(exchanges.size()) * turnaround;
    const double pauses = (Clock::SleptNs() - sleptBefore) / 1e9;
    const double service = (TSoapClient::ExchangedNs() - serviceBefore) / 1e9;
    const double floor = wire + pauses + service;
    out << "sync exit code " << code << ", rows " << watch.Text.count('\n') << "\n";
    out << "exchanges " << exchanges.size() << ", bytes " << bytes << "\n";
    out << "wire " << Seconds(wire) << "\n";
    out << "fixed pauses " << Seconds(pauses) << "\n";
    out << "service round trips " << Seconds(service) << "\n";
    out << "floor " << Seconds(floor) << "\n";
    out << "time " << Seconds(elapsed) << "\n";
    out << "the program's own " << Seconds(elapsed - floor) << "\n";
    out << "ratio " << QString::number(elapsed / floor, 'f', 4) << "\n";
    if (code != 0)
        out << watch.Text;
    return code;
}
