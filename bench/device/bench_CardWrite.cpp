// Writing the registrator's 4 cards back through the emulator paced like the real link (115200
// baud 8N1, 1 ms USB turnaround per answer), as the card write step does. Prints the time taken
// divided by the floor: every byte at 11520 bytes/s, one turnaround per answer and the 200 ms
// pause after each commit.
#include "BridgePorts.h"
#include "RegistratorSim.h"
#include "WireFloor.h"
#include "uDevice.h"
#include "uUser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    RegSim::Options options;
    options.throttle = true;
    options.turnaroundUs = 1000;
    RegSim::RegistratorSim sim(options);
    const QString path = sim.Start();
    BridgePorts::Install(nullptr, std::make_unique<TNamedBridgeCheck>(QStringList{path}));

    TDevice device(path);
    device.RaiseErrors = true;
    device.Open();
    device.LoadCards();
    const int cards = device.Cards()->Held();
    sim.ClearExchanges();

    // As the wizard's steps do it: pending events run between the exchanges.
    const TDevice::TIdleEvents idle(&device);
    QElapsedTimer timer;
    timer.start();
    device.WriteCards();
    const double elapsed = timer.nsecsElapsed() / 1e9;

    const int written = sim.WithDevice([](RegSim::Registrator& r) { return r.CardCount(); });
    const TWireFloor floor = WireFloor(sim.Exchanges(), 0.001);
    out << "cards " << cards << " (device holds " << written << " after the write), commands " << floor.Commands
        << ", bytes " << floor.Bytes << ", commits " << floor.Commits << "\n";
    PrintRatio(out, elapsed, floor, options);
    return written == cards && cards == 4 ? 0 : 1;
}
