#include "CommandHelp.h"

#include "ProgramVersionInfo.h"

#include <vector>

namespace {

struct TOption {
    const char* Name;
    const char* Text;
};

struct TCommand {
    const char* Words;      // the command as typed after the tool's name
    const char* Synopsis;   // what follows the command
    const char* Summary;
    std::vector<TOption> Options;
    const char* Example;
};

const TOption kPort = {"--port PATH", "the registrator's serial port, trusted as given (default: the first "
                                      "CP210x bridge port whose device answers)"};
const TOption kTrace = {"--trace", "the protocol's trace lines on standard error"};
const TOption kServer = {"--server HOST[:PORT]", "ask this time server only (default: the TimeServers setting)"};
const TOption kWsdl = {"--wsdl URL", "the service description (default: the WSDL setting, or the maker's service)"};
const TOption kOwner = {"--serial S --login L --password P",
                        "log in as the device's owner first; a PASSWORD of - is read from standard input "
                        "(typed unseen at a terminal)"};

const std::vector<TCommand>& Commands()
{
    static const std::vector<TCommand> commands = {
        {"device", "COMMAND [OPTIONS]",
         "The registrator on its serial port. Commands: info, cards, read, download, set-clock, update, recover.",
         {kPort, kTrace},
         "zorvel3-tool device info --port /dev/ttyUSB0"},
        {"device info", "[--port PATH] [--trace]",
         "Prints the serial number, the firmware and flash image versions, the clock, the accepted "
         "measurement durations, the cards and the measurements. Read-only.",
         {kPort, kTrace},
         "zorvel3-tool device info"},
        {"device cards", "[--port PATH] [--trace]",
         "Reads the cards as the card step does and prints index, number, name and the sizes of the "
         "two name pictures. Read-only.",
         {kPort, kTrace},
         "zorvel3-tool device cards --port /dev/ttyUSB0"},
        {"device read", "[--port PATH] [--trace] ADDRESS COUNT",
         "A hex dump of device memory. Numbers are decimal or 0x...; from 0x10000 on ADDRESS and COUNT "
         "are multiples of 512, and a read may not cross 0x10000. Read-only.",
         {kPort, kTrace},
         "zorvel3-tool device read 0x1000 64"},
        {"device download", "[--port PATH] --out DIR",
         "Reads every measurement into a FLAC file in DIR (created when missing) and prints its name, "
         "blocks and verdict. Never writes to the device.",
         {kPort, {"--out DIR", "the folder for the FLAC files"}},
         "zorvel3-tool device download --out ~/measurements"},
        {"device set-clock", "[--port PATH] [--server HOST[:PORT]]",
         "Asks the time servers as the clock step does, writes the local time into the device and "
         "clears its alarm.",
         {kPort, kServer},
         "zorvel3-tool device set-clock --server pool.ntp.org"},
        {"device update", "[--port PATH] [--trace] FILE",
         "Applies a release file as the update step does: the firmware (through the flash programmer) "
         "when the device's is older, the image when the device's is older, then the commands. Hold "
         "the MENU button when asked and press Enter.",
         {kPort, kTrace},
         "zorvel3-tool device update release.ini"},
        {"device recover", "[--port PATH] [--trace] FILE",
         "Brings back a registrator whose firmware update was cut short and that no longer answers: "
         "hold the MENU button, unplug the device, plug it in again and press Enter. The firmware of "
         "release FILE is flashed through the flash programmer, then the version the device reports "
         "is checked. A release comes from the service with service firmware --out.",
         {kPort, kTrace},
         "zorvel3-tool device recover release.ini"},
        {"sync",
         "[--port PATH] [--wsdl URL] [--time-server HOST[:PORT]] --login LOGIN --password PASSWORD|- "
         "[--comment TEXT] [--data DIR] [--no-update]",
         "Does what the wizard does, on the same classes: finds the registrator, checks the service, logs "
         "the owner in, reconciles the cards, reads the measurements into FLAC files, rates and uploads "
         "them, clears the device memory under the same rule, writes the cards, sets the clock and, "
         "unless --no-update, updates the firmware and the image when the service offers newer ones "
         "(hold the MENU button when asked and press Enter). The event log's rows go to standard "
         "output. Exits with 0 only when everything was delivered, 1 when something was not.",
         {kPort,
          kWsdl,
          {"--time-server HOST[:PORT]", "ask this time server only (default: the TimeServers setting)"},
          {"--login LOGIN --password PASSWORD",
           "the device owner's login; a PASSWORD of - is read from standard input (typed unseen at a terminal)"},
          {"--comment TEXT", "every measurement's comment (default: none)"},
          {"--data DIR", "where the FLAC files are kept until the device is cleared (default: the program's data folder)"},
          {"--no-update", "leave the firmware and the image as they are"}},
         "zorvel3-tool sync --login PETROVA --password - < password.txt"},
        {"time", "[--server HOST[:PORT]]",
         "Asks the time servers as the clock step does and prints the server's time, the local time "
         "and the offset of the server clock against this computer's.",
         {kServer},
         "zorvel3-tool time --server 127.0.0.1:12323"},
        {"release", "show FILE", "Release files, without a device. Command: show.", {},
         "zorvel3-tool release show release.ini"},
        {"release show", "FILE",
         "Takes a release file apart as the update step does: versions, image blocks, the CLEAR words, "
         "the commands and the flash programmer's input. Exits with 1 when FILE is no release.",
         {},
         "zorvel3-tool release show release.ini"},
        {"service", "[--wsdl URL] COMMAND [OPTIONS]",
         "The web service, through the program's own client. Commands: welcome, news, auth, cards, "
         "firmware, upload, feedback.",
         {kWsdl},
         "zorvel3-tool service welcome"},
        {"service welcome", "", "Prints the welcome record and whether its interface version matches this program's.",
         {kWsdl},
         "zorvel3-tool service --wsdl http://127.0.0.1:8080/Service.asmx?WSDL welcome"},
        {"service news", "", "Prints the news text (HTML).", {kWsdl}, "zorvel3-tool service news"},
        {"service auth", "SERIAL LOGIN PASSWORD",
         "The owner check as the program reads it: the card number for the owner, 0 for a wrong login or "
         "password, -2 when LOGIN does not own the device. A PASSWORD of - is read from standard input "
         "(typed unseen at a terminal).",
         {kWsdl},
         "zorvel3-tool service auth Z3120417 PETROVA - < password.txt"},
        {"service cards", "SERIAL [--serial S --login L --password P]",
         "Prints the number of cards bound to the device, then one line per card.",
         {kWsdl, kOwner},
         "zorvel3-tool service cards Z3120417 --serial Z3120417 --login PETROVA --password -"},
        {"service firmware", "[--serial S --login L --password P] [--out FILE]",
         "Prints the latest firmware and image versions, then the release text, or writes the "
         "release text to FILE (for device recover).",
         {kWsdl, kOwner, {"--out FILE", "write the release text to FILE instead of printing it"}},
         "zorvel3-tool service firmware --out release.ini"},
        {"service upload", "FILE [--comment TEXT] [--serial S --login L --password P]",
         "Sends FILE in chunks with their MD5, then has it processed with the comment; prints one line "
         "per chunk and the result.",
         {kWsdl, {"--comment TEXT", "the measurement's comment"}, kOwner},
         "zorvel3-tool service upload data.flac --comment \"после нагрузки\" --serial Z3120417 --login PETROVA "
         "--password -"},
        {"service feedback", "TEXT [--log FILE] [--serial S --login L --password P]",
         "Sends a message to the makers, with a log file's text; exits with 1 when it was not sent.",
         {kWsdl, {"--log FILE", "the log to send with the message"}, kOwner},
         "zorvel3-tool service feedback \"Прибор не видит карту\" --log ~/.local/state/Zorvel3/zorvel3-20261215-090000-4242.log"},
    };
    return commands;
}

QStringList WordsOf(const TCommand& command) { return QString::fromUtf8(command.Words).split(' '); }

// The command with the most words that args name in order, other words between them left aside
// (options and their values, the help option wherever it stands); nullptr for the tool itself.
const TCommand* Named(QStringList args)
{
    args.removeAll(QStringLiteral("--help"));
    args.removeAll(QStringLiteral("-h"));
    const TCommand* best = nullptr;
    int bestSize = 0;
    for (const TCommand& command : Commands()) {
        const QStringList words = WordsOf(command);
        int matched = 0;
        for (const QString& arg : args)
            if (matched < words.size() && arg == words[matched])
                ++matched;
        // The first word must be the group: "zorvel3-tool time" is not "device set-clock ... time".
        if (matched == words.size() && args.value(0) == words[0] && words.size() > bestSize) {
            best = &command;
            bestSize = words.size();
        }
    }
    return best;
}

QString Usage(const TCommand& command)
{
    const QString synopsis = QString::fromUtf8(command.Synopsis);
    return "zorvel3-tool " + QString::fromUtf8(command.Words) + (synopsis.isEmpty() ? QString() : " " + synopsis);
}

// Text broken into lines of at most 100 characters at blanks, each line after indent.
QString Wrapped(const char* text, const QString& indent)
{
    const int width = 100;
    QString result;
    QString line = indent;
    for (const QString& word : QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts)) {
        if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
            result += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + word;
    }
    return result + line + "\n";
}

