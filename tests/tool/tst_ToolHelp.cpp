// zorvel3-tool --help and --version, run as the program it is: every command and subcommand
// answers on standard output with exit code 0, with its usage line, its options and an example.
// The tool speaks Russian whatever the locale, in its help and in the reasons the system gives.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>

namespace {
// One finished launch of the tool. The exit code is -1 when the tool crashed or did not finish in
// time, a value that none of the tests expects, so such a run cannot pass for an ordinary failure.
struct Run {
    int exitCode;
    QString out;
    QString err;
};

// The locales the tool runs in: the C locale, and Russian where the system has it.
QStringList Locales()
{
    QStringList locales = {"C"};
    // Copied into a string at once, because a later setlocale may overwrite the buffer this
    // pointer leads to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The call doubles as the probe: it returns null when the system has no such locale, and then
    // the tests run in the C locale alone.
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        locales << "ru_RU.UTF-8";
    // The probe changed the locale of the test process itself; only the tool is meant to run in
    // another one.
    std::setlocale(LC_ALL, before.c_str());
    return locales;
}

// Runs the tool to its end in one locale and keeps its two streams apart, so that a test can
// demand that one of them stays empty.
Run Tool(const QStringList& args, const QString& locale = "C")
{
    QProcess tool;
    // Starts from the test's own environment, so that the tool still finds what it needs there,
    // and replaces only the entries below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A desktop session's runtime folder, which Qt warns about when it is missing.
    static const QTemporaryDir runtime;
    // The folder is static: made at the first call, shared by the later runs and removed when the
    // process ends. A warning about it would land on standard error, which help() and version()
    // want empty.
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    // LC_ALL outranks LANG and the single LC_ variables that the user's session may set. LANGUAGE
    // is a list of its own that gettext consults for translated messages, so it has to agree with
    // the other two.
    environment.insert("LC_ALL", locale);
    environment.insert("LANG", locale);
    environment.insert("LANGUAGE", locale);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(ZORVEL3_TOOL), args);
    // A command that reads standard input gets the end of the file instead of waiting until the
    // timeout.
    tool.closeWriteChannel();
    // On this way out the destructor of QProcess kills a tool that is still running, so no process
    // is left behind.
    if (!tool.waitForFinished(30000))
        return {-1, {}, "timed out"};
    // QProcess gives a meaningful exit code only after a normal exit; a crash is turned into -1.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

// The words of Latin letters in text that are no Russian: what is left once the command lines'
// own words (options, paths, addresses, file names, the commands), the names of things and the
// allowed words are taken out.
QStringList EnglishWords(const QString& text, const QStringList& allowed = {})
{
    // Compared whole and with regard to case: "read" is let through, "Read" and "reading" are not.
    // A new command of the tool has to be added here before its name may appear in the help.
    static const QStringList names = {"zorvel3-tool", "device", "info", "cards", "read", "download", "set-clock",
                                      "update", "recover", "sync", "time", "release", "show", "service",
                                      "welcome", "news", "auth", "firmware", "upload", "feedback",
                                      "Zorvel", "III", "Registrator", "Web", "FLAC", "HTML", "CLEAR", "Enter"};
    QStringList found;
    // Brackets and quotes separate words too, so "[--port ПУТЬ]" gives "--port" and "ПУТЬ", and
    // the option is then recognised by its dash.
    for (const QString& token : text.split(QRegularExpression("[\\s\"«»()\\[\\],;|]+"), Qt::SkipEmptyParts)) {
        QString word = token;
        // Has to come before the search for a dot below: otherwise the last word of a sentence,
        // such as "failed.", would pass for a file name.
        while (word.endsWith('.') || word.endsWith(':'))
            word.chop(1);
        // A leading dash marks an option, a slash a path or an address, and an inner dot a file
        // name such as release.ini.
        if (word.startsWith('-') || word.contains('/') || word.contains('.') || names.contains(word)
            || allowed.contains(word))
            continue;
        // A name may stand in a Russian word: "Web-службы".
        for (const QRegularExpressionMatch& run : QRegularExpression("[A-Za-z]{3,}").globalMatch(word))
            if (!names.contains(run.captured()))
                found << word;
    }
    // For "Web-службы" the only Latin run is "Web", a known name, so nothing is added. Runs of one
    // or two letters are not looked at, and a word is listed once for each unknown run in it.
    return found;
}
}

