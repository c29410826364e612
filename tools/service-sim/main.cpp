// service-sim: the maker's web service on 127.0.0.1 for the demo and for a person trying the
// program. The first line of standard output is the service description address.
#include "ServiceSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

// Runs the simulated service as a console program until a signal asks it to stop. The model is
// seeded and the namespace set before the start, and the address is printed once the service
// listens. Signals reach the event loop through one atomic flag that a timer polls; after the loop
// the service is stopped and, if asked for, its summary printed. The exit code is 1 when listening
// fails and 2 for a bad port.
static std::atomic<bool> stopRequested{false};

static void RequestStop(int)
{
    stopRequested = true;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("service-sim");
    QCommandLineParser parser;
    parser.setApplicationDescription("The registrator's web service on 127.0.0.1, with its default model.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "Port to listen on (0: any free port).", "N", "0");
    const QCommandLineOption serialOption("serial", "Serial number of the device the cards are bound to.", "S",
                                          ServSim::Model::DefaultSerial);
    const QCommandLineOption summaryOption("summary", "Print what was received on exit.");
    const QCommandLineOption namespaceOption("namespace", "Target namespace of the service (default: the contract's).",
                                             "URI");
    parser.addOptions({portOption, serialOption, summaryOption, namespaceOption});
    parser.process(app);

    bool portOk = false;
    // The upper limit matters because the value is cut to 16 bits below: 65536 would become 0 and
    // pick any free port.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "service-sim: --port needs a number from 0 to 65535\n");
        return 2;
    }
    ServSim::ServiceSim sim;
    sim.model().Seed(parser.value(serialOption));
    if (parser.isSet(namespaceOption))
        sim.SetNamespace(parser.value(namespaceOption));
    const QUrl address = sim.Start(quint16(port));
    if (address.isEmpty()) {
        std::fprintf(stderr, "service-sim: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("%s\n", qPrintable(address.toString()));
    // Standard output into a pipe is buffered in blocks, so without the flush a program waiting
    // for the address would not get it while the loop runs.
    std::fflush(stdout);

    // Until here either signal ends the process at once; from here on it leaves through the loop
    // and the code after it.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    // The handler may only set a flag; the event loop looks at it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [] {
        if (stopRequested)
            QCoreApplication::quit();
    });
    poll.start(50);
    app.exec();

    sim.Stop();
    if (parser.isSet(summaryOption)) {
        std::printf("%s", sim.Summary().toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}