void PrintCommand(const TCommand& command, QTextStream& out)
{
    out << "usage: " << Usage(command) << "\n\n" << Wrapped(command.Summary, QString());
    if (!command.Options.empty()) {
        out << "\noptions:\n";
        for (const TOption& option : command.Options)
            out << "  " << QString::fromUtf8(option.Name) << "\n" << Wrapped(option.Text, "      ");
    }
    out << "\nexample:\n  " << QString::fromUtf8(command.Example) << "\n";
}

void PrintOverview(QTextStream& out)
{
    QString prefix = "usage: ";
    for (const TCommand& command : Commands()) {
        const QString words = QString::fromUtf8(command.Words);
        if (WordsOf(command).size() < 2 && words != "time" && words != "sync")
            continue;
        out << prefix << Usage(command) << "\n";
        prefix = "       ";
    }
    out << "       zorvel3-tool --version\n\n"
        << "The registrator's and the web service's operations of the Zorvel III Registrator program, without\n"
        << "windows. COMMAND --help tells more of each command.\n\n"
        << "options:\n  --help, -h\n      this help, or a command's help after it\n  --version\n      the version\n\n"
        << "exit status: 0 done, 1 the device, the service, a file or a time server failed, 2 a usage error\n\n"
        << "example:\n  zorvel3-tool device info --port /dev/ttyUSB0\n";
}
}

namespace CommandHelp {

bool Answer(const QStringList& args, QTextStream& out)
{
    if (args.value(0) == "--version") {
        out << "zorvel3-tool " << ZORVEL3_FILE_VERSION << "\n";
        return true;
    }
    if (!args.contains("--help") && !args.contains("-h"))
        return false;
    if (const TCommand* command = Named(args))
        PrintCommand(*command, out);
    else
        PrintOverview(out);
    return true;
}

QString UsageLine(const QString& words)
{
    for (const TCommand& command : Commands())
        if (QString::fromUtf8(command.Words) == words)
            return "usage: " + Usage(command);
    return QString();
}

}
