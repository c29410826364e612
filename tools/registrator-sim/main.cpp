// registrator-sim: the registrator on a pseudo-terminal, for running the program by hand.
// The first line of standard output is the port to open; SIGINT or SIGTERM ends it; SIGUSR1
// presses the MENU button and holds it, SIGUSR2 releases it.
#include "RegistratorSim.h"
#include <QCommandLineParser>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {
// Takes N:S with N decimal and at least 1, and S at most 0xFF: "3:0x84" sets statusAtCommand to 3
// and statusByte to 0x84. options is written only after both halves have passed, so a refused text
// leaves it as it was.
bool ParseStatusAt(const QString& text, RegSim::Options& options)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool numberOk = false, byteOk = false;
    if (parts.size() != 2)
        return false;
    const int command = parts[0].toInt(&numberOk);
    // Base 0 lets the prefix choose the notation: "0x10" is 16, "010" is octal 8 and "10" is ten.
    // The command number above is read as decimal only.
    const uint status = parts[1].toUInt(&byteOk, 0);
    if (!numberOk || !byteOk || command < 1 || status > 0xFF)
        return false;
    options.statusAtCommand = command;
    options.statusByte = quint8(status);
    return true;
}

// N:CC[:FROM-TO][:half], numbers in C notation (0x84, 0x800000).
bool ParseCut(const QString& text, RegSim::Cut& cut)
{
    QStringList parts = text.split(QLatin1Char(':'));
    // The suffix comes off first, so that two or three parts remain whichever optional pieces were
    // given: "2:0x84:0x0-0x1FF:half" leaves three. With only two parts nothing is removed, and
    // "1:half" fails below because "half" is no command code.
    if (parts.size() > 2 && parts.last() == QLatin1String("half")) {
        cut.midAnswer = true;
        parts.removeLast();
    }
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    // The range flags start as true because the range may be left out; cut.from and cut.to then
    // keep the values the caller's Cut came with.
    bool nthOk = false, commandOk = false, fromOk = true, toOk = true;
    cut.nth = parts[0].toInt(&nthOk);
    const uint command = parts[1].toUInt(&commandOk, 0);
    if (parts.size() == 3) {
        const QStringList range = parts[2].split(QLatin1Char('-'));
        if (range.size() != 2)
            return false;
        cut.from = range[0].toUInt(&fromOk, 0);
        cut.to = range[1].toUInt(&toOk, 0);
    }
    // FROM equal to TO passes. Unlike ParseStatusAt, this function may already have changed cut
    // when it returns false, so a caller must not use cut after a failure; main exits then.
    if (!nthOk || !commandOk || !fromOk || !toOk || cut.nth < 1 || command > 0xFF || cut.from > cut.to)
        return false;
    cut.command = quint8(command);
    return true;
}

// Zero passes too; negative numbers and text that is no decimal int do not. value is overwritten
// even on failure, with 0 when the text does not parse.
bool PositiveInt(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= 0;
}
}