// The tests judge the tool only by its exit code and its two streams, all through Tool(). Each
// function ending in _data fills a table, and Qt Test calls the function of the same name once for
// each row. The exit codes expected are 0 for help and version, 2 for a mistake in the command
// line and 1 for a port or file that fails. No test leaves anything behind that another one needs,
// so each can be run alone.
class TestToolHelp : public QObject {
    Q_OBJECT
private slots:
    void help_data()
    {
        // Rows that carry complete arguments check that a request for help wins over them: the
        // port, file or address named there need not exist.
        QTest::addColumn<QStringList>("args");      // the command line, --help put in by the test
        QTest::addColumn<QString>("usage");         // how the first line begins
        QTest::addColumn<QStringList>("options");   // each must be named
        // Shared by the device commands that take nothing more; download and set-clock list their
        // own options.
        const QStringList device = {"--port ПУТЬ", "--trace"};
        // Each string stands for one whole line of the help, so the three options of the owner are
        // expected together on a single line.
        const QStringList owner = {"--wsdl АДРЕС", "--serial Н --login Л --password П"};
        // With no arguments of its own, the row runs the bare flag and expects the general help,
        // whose usage begins with the first device command.
        QTest::newRow("the tool") << QStringList{} << "Использование: zorvel3-tool device info" << QStringList{"--version"};
        QTest::newRow("device") << QStringList{"device"} << "Использование: zorvel3-tool device КОМАНДА" << device;
        QTest::newRow("device info") << QStringList{"device", "info"} << "Использование: zorvel3-tool device info" << device;
        QTest::newRow("device cards") << QStringList{"device", "cards"} << "Использование: zorvel3-tool device cards" << device;
        QTest::newRow("device read") << QStringList{"device", "read"} << "Использование: zorvel3-tool device read" << device;
        QTest::newRow("device read with its arguments")
            << QStringList{"device", "read", "--port", "/dev/ttyUSB0", "0x1000", "16"}
            << "Использование: zorvel3-tool device read" << device;
        QTest::newRow("device download") << QStringList{"device", "download"} << "Использование: zorvel3-tool device download"
                                         << QStringList{"--port ПУТЬ", "--out ПАПКА"};
        QTest::newRow("device set-clock") << QStringList{"device", "set-clock"}
                                          << "Использование: zorvel3-tool device set-clock"
                                          << QStringList{"--port ПУТЬ", "--server УЗЕЛ[:ПОРТ]"};
        QTest::newRow("device update") << QStringList{"device", "update"} << "Использование: zorvel3-tool device update" << device;
        QTest::newRow("device recover") << QStringList{"device", "recover"} << "Использование: zorvel3-tool device recover" << device;
        QTest::newRow("sync") << QStringList{"sync"} << "Использование: zorvel3-tool sync [--port ПУТЬ]"
                              << QStringList{"--port ПУТЬ", "--wsdl АДРЕС", "--time-server УЗЕЛ[:ПОРТ]",
                                             "--login ЛОГИН --password ПАРОЛЬ", "--comment ТЕКСТ", "--data ПАПКА",
                                             "--no-update"};
        QTest::newRow("time") << QStringList{"time"} << "Использование: zorvel3-tool time" << QStringList{"--server УЗЕЛ[:ПОРТ]"};
        // The flag comes first here and help() adds another at the end, so the tool gets "-h
        // release show --help". It must still answer with the help of the subcommand, not with the
        // general one.
        QTest::newRow("help before the command") << QStringList{"-h", "release", "show"}
                                                 << "Использование: zorvel3-tool release show ФАЙЛ" << QStringList{};
        QTest::newRow("release") << QStringList{"release"} << "Использование: zorvel3-tool release show" << QStringList{};
        QTest::newRow("release show") << QStringList{"release", "show"} << "Использование: zorvel3-tool release show ФАЙЛ"
                                      << QStringList{};
        QTest::newRow("release show with a file") << QStringList{"release", "show", "release.ini"}
                                                  << "Использование: zorvel3-tool release show ФАЙЛ" << QStringList{};
        QTest::newRow("service") << QStringList{"service"} << "Использование: zorvel3-tool service [--wsdl АДРЕС] КОМАНДА"
                                 << QStringList{"--wsdl АДРЕС"};
        QTest::newRow("service welcome") << QStringList{"service", "welcome"} << "Использование: zorvel3-tool service welcome"
                                         << QStringList{"--wsdl АДРЕС"};
        // The value of --wsdl stands between the command and its subcommand; the tool must step
        // over it and find news.
        QTest::newRow("service news after --wsdl")
            << QStringList{"service", "--wsdl", "http://127.0.0.1:1/Service.asmx?WSDL", "news"}
            << "Использование: zorvel3-tool service news" << QStringList{"--wsdl АДРЕС"};
        QTest::newRow("service auth") << QStringList{"service", "auth"} << "Использование: zorvel3-tool service auth НОМЕР ЛОГИН ПАРОЛЬ"
                                      << QStringList{"--wsdl АДРЕС"};
        QTest::newRow("service cards") << QStringList{"service", "cards"} << "Использование: zorvel3-tool service cards" << owner;
        QTest::newRow("service firmware") << QStringList{"service", "firmware"} << "Использование: zorvel3-tool service firmware"
                                          << owner + QStringList{"--out ФАЙЛ"};
        QTest::newRow("service upload") << QStringList{"service", "upload"} << "Использование: zorvel3-tool service upload"
                                        << owner + QStringList{"--comment ТЕКСТ"};
        QTest::newRow("service feedback") << QStringList{"service", "feedback"} << "Использование: zorvel3-tool service feedback"
                                          << owner + QStringList{"--log ФАЙЛ"};
    }
    // Launches the tool for every locale with both spellings of the flag, so a row takes up to
    // four runs.
    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, usage);
        QFETCH(QStringList, options);
        for (const QString& locale : Locales()) {
            for (const QString& flag : {QString("--help"), QString("-h")}) {
                const Run run = Tool(args + QStringList{flag}, locale);
                QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
                // Any output here fails the row, a warning from a library included.
                QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
                QVERIFY2(run.out.startsWith(usage), qPrintable(run.out));
                // The option has to fill a line of its own, indented by exactly two spaces. Being
                // mentioned in the usage line, as in "[--port ПУТЬ]", does not count. A row with
                // an empty list asks for no option.
                for (const QString& option : options)
                    QVERIFY2(run.out.contains("\n  " + option + "\n"), qPrintable(option + " in:\n" + run.out));
                // One example, a command line of the tool itself.
                const int example = run.out.indexOf("\nПример:\n  zorvel3-tool ");
                // indexOf gives -1 when there is no example, and 0 is impossible because the text
                // begins with the usage.
                QVERIFY2(example > 0, qPrintable(run.out));
                // The search resumes one character further on, past the line break that begins the
                // first match, or it would find the same example again.
                QCOMPARE(run.out.indexOf("\nПример:", example + 1), -1);
                const QStringList english = EnglishWords(run.out);
                // The locale is part of the message because the same row may pass in one locale
                // and fail in the other.
                QVERIFY2(english.isEmpty(), qPrintable(locale + ": " + english.join(' ') + " in:\n" + run.out));
            }
        }
    }

    void version()
    {
        const Run run = Tool({"--version"});
        QCOMPARE(run.exitCode, 0);
        // The macro has to be a string literal, since the compiler joins it with its neighbours.
        // The comparison is exact, so nothing but this one line may be printed.
        QCOMPARE(run.out, QString("zorvel3-tool " ZORVEL3_VERSION "\n"));
        QVERIFY(run.err.isEmpty());
    }

    // Mistakes still go to standard error with exit code 2, and say where help is.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        // May stand anywhere in the error text, unlike the usage in help_data(), which has to open
        // the output.
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << QStringList{} << "zorvel3-tool --help";
        QTest::newRow("unknown command") << QStringList{"reboot"} << "неизвестная команда reboot";
        QTest::newRow("release without a file") << QStringList{"release", "show"} << "Использование: zorvel3-tool release show ФАЙЛ";
        QTest::newRow("time with a stray word") << QStringList{"time", "now"} << "Использование: zorvel3-tool time";
        QTest::newRow("service without a command") << QStringList{"service"} << "zorvel3-tool service --help";
        QTest::newRow("device without a command") << QStringList{"device"} << "zorvel3-tool device: ";
        // The command takes a number, a login and a password; here only the first is given.
        QTest::newRow("service auth short of arguments") << QStringList{"service", "auth", "Z3120417"}
                                                          << "zorvel3-tool service: ";
        QTest::newRow("device read without a count") << QStringList{"device", "read", "0x1000"}
                                                     << "zorvel3-tool device read: ";
        QTest::newRow("sync with an unknown option") << QStringList{"sync", "--fast"} << "zorvel3-tool sync: ";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Runs in the C locale only, the default of Tool().
        const Run run = Tool(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The tool may repeat what the user typed, so the arguments are allowed words: without
        // them "reboot" in "неизвестная команда reboot" would count as English.
        const QStringList english = EnglishWords(run.err, args);
        QVERIFY2(english.isEmpty(), qPrintable(english.join(' ') + " in: " + run.err));
    }

    // A port, a file or a folder that fails: one line that names it, and the system's reason in
    // Russian words, in any locale.
    void systemReasons_data()
    {
        QTest::addColumn<QStringList>("args");      // FOLDER: an empty folder of the test's own
        QTest::addColumn<QString>("path");          // the port or file named, FOLDER likewise
        QTest::addColumn<QString>("beginning");     // how the line begins, PATH standing for path
        QTest::newRow("a port that does not exist") << QStringList{"device", "info", "--port", "FOLDER/ttyUSB7"}
                                                    << "FOLDER/ttyUSB7" << "Порт [PATH] не открывается: ";
        QTest::newRow("a port that is a folder") << QStringList{"device", "cards", "--port", "FOLDER"} << "FOLDER"
                                                 << "Порт [PATH] не открывается: ";
        // Unlike a missing file, /dev/null can be opened, so the refusal has to come from its not
        // being a terminal. The line must begin the same way nevertheless.
        QTest::newRow("a port that is no terminal") << QStringList{"device", "info", "--port", "/dev/null"}
                                                    << "/dev/null" << "Порт [PATH] не открывается: ";
        QTest::newRow("a release file that does not exist") << QStringList{"release", "show", "FOLDER/release.ini"}
                                                            << "FOLDER/release.ini" << "PATH: ";
        QTest::newRow("a release file that is a folder") << QStringList{"release", "show", "FOLDER"} << "FOLDER"
                                                         << "PATH: ";
        // The expected line names the file, so the tool has to find it missing before a failed
        // call to the service can end the run.
        QTest::newRow("a measurement to upload that does not exist")
            << QStringList{"service", "--wsdl", "http://127.0.0.1:1/Service.asmx?WSDL", "upload", "FOLDER/m.flac"}
            << "FOLDER/m.flac" << "PATH: ";
    }
    void systemReasons()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QFETCH(QString, beginning);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // QFETCH made local copies, so the row's own data keeps its placeholders. The path is
        // replaced in the same way, to match what the tool is given.
        args.replaceInStrings("FOLDER", folder.path());
        path.replace("FOLDER", folder.path());
        for (const QString& locale : Locales()) {
            const Run run = Tool(args, locale);
            QCOMPARE(run.exitCode, 1);
            // Empty parts are dropped so that the line break at the end does not count as a second
            // line.
            const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
            QVERIFY2(lines.size() == 1, qPrintable(run.err));
            // For the path /dev/null, "Порт [PATH] не открывается: " becomes "Порт [/dev/null] не
            // открывается: ".
            const QString expected = QString(beginning).replace("PATH", path);
            // The line must also be longer than its beginning: a missing reason would otherwise
            // slip through, as an empty text holds no English words.
            QVERIFY2(lines[0].startsWith(expected) && lines[0].size() > expected.size(), qPrintable(lines[0]));
            // Only the system's reason is examined; the part before it has just been compared
            // letter for letter.
            const QStringList english = EnglishWords(lines[0].mid(expected.size()));
            QVERIFY2(english.isEmpty(), qPrintable(locale + ": " + english.join(' ') + " in: " + lines[0]));
        }
    }
};

// The test itself shows no window and needs only a QCoreApplication, so it runs without a display.
QTEST_GUILESS_MAIN(TestToolHelp)
#include "tst_ToolHelp.moc"
