/*
 * Runs one web-service command per call. Run takes the options out of the words, lets the first
 * word left choose the branch, and talks to the service through a wrapper made for that call.
 * Helpers and branches report trouble by throwing: Usage for a badly formed command line,
 * EException for a failure, and RunServiceCommand turns these into a message and an exit code.
 * Options have to be taken out before ExpectArguments counts the words, and the login, where one
 * is asked for, comes before the branch's own requests.
 */
#include "ServiceCommands.h"

#include "CardTexts.h"
#include "PasswordOption.h"
#include "ServiceWrap.h"
#include "SystemText.h"

#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QTextStream>

namespace {

// Thrown for a badly formed command line; a type apart from EException, so that it gets its own
// handler and exit code 2.
struct Usage {
    QString problem;
};

// Options with a value, taken out of the argument list wherever they stand.
QMap<QString, QString> TakeOptions(QStringList& args, const QStringList& names)
{
    QMap<QString, QString> options;
    // The index stays put after a removal, because the next word slides into its place. With
    // --login among the names, "cards --login x 5" leaves "cards 5" and maps --login to x.
    for (int i = 0; i < args.size();) {
        if (!names.contains(args[i])) {
            ++i;
            continue;
        }
        // The word after an option is its value whatever it looks like, even if it starts with two
        // dashes.
        if (i + 1 >= args.size())
            throw Usage{"после " + args[i] + " нужно значение"};
        options.insert(args[i], args[i + 1]);
        args.remove(i, 2);
    }
    return options;
}

void ExpectArguments(const QStringList& args, int count, const QString& command)
{
    // Known options are gone by now, so a word with two dashes is an unknown one; it is named
    // before the count is checked. A single "-" passes, as auth takes it for the password.
    for (const QString& a : args)
        if (a.startsWith("--"))
            throw Usage{"неизвестный параметр " + a};
    if (args.size() != count)
        throw Usage{QStringLiteral("у команды %1 аргументов должно быть %2").arg(command).arg(count)};
}

// The wizard's words for the owner check.
QString AuthText(int result)
{
    // A positive result is printed as the card number; -2 has its own text, and the rest, 0
    // included, reads as refused.
    if (result > 0)
        return QStringLiteral("%1, карта %2").arg(kOwnerAuthorized).arg(result);
    return result == -2 ? kLoginNotOwner : kLoginRefused;
}

// Logs in as the owner when the options ask for it; a refused login ends the command.
void LogInWhenAsked(TServiceWrapper& service, const QMap<QString, QString>& options, QTextStream& err)
{
    // None of the three means no login, one or two is a usage error. The count is checked before
    // PasswordOption, so an incomplete set does not ask for a password.
    const QStringList needed = {"--serial", "--login", "--password"};
    int given = 0;
    for (const QString& name : needed)
        given += options.contains(name) ? 1 : 0;
    if (given == 0)
        return;
    if (given != 3)
        throw Usage{"--serial, --login и --password задаются только вместе"};
    const int result = service.ClientAuth(options["--serial"], options["--login"], PasswordOption(options["--password"], err));
    if (result <= 0)
        throw EException(QStringLiteral("Вход: %1 (%2)").arg(AuthText(result)).arg(result));
}

// Opens a file the command needs; one that cannot be read is named, with the reason.
void OpenNamed(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw EException(file.fileName() + ": " + SystemText::OfFile(file));
}

void PrintCard(QTextStream& out, const TUserCard& card)
{
    out << QStringLiteral("ID=%1\tLogin=%2\tName=%3\tSerial=%4\tState=%5\tOwner=%6\n")
               .arg(card.ID)
               .arg(card.Login, card.Name, card.Serial)
               .arg(card.State)
               .arg(card.Owner ? "true" : "false");
}

int Run(QStringList args, QTextStream& out, QTextStream& err)
{
    // Taken before the command word is picked, so --wsdl may stand on either side of it; the
    // options below are recognised only after the command.
    const QMap<QString, QString> global = TakeOptions(args, {"--wsdl"});
    if (args.isEmpty())
        throw Usage{"не указана команда"};
    const QString command = args.takeFirst();
    const QMap<QString, QString> options =
        TakeOptions(args, {"--serial", "--login", "--password", "--comment", "--log", "--out"});
    TServiceWrapper service(global.value("--wsdl"));

    if (command == "welcome") {
        ExpectArguments(args, 0, command);
        // The record is printed also when its version is empty; the wrapper's failure follows.
        QString failure;
        try {
            service.Welcome();
        } catch (const EExceptionWebService& e) {
            // Only an empty version together with HELLO in the message is held back; another
            // failure leaves at once, with no record printed.
            if (service.WSVersion().isEmpty() && e.Message().contains("HELLO"))
                failure = e.Message();
            else
                throw;
        }
        out << "WSVersion=" << service.WSVersion() << "\n"
            << "ImageVersion=" << service.ImageVersion() << "\n"
            << "FirmwareVersion=" << service.FirmwareVersion() << "\n"
            << "SoftVersion=" << service.SoftVersion() << "\n"
            << "NewsReady=" << (service.NewsReady() ? "true" : "false") << "\n"
            << "InterfaceVersion=" << ServiceInterfaceVersion
            << (service.WSVersion() == ServiceInterfaceVersion ? " (совпадает)" : " (отличается)") << "\n";
        // Raised after the record is written, so the command still ends with exit code 1.
        if (!failure.isEmpty())
            throw EExceptionWebService(failure);
        return 0;
    }
    if (command == "news") {
        ExpectArguments(args, 0, command);
        out << service.GetNews() << "\n";
        return 0;
    }
    if (command == "auth") {
        ExpectArguments(args, 3, command);
        // Here a refusal is an answer to print, with exit code 0; in LogInWhenAsked it ends the
        // command.
        const int result = service.ClientAuth(args[0], args[1], PasswordOption(args[2], err));
        out << result << "\t" << AuthText(result) << "\n";
        return 0;
    }
    if (command == "cards") {
        ExpectArguments(args, 1, command);
        LogInWhenAsked(service, options, err);
        const int count = service.UserList(args[0]);
        out << "Карт: " << count << "\n";
        for (const TUserCard& card : service.ServerCards())
            PrintCard(out, card);
        return 0;
    }
    if (command == "firmware") {
        ExpectArguments(args, 0, command);
        LogInWhenAsked(service, options, err);
        // Both requests are made before anything is printed, so a failure in the second leaves no
        // partial output.
        const TVersion latest = service.GetLastFirmwareVersion();
        const QString release = service.GetLastFirmware();
        out << "FirmwareVersion=" << latest.FirmwareVersion << "\n"
            << "ImageVersion=" << latest.ImageVersion << "\n";
        if (!options.contains("--out")) {
            out << release << "\n";
            return 0;
        }
        // The release as the service gave it, for device recover on a computer without the service.
        QSaveFile file(options["--out"]);
        // The written size is compared with the UTF-8 bytes, since Cyrillic letters take two each.
        // QSaveFile replaces the target only at commit, so a failed write leaves an earlier file
        // as it was.
        const QByteArray bytes = release.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw EException(options["--out"] + ": " + SystemText::OfFile(file));
        out << "Файл обновления: " << options["--out"] << "\n";
        return 0;
    }
    if (command == "upload") {
        ExpectArguments(args, 1, command);
        // Opened only to find an unreadable file before the login and its password prompt;
        // UploadFile is given the path, not this handle.
        QFile file(args[0]);
        OpenNamed(file);
        file.close();
        LogInWhenAsked(service, options, err);
        // Both handlers are set before UploadFile, and flush each line so that progress shows
        // while the upload runs.
        service.OnUploadStart = [&out](TServiceWrapper*, const QString& name, int count) {
            out << "Отправка " << name << ", частей не больше " << count << "\n";
            out.flush();
        };
        service.OnChunkSent = [&out](TServiceWrapper*, const QString& reply, int start, int size) {
            out << "Часть " << start << "+" << size << ": " << reply << "\n";
            out.flush();
        };
        const QString result = service.UploadFile(args[0], options.value("--comment"));
        out << "Обработан: " << result << "\n";
        return 0;
    }
    if (command == "feedback") {
        ExpectArguments(args, 1, command);
        QString log;
        // The log is read before the login, so a wrong path ends the command first; without --log
        // its text stays empty.
        if (options.contains("--log")) {
            QFile file(options["--log"]);
            OpenNamed(file);
            log = QString::fromUtf8(file.readAll());
        }
        LogInWhenAsked(service, options, err);
        const int result = service.UploadFeedback(log, args[0]);
        out << result << "\t" << (result < 0 ? "не отправлено" : "отправлено") << "\n";
        // A negative result is a failure reported without an exception, so the exit code is
        // derived from it here.
        return result < 0 ? 1 : 0;
    }
    throw Usage{"неизвестная команда " + command};
}

}

int RunServiceCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    try {
        return Run(args, out, err);
    } catch (const Usage& usage) {
        err << "zorvel3-tool service: " << usage.problem << " (список команд: zorvel3-tool service --help)\n";
        return 2;
    } catch (const EException& failure) {
        // What the command printed before failing, such as the parts already sent, comes out ahead
        // of the error.
        out.flush();
        err << failure.Message() << "\n";
        return 1;
    }
}
