// Reading a measurement out of a registrator through the emulator paced like the real link
// (115200 baud 8N1, 1 ms USB turnaround per answer). Prints the time taken divided by the floor:
// every byte of the exchange at 11520 bytes/s plus one turnaround per command.
// usage: bench_DeviceRead [BLOCKS] (default 2930: a 375-second measurement, 1.5 MB)
#include "PacedLink.h"
#include "WireFloor.h"
#include "uMeasure.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int blocks = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : 2930;
    QTextStream out(stdout);

    TPacedLink link([blocks](RegSim::Registrator& reg) {
        reg.Clear();
        reg.WriteU32(0x4600, 1);
        reg.WriteU32(0x4400, 100000);
        RegSim::NewMeasurement m;
        m.cardNumber = QByteArrayLiteral("100");
        m.start = QDateTime(QDate(2024, 3, 11), QTime(7, 0));
        m.samples = QVector<quint16>(blocks * 256);
        for (int i = 0; i < m.samples.size(); ++i)
            m.samples[i] = quint16(2048 + (i * 37) % 1500);
        reg.AddMeasurement(m);
    });
    TDevice& device = *link.Device;
    link.Sim.ClearExchanges();

    // As the wizard's steps do it: pending events run between the exchanges.
    const TDevice::TIdle idle(&device, [] { QCoreApplication::processEvents(); });
    QElapsedTimer timer;
    timer.start();
    device.ReloadMeasurements();
    qint64 samples = 0;
    for (int i = 0; i < device.Measurements()->Count(); ++i) {
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        device.Measurements()->Items(i)->ReadData(stream);
        samples += stream.size() / 2;
    }
    const double elapsed = timer.nsecsElapsed() / 1e9;

    const TWireFloor floor = WireFloor(link.Sim.Exchanges(), 0.001);
    out << "measurements " << device.Measurements()->Count() << ", blocks " << blocks << ", samples " << samples
        << ", commands " << floor.Commands << ", bytes " << floor.Bytes << "\n";
    PrintRatio(out, elapsed, floor, PacedLineOptions());
    return 0;
}