int main(int argc, char* argv[])
{
    // The name pictures need fonts, hence a GUI application, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Signals are taken by sigwait below; every thread started from here on inherits the mask.
    sigset_t stopSignals;
    // sigaddset needs an initialised set, so this call has to come first.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    sigaddset(&stopSignals, SIGUSR2);
    // Has to stay ahead of QGuiApplication and sim.Start. The default action of all four signals
    // ends the process, so a thread with one of them unblocked could let SIGUSR1 kill the
    // simulator instead of pressing the button.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("registrator-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The registrator on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption load(QStringLiteral("load"), QStringLiteral("Start from a memory image instead of the seeded content."), QStringLiteral("FILE"));
    const QCommandLineOption save(QStringLiteral("save"), QStringLiteral("Save the memory image on exit."), QStringLiteral("FILE"));
    const QCommandLineOption throttle(QStringLiteral("throttle"), QStringLiteral("Pace both directions at 115200 baud, 8N1."));
    const QCommandLineOption latency(QStringLiteral("latency-us"), QStringLiteral("Wait N microseconds before each answer (with --throttle: the latency the program sees, the pseudo-terminal's own counted in)."), QStringLiteral("N"));
    const QCommandLineOption noAnswer(QStringLiteral("no-answer-from"), QStringLiteral("Answer nothing from command N on (1-based)."), QStringLiteral("N"));
    const QCommandLineOption statusAt(QStringLiteral("status-at"), QStringLiteral("Answer command N by the status byte S alone."), QStringLiteral("N:S"));
    const QCommandLineOption hangUp(QStringLiteral("hangup-after"), QStringLiteral("Hang up after N bytes sent."), QStringLiteral("N"));
    const QCommandLineOption silent(QStringLiteral("silent-after"), QStringLiteral("Send nothing more after N bytes sent; the port stays open."), QStringLiteral("N"));
    const QCommandLineOption hangUpAtCommit(QStringLiteral("hangup-at-commit"), QStringLiteral("Hang up instead of carrying out commit command N (1-based): the loaded bytes are not written."), QStringLiteral("N"));
    const QCommandLineOption cutAt(QStringLiteral("cut-at"), QStringLiteral("Hang up at the N-th command with code CC (0: any) whose address lies in FROM-TO (default: any), counted over the run: not carried out, or with \"half\" carried out and cut after half its answer."), QStringLiteral("N:CC[:FROM-TO][:half]"));
    const QCommandLineOption badClock(QStringLiteral("bad-clock"), QStringLiteral("Give one measurement header invalid clock bytes."));
    const QCommandLineOption menuHeld(QStringLiteral("menu-held"), QStringLiteral("Hold the MENU button from the start: the next opening of the port talks to the bootloader."));
    const QCommandLineOption erasedFirmware(QStringLiteral("erased-firmware"), QStringLiteral("Start with the firmware flash erased: only the bootloader answers, when MENU is held as the port is opened."));
    const QCommandLineOption bootHangUp(QStringLiteral("boot-hangup-at"), QStringLiteral("Hang up instead of carrying out bootloader frame N (1-based, the sync included; once over the run)."), QStringLiteral("N"));
    const QCommandLineOption bootSilent(QStringLiteral("boot-silent-at"), QStringLiteral("Leave bootloader frame N and all after it in that session unanswered and not carried out (once over the run)."), QStringLiteral("N"));
    parser.addOptions({load, save, throttle, latency, noAnswer, statusAt, hangUp, silent, hangUpAtCommit, cutAt, badClock, menuHeld, erasedFirmware, bootHangUp, bootSilent});
    // Prints a message and exits by itself on --help or an unknown option, so the code below sees
    // known options only.
    parser.process(app);

    RegSim::Options options;
    options.throttle = parser.isSet(throttle);
    options.badClockHeader = parser.isSet(badClock);
    options.menuHeld = parser.isSet(menuHeld);
    // These two wait outside options until the option is known to be set; copied without that
    // test, the 0 here would replace the defaults of Options.
    int hangUpAfter = 0;
    int silentAfter = 0;
    // Each value is parsed only when its option was given, so the others keep their defaults. The
    // chain stops at the first bad value, and options may be partly filled by then, which does not
    // matter because the program ends.
    if ((parser.isSet(latency) && !PositiveInt(parser.value(latency), options.turnaroundUs))
        || (parser.isSet(noAnswer) && !PositiveInt(parser.value(noAnswer), options.noAnswerFromCommand))
        || (parser.isSet(statusAt) && !ParseStatusAt(parser.value(statusAt), options))
        || (parser.isSet(hangUp) && !PositiveInt(parser.value(hangUp), hangUpAfter))
        || (parser.isSet(silent) && !PositiveInt(parser.value(silent), silentAfter))
        || (parser.isSet(hangUpAtCommit) && !PositiveInt(parser.value(hangUpAtCommit), options.hangUpAtCommit))
        || (parser.isSet(cutAt) && !ParseCut(parser.value(cutAt), options.cut))
        || (parser.isSet(bootHangUp) && !PositiveInt(parser.value(bootHangUp), options.bootHangUpAtFrame))
        || (parser.isSet(bootSilent) && !PositiveInt(parser.value(bootSilent), options.bootSilentAtFrame))) {
        std::fprintf(stderr, "registrator-sim: bad option value\n");
        // 2 stands for a bad command line; failures to load, start or save return 1.
        return 2;
    }
    if (parser.isSet(hangUp))
        options.hangUpAfterBytes = hangUpAfter;
    if (parser.isSet(silent))
        options.silentAfterBytes = silentAfter;

    // The simulator receives options in its constructor, so they must be complete by this line.
    RegSim::RegistratorSim sim(options);
    // Loading happens before Start, so the image is in place before a client can learn the port.
    if (parser.isSet(load)) {
        QString error;
        if (!sim.Device().Load(parser.value(load), &error)) {
            std::fprintf(stderr, "registrator-sim: %s\n", qPrintable(error));
            return 1;
        }
        // The image replaces the seeded content, so the bad clock asked for has to be put into
        // what was just loaded.
        if (options.badClockHeader)
            sim.Device().SpoilHeaderClock(RegSim::Registrator::SpoiledClockHeader);
    }
    // Placed after the load so that it applies to whichever content the run starts from.
    if (parser.isSet(erasedFirmware))
        sim.Device().SetFirmwareErased(true);
    const QString path = sim.Start();
    if (path.isEmpty()) {
        std::fprintf(stderr, "registrator-sim: %s\n", qPrintable(sim.ErrorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(path));
    // Standard output is fully buffered when it is a pipe. Without the flush a script reading the
    // port name would wait while this thread sleeps in sigwait.
    std::fflush(stdout);

    int received = 0;
    // No Qt event loop runs in this thread; it sleeps here until a signal comes. SIGUSR1 passes
    // true, SIGUSR2 false, and SIGINT, SIGTERM or a sigwait error ends the loop. Equal signals
    // that are pending together merge into one, which is enough because the call sets a state and
    // counts nothing.
    while (sigwait(&stopSignals, &received) == 0 && (received == SIGUSR1 || received == SIGUSR2))
        sim.SetMenuHeld(received == SIGUSR1);
    // Stopping comes before saving, so that the image is written after the session has ended.
    sim.Stop();
    if (parser.isSet(save)) {
        QString error;
        if (!sim.Device().Save(parser.value(save), &error)) {
            std::fprintf(stderr, "registrator-sim: %s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
