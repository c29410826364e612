/*
 * Prints the command-line help from one table of commands. Answer handles help and version
 * requests: it picks the row that the arguments name and prints that command's page, or the list
 * of commands when none is named. UsageLine reads the same table for error messages, so a synopsis
 * is written once. The texts are UTF-8 literals, turned into QString before they are measured or
 * wrapped, so that widths count characters, not bytes.
 */
#include "CommandHelp.h"

#include "ProgramVersionInfo.h"

#include <vector>

namespace {

const QString kUsage = QStringLiteral("Использование: ");

// One entry of a command's option list, shared between commands when it means the same in each.
struct TOption {
    // May name several options that belong together, as kOwner does, and includes the placeholders
    // of their values.
    const char* Name;
    // Written as one paragraph; Wrapped breaks it into lines under the name.
    const char* Text;
};

// One row of the help table. A group such as device has a row of its own beside the rows of its
// commands, so that help for the bare group finds something.
struct TCommand {
    // The words are parted by single blanks, since WordsOf splits at each blank and UsageLine
    // compares the whole text.
    const char* Words;      // the command as typed after the tool's name
    // Empty when nothing follows the words, as in service news; Usage then adds no blank.
    const char* Synopsis;   // what follows the command
    const char* Summary;
    // When this is empty, the heading for options is not printed.
    std::vector<TOption> Options;
    // Printed as it stands, without wrapping.
    const char* Example;
};

const TOption kPort = {"--port ПУТЬ", "последовательный порт регистратора, берется как указан (по умолчанию: первый "
                                     "порт моста CP210x, на котором отвечает прибор)"};
const TOption kTrace = {"--trace", "строки протокола обмена с прибором в стандартный поток ошибок"};
const TOption kServer = {"--server УЗЕЛ[:ПОРТ]", "спросить только этот сервер времени (по умолчанию: серверы времени из настроек)"};
const TOption kWsdl = {"--wsdl АДРЕС", "описание Web-службы (по умолчанию: адрес из настроек или служба изготовителя)"};
const TOption kOwner = {"--serial Н --login Л --password П",
                        "сначала войти как владелец прибора; пароль - читается из стандартного ввода "
                        "(на терминале вводится без показа)"};

// The order counts twice: PrintOverview lists the commands in it, and Named keeps the earlier of
// two equally long matches.
const std::vector<TCommand>& Commands()
{
    // Built on the first call and not changed afterwards, so the pointers that Named returns stay
    // valid while the program runs.
    static const std::vector<TCommand> commands = {
        {"device", "КОМАНДА [ПАРАМЕТРЫ]",
         "Регистратор на последовательном порту. Команды: info, cards, read, download, set-clock, update, recover.",
         {kPort, kTrace},
         "zorvel3-tool device info --port /dev/ttyUSB0"},
        {"device info", "[--port ПУТЬ] [--trace]",
         "Выводит серийный номер, версии прошивки и образа, часы прибора, допустимые длительности "
         "измерения, карты и измерения. Только чтение.",
         {kPort, kTrace},
         "zorvel3-tool device info"},
        {"device cards", "[--port ПУТЬ] [--trace]",
         "Читает карты так же, как шаг карт, и выводит номер по порядку, номер карты, имя и размеры двух "
         "картинок имени. Только чтение.",
         {kPort, kTrace},
         "zorvel3-tool device cards --port /dev/ttyUSB0"},
        {"device read", "[--port ПУТЬ] [--trace] АДРЕС ЧИСЛО",
         "Шестнадцатеричный дамп памяти прибора: ЧИСЛО байт с АДРЕС. Числа десятичные или 0x...; начиная с "
         "0x10000 АДРЕС и ЧИСЛО кратны 512, и чтение не переходит через 0x10000. Только чтение.",
         {kPort, kTrace},
         "zorvel3-tool device read 0x1000 64"},
        {"device download", "[--port ПУТЬ] --out ПАПКА",
         "Читает каждое измерение в файл FLAC в ПАПКА (создается, если ее нет) и выводит его имя, "
         "число блоков и оценку. В прибор ничего не записывает.",
         {kPort, {"--out ПАПКА", "папка для файлов FLAC"}},
         "zorvel3-tool device download --out ~/измерения"},
        {"device set-clock", "[--port ПУТЬ] [--server УЗЕЛ[:ПОРТ]]",
         "Спрашивает серверы времени так же, как шаг часов, записывает в прибор местное время и "
         "сбрасывает его будильник.",
         {kPort, kServer},
         "zorvel3-tool device set-clock --server pool.ntp.org"},
        {"device update", "[--port ПУТЬ] [--trace] ФАЙЛ",
         "Применяет файл обновления так же, как шаг обновления: прошивку (через программатор), если "
         "в приборе она старее, образ, если в приборе он старее, затем команды. Когда попросят, "
         "удерживайте кнопку \"МЕНЮ\" и нажмите Enter.",
         {kPort, kTrace},
         "zorvel3-tool device update release.ini"},
        {"device recover", "[--port ПУТЬ] [--trace] ФАЙЛ",
         "Возвращает к работе регистратор, чье обновление прошивки прервалось и который больше не "
         "отвечает: удерживайте кнопку \"МЕНЮ\", отключите прибор, подключите снова и нажмите Enter. "
         "Прошивка из файла обновления ФАЙЛ записывается через программатор, затем проверяется версия, "
         "которую сообщает прибор. Файл обновления дает служба: service firmware --out.",
         {kPort, kTrace},
         "zorvel3-tool device recover release.ini"},
        {"sync",
         "[--port ПУТЬ] [--wsdl АДРЕС] [--time-server УЗЕЛ[:ПОРТ]] --login ЛОГИН --password ПАРОЛЬ|- "
         "[--comment ТЕКСТ] [--data ПАПКА] [--no-update]",
         "Делает то же, что мастер, на тех же классах: находит регистратор, проверяет службу, "
         "авторизует владельца, сверяет карты, читает измерения в файлы FLAC, оценивает и отправляет "
         "их, очищает память прибора по тому же правилу, записывает карты, устанавливает часы и, "
         "если не задан --no-update, обновляет прошивку и образ, когда служба предлагает более новые "
         "(когда попросят, удерживайте кнопку \"МЕНЮ\" и нажмите Enter). Строки журнала событий идут в "
         "стандартный вывод. Код завершения 0, только когда все доставлено, 1, когда что-то нет.",
         {kPort,
          kWsdl,
          {"--time-server УЗЕЛ[:ПОРТ]", "спросить только этот сервер времени (по умолчанию: серверы времени из настроек)"},
          {"--login ЛОГИН --password ПАРОЛЬ",
           "логин владельца прибора; пароль - читается из стандартного ввода (на терминале вводится без показа)"},
          {"--comment ТЕКСТ", "комментарий каждого измерения (по умолчанию: нет)"},
          {"--data ПАПКА", "где хранятся файлы FLAC, пока прибор не очищен (по умолчанию: папка данных программы)"},
          {"--no-update", "оставить прошивку и образ как есть"}},
         "zorvel3-tool sync --login ПЕТРОВА --password - < пароль.txt"},
        {"time", "[--server УЗЕЛ[:ПОРТ]]",
         "Спрашивает серверы времени так же, как шаг часов, и выводит время сервера, местное время и "
         "смещение часов сервера относительно часов этого компьютера.",
         {kServer},
         "zorvel3-tool time --server 127.0.0.1:12323"},
        {"release", "show ФАЙЛ", "Файлы обновления, без прибора. Команда: show.", {},
         "zorvel3-tool release show release.ini"},
        {"release show", "ФАЙЛ",
         "Разбирает файл обновления так же, как шаг обновления: версии, блоки образа, слова CLEAR, "
         "команды и входные данные программатора. Код завершения 1, когда ФАЙЛ не файл обновления.",
         {},
         "zorvel3-tool release show release.ini"},
        {"service", "[--wsdl АДРЕС] КОМАНДА [ПАРАМЕТРЫ]",
         "Web-служба, через собственный клиент программы. Команды: welcome, news, auth, cards, "
         "firmware, upload, feedback.",
         {kWsdl},
         "zorvel3-tool service welcome"},
        {"service welcome", "", "Выводит приветствие службы и совпадает ли версия ее интерфейса с версией этой программы.",
         {kWsdl},
         "zorvel3-tool service --wsdl http://127.0.0.1:8080/Service.asmx?WSDL welcome"},
        {"service news", "", "Выводит текст новостей (HTML).", {kWsdl}, "zorvel3-tool service news"},
        {"service auth", "НОМЕР ЛОГИН ПАРОЛЬ",
         "Проверка владельца, как ее понимает программа: номер карты владельца, 0 при неверном логине "
         "или пароле, -2, когда ЛОГИН не владеет прибором. Пароль - читается из стандартного ввода "
         "(на терминале вводится без показа).",
         {kWsdl},
         "zorvel3-tool service auth Z3120417 ПЕТРОВА - < пароль.txt"},
        {"service cards", "НОМЕР [--serial Н --login Л --password П]",
         "Выводит число карт, привязанных к прибору с серийным номером НОМЕР, затем по строке на карту.",
         {kWsdl, kOwner},
         "zorvel3-tool service cards Z3120417 --serial Z3120417 --login ПЕТРОВА --password -"},
        {"service firmware", "[--serial Н --login Л --password П] [--out ФАЙЛ]",
         "Выводит последние версии прошивки и образа, затем текст файла обновления, или записывает "
         "этот текст в ФАЙЛ (для device recover).",
         {kWsdl, kOwner, {"--out ФАЙЛ", "записать текст файла обновления в ФАЙЛ вместо вывода"}},
         "zorvel3-tool service firmware --out release.ini"},
        {"service upload", "ФАЙЛ [--comment ТЕКСТ] [--serial Н --login Л --password П]",
         "Отправляет ФАЙЛ частями с их MD5, затем отдает его на обработку с комментарием; выводит по "
         "строке на часть и результат.",
         {kWsdl, {"--comment ТЕКСТ", "комментарий измерения"}, kOwner},
         "zorvel3-tool service upload измерение.flac --comment \"после нагрузки\" --serial Z3120417 --login ПЕТРОВА "
         "--password -"},
        {"service feedback", "ТЕКСТ [--log ФАЙЛ] [--serial Н --login Л --password П]",
         "Отправляет сообщение изготовителю, с текстом файла журнала; код завершения 1, когда оно не отправлено.",
         {kWsdl, {"--log ФАЙЛ", "журнал, отправляемый с сообщением"}, kOwner},
         "zorvel3-tool service feedback \"Прибор не видит карту\" --log ~/.local/state/Zorvel3/zorvel3-20261215-090000-4242.log"},
    };
    return commands;
}

QStringList WordsOf(const TCommand& command) { return QString::fromUtf8(command.Words).split(' '); }

// The command with the most words that args name in order, other words between them left aside
// (options and their values, the help option wherever it stands); nullptr for the tool itself.
const TCommand* Named(QStringList args)
{
    // Taken out first, so that the group word is at the front even in --help device info.
    args.removeAll(QStringLiteral("--help"));
    args.removeAll(QStringLiteral("-h"));
    // Stays null when no row fits, as with no arguments left: value(0) is then empty text and
    // equals no first word.
    const TCommand* best = nullptr;
    int bestSize = 0;
    for (const TCommand& command : Commands()) {
        const QStringList words = WordsOf(command);
        int matched = 0;
        // Each argument is compared with the next word still wanted. For service --wsdl X welcome,
        // the row service welcome matches service, skips two arguments and matches welcome, giving
        // 2 words; the row service gives 1 and loses.
        for (const QString& arg : args)
            if (matched < words.size() && arg == words[matched])
                ++matched;
        // The first word must be the group: "zorvel3-tool time" is not "device set-clock ... time".
        if (matched == words.size() && args.value(0) == words[0] && words.size() > bestSize) {
            // A longer match replaces a shorter one, an equal one does not: device info cards
            // stays with device info, which comes first in the table.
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
    // Runs of blanks in the text collapse to one, since empty parts are skipped.
    for (const QString& word : QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word: a line of 95 characters takes a word of 4 (95 + 1 +
        // 4 = 100) but not one of 5. The first test keeps a word longer than the width from
        // leaving an empty line before it; such a word overruns.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
            result += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + word;
    }
    // The loop stores a line when the next word does not fit, so the last one is still pending
    // here.
    return result + line + "\n";
}

void PrintCommand(const TCommand& command, QTextStream& out)
{
    out << kUsage << Usage(command) << "\n\n" << Wrapped(command.Summary, QString());
    if (!command.Options.empty()) {
        out << "\nПараметры:\n";
        // Option texts are indented by 6, which Wrapped counts in the 100, leaving 94 for the
        // words.
        for (const TOption& option : command.Options)
            out << "  " << QString::fromUtf8(option.Name) << "\n" << Wrapped(option.Text, "      ");
    }
    out << "\nПример:\n  " << QString::fromUtf8(command.Example) << "\n";
}

void PrintOverview(QTextStream& out)
{
    QString prefix = kUsage;
    for (const TCommand& command : Commands()) {
        const QString words = QString::fromUtf8(command.Words);
        // One-word rows are the groups device, release and service, left out because their
        // commands have lines of their own. time and sync are commands of one word and are named
        // here; another such command has to be added to the test.
        if (WordsOf(command).size() < 2 && words != "time" && words != "sync")
            continue;
        out << prefix << Usage(command) << "\n";
        // From the second line on, as many blanks as kUsage has characters (15), so that the
        // commands stand in one column.
        prefix = QString(kUsage.size(), ' ');
    }
    out << prefix << "zorvel3-tool --version\n\n"
        << "Работа программы Zorvel III Registrator с регистратором и Web-службой, без окон.\n"
        << "КОМАНДА --help рассказывает о каждой команде подробнее.\n\n"
        << "Параметры:\n  --help, -h\n      эта справка, или справка команды после нее\n  --version\n      версия\n\n"
        << "Код завершения: 0 выполнено, 1 отказ прибора, службы, файла или сервера времени, 2 ошибка в\n"
        << "командной строке\n\n"
        << "Пример:\n  zorvel3-tool device info --port /dev/ttyUSB0\n";
}
}

namespace CommandHelp {

bool Answer(const QStringList& args, QTextStream& out)
{
    // Tested before the help options, so --version --help prints the version. Further back in the
    // arguments, --version is not looked at here.
    if (args.value(0) == "--version") {
        out << "zorvel3-tool " << ZORVEL3_FILE_VERSION << "\n";
        return true;
    }
    // False leaves the arguments to the caller, with nothing written to out.
    if (!args.contains("--help") && !args.contains("-h"))
        return false;
    // No row fits when the arguments hold --help alone or begin with an unknown word; the list of
    // commands is printed then.
    if (const TCommand* command = Named(args))
        PrintCommand(*command, out);
    else
        PrintOverview(out);
    return true;
}

// The whole text is compared, unlike in Named: "device read" finds its row, while "device read
// 0x1000" finds none.
QString UsageLine(const QString& words)
{
    for (const TCommand& command : Commands())
        if (QString::fromUtf8(command.Words) == words)
            return kUsage + Usage(command);
    // Words that are not in the table give an empty text, not an error.
    return QString();
}

}
