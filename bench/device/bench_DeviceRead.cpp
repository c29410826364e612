// Reading every measurement of a registrator through the emulator paced like the real link
// (115200 baud 8N1, 1 ms USB turnaround per answer). Prints the time taken divided by the floor:
// every byte of the exchange at 11520 bytes/s plus one turnaround per command.
// usage: bench_DeviceRead [SECONDS_PER_MEASUREMENT] (default 5; the device holds 7 of them)
#include "BridgePorts.h"
#include "RegistratorSim.h"
#include "uDevice.h"
#include "uMeasure.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString(argv[1]).toInt() : 5;
    QTextStream out(stdout);

    RegSim::Options options;
    options.throttle = true;
    options.turnaroundUs = 1000;
    RegSim::RegistratorSim sim(options);
    RegSim::Registrator& reg = sim.Device();
    reg.Clear();
    reg.WriteU32(0x4600, 1);
    reg.WriteU32(0x4400, 100000);
    for (int i = 0; i < 7; ++i) {
        RegSim::NewMeasurement m;
        m.cardNumber = QByteArray::number(100 + i);
        m.start = QDateTime(QDate(2024, 3, 11), QTime(7 + i, 0));
        m.samples = QVector<quint16>(int(RegSim::Registrator::BlocksFor(seconds)) * 256, quint16(2048 + i));
        reg.AddMeasurement(m);
    }
    const QString path = sim.Start();
    BridgePorts::Install(nullptr, std::make_unique<TNamedBridgeCheck>(QStringList{path}));

    TDevice device(path);
    device.RaiseErrors = true;
    device.Open();
    sim.ClearExchanges();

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

    qint64 bytes = 0;
    const QList<RegSim::Exchange> exchanges = sim.Exchanges();
    for (const RegSim::Exchange& e : exchanges)
        bytes += e.command.size() + e.answer.size();
    const double floor = bytes / 11520.0 + exchanges.size() * 0.001;
    out << "measurements " << device.Measurements()->Count() << ", samples " << samples << ", commands "
        << exchanges.size() << ", bytes " << bytes << "\n";
    out << "time " << QString::number(elapsed, 'f', 3) << " s, floor " << QString::number(floor, 'f', 3) << " s\n";
    out << "ratio " << QString::number(elapsed / floor, 'f', 4) << "\n";
    return 0;
}
