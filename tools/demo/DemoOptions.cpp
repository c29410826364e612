/*
 * Turns the argument list into a TDemoOptions and refuses values or combinations the demo cannot
 * run with. The parser knows just the names and which options take a value; rules about the values
 * and about options that depend on each other are checked by hand after the parse. The options are
 * filled in before most of those checks, so after a false return they may be half set and must not
 * be used. The first failed check ends the work, and its message alone is reported.
 */
#include "DemoOptions.h"

#include "Registrator.h"

#include <QCommandLineParser>
#include <QTextStream>
#include <QUrl>

namespace {
// The line comes without its end mark, and input that is already closed gives an empty password.
// The stream reads ahead into its own buffer, so later lines of a piped input may be lost to other
// readers.
QString PasswordFromInput()
{
    QTextStream input(stdin);
    return input.readLine();
}

// HOST or HOST:PORT with a port from 1 to 65535.
bool IsTimeServer(const QString& text)
{
    // "a:b:c" makes three parts and is refused, and so is a bare IPv6 address such as "::1".
    const QStringList parts = text.split(':');
    if (parts.isEmpty() || parts.size() > 2 || parts[0].trimmed().isEmpty())
        return false;
    if (parts.size() == 1)
        return true;
    bool ok = false;
    // For "host:" the empty port fails to convert, while "host:0" and "host:65536" convert and are
    // stopped by the range.
    const uint port = parts[1].toUInt(&ok);
    return ok && port >= 1 && port <= 65535;
}
}

// Neither error nor help is cleared here: both must come in empty, since an empty error is how the
// caller tells --help from a mistake.
bool ParseDemoOptions(const QStringList& arguments, TDemoOptions& options, QString& error, QString& help)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Zorvel III Registrator with the emulated registrator, a local web service and a local time server.");
    const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
    const QCommandLineOption autoOption("auto", "Go through the wizard without a person: press \"Далее\", log in, "
                                                "answer the boxes; exit 0 at the end of the program, 1 when stuck.");
    const QCommandLineOption syncOption("sync", "Run the whole road with zorvel3-tool sync instead of the window; "
                                                "exit with the tool's code.");
    const QCommandLineOption deviceOption("device", "Use this serial port as the registrator instead of the emulator.",
                                          "PATH");
    const QCommandLineOption wsdlOption("wsdl", "Use this service description instead of the local service.", "URL");
    const QCommandLineOption timeOption("time-server", "Use this time server instead of the local one.",
                                        "HOST[:PORT]");
    const QCommandLineOption loginOption("login", "The owner's login for --auto and --sync.", "LOGIN");
    const QCommandLineOption passwordOption("password", "The owner's password for --auto and --sync; - reads it from standard input.",
                                            "PASSWORD");
    const QCommandLineOption commentOption("comment", "The comment --auto and --sync give every measurement (default: none).",
                                           "TEXT");
    const QCommandLineOption feedbackOption("feedback", "The message --auto writes in the feedback step.", "TEXT",
                                            "Отзыв из демонстрационного прогона.");
    const QCommandLineOption screenshotsOption("screenshots",
                                               "With --auto, save a picture of the window at each step in DIR.", "DIR");
    const QCommandLineOption pullOption("pull-cable",
                                        "Pull the emulator's cable once during the download and plug it in again.");
    const QCommandLineOption folderOption("folder",
                                          "The demo's own folder for its settings, data and the service's record "
                                          "(default: a new temporary folder).",
                                          "DIR");
    // One limit feeds the help text, the range check and its message, so the three cannot
    // disagree.
    const int mostMeasurements = RegSim::Registrator::MaxGoodMeasurements();
    const QCommandLineOption measurementsOption(
        "measurements",
        QString("The emulated registrator holds N good measurements of 350 s (1 to %1, as many as its memory "
                "takes) instead of its seven of every kind.")
            .arg(mostMeasurements),
        "N");
    parser.addOptions({helpOption, autoOption, syncOption, deviceOption, wsdlOption, timeOption, loginOption, passwordOption,
                       commentOption, feedbackOption, screenshotsOption, pullOption, folderOption, measurementsOption});
    // parse() only reports a mistake, where process() would print it and end the program itself.
    // An unknown option is caught here even when --help stands beside it.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (parser.isSet(helpOption)) {
        // The parser names the program only once an application object exists, and that comes
        // after the options have chosen the platform: the usage line names it here.
        help = "Usage: zorvel3-demo [options]\n" + parser.helpText().section('\n', 1);
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = "unexpected argument: " + parser.positionalArguments().first();
        return false;
    }
    options.Auto = parser.isSet(autoOption);
    options.Sync = parser.isSet(syncOption);
    options.Device = parser.value(deviceOption);
    options.Wsdl = parser.value(wsdlOption);
    options.TimeServer = parser.value(timeOption);
    options.Login = parser.value(loginOption);
    options.Comment = parser.value(commentOption);
    options.Feedback = parser.value(feedbackOption);
    options.Screenshots = parser.value(screenshotsOption);
    options.PullCable = parser.isSet(pullOption);
    options.Folder = parser.value(folderOption);
    // An empty Device means the emulator, so --device "" would otherwise quietly run without the
    // port asked for.
    if (parser.isSet(deviceOption) && options.Device.isEmpty()) {
        error = "--device needs a port";
        return false;
    }
    if (parser.isSet(wsdlOption)) {
        // Strict mode refuses a malformed address instead of repairing it. An empty value fails
        // too, so it cannot pass for the local service.
        const QUrl url(options.Wsdl, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) {
            error = "--wsdl needs an http or https address";
            return false;
        }
    }
    if (parser.isSet(timeOption) && !IsTimeServer(options.TimeServer)) {
        error = "--time-server needs HOST or HOST:PORT";
        return false;
    }
    // True when exactly one of the two is given.
    if (parser.isSet(loginOption) != parser.isSet(passwordOption)) {
        error = "--login and --password go together";
        return false;
    }
    // Standard input is read only once the pairing holds, so a lone --password - does not wait for
    // a line.
    if (parser.isSet(passwordOption))
        options.Password = parser.value(passwordOption) == "-" ? PasswordFromInput() : parser.value(passwordOption);
    // An empty login stands for the local service's demo owner, who means nothing to another
    // service. A plain window run passes, as a person can type the login there.
    if ((options.Auto || options.Sync) && !options.UsesLocalService() && options.Login.isEmpty()) {
        error = options.Sync ? "--sync with --wsdl needs --login and --password"
                             : "--auto with --wsdl needs --login and --password";
        return false;
    }
    if (options.Sync && (options.Auto || options.PullCable || !options.Screenshots.isEmpty())) {
        error = "--sync goes without --auto, --pull-cable and --screenshots";
        return false;
    }
    if (options.PullCable && !options.UsesEmulator()) {
        error = "--pull-cable needs the emulator (no --device)";
        return false;
    }
    if (parser.isSet(measurementsOption)) {
        bool ok = false;
        // Text that is no number, or too large for an int, clears ok. An explicit 0 is refused as
        // well: it is the default that stands for the usual seven.
        options.Measurements = parser.value(measurementsOption).toInt(&ok);
        if (!ok || options.Measurements < 1 || options.Measurements > mostMeasurements) {
            error = QString("--measurements needs a number from 1 to %1").arg(mostMeasurements);
            return false;
        }
        if (!options.UsesEmulator()) {
            error = "--measurements needs the emulator (no --device)";
            return false;
        }
    }
    return true;
}
