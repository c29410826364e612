// Writing the registrator's 4 cards back through the emulator paced like the real link (115200
// baud 8N1, 1 ms USB turnaround per answer), as the card write step does. Prints the time taken
// divided by the floor: every byte at 11520 bytes/s, one turnaround per answer and the 200 ms
// pause after each commit.
#include "PacedLink.h"
#include "WireFloor.h"
#include "uUser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    TPacedLink link;
    TDevice& device = *link.Device;
    device.LoadCards();
    const int cards = device.Cards()->Held();
    link.Sim.ClearExchanges();

    // As the wizard's steps do it: pending events run between the exchanges.
    const TDevice::TIdle idle(&device, [] { QCoreApplication::processEvents(); });
    QElapsedTimer timer;
    timer.start();
    device.WriteCards();
    const double elapsed = timer.nsecsElapsed() / 1e9;

    const int written = link.Sim.WithDevice([](RegSim::Registrator& r) { return r.CardCount(); });
    const TWireFloor floor = WireFloor(link.Sim.Exchanges(), 0.001);
    out << "cards " << cards << " (device holds " << written << " after the write), commands " << floor.Commands
        << ", bytes " << floor.Bytes << ", commits " << floor.Commits << "\n";
    PrintRatio(out, elapsed, floor, PacedLineOptions());
    return written == cards && cards == 4 ? 0 : 1;
}
