// zorvel3-tool with a person at a terminal: the password typed unseen on a real pseudo-terminal
// (the tool as its own process, the terminal its controlling one), the warning about a password
// on the command line, and the MENU prompt that nobody answers (in this process, against the
// registrator emulator over a pseudo-terminal).
#include "../device/SimPort.h"
#include "DeviceUpdate.h"
#include "EventLog.h"
#include "ReleaseCommands.h"
#include "ServiceSim.h"
#include "TestSupport.h"
#include "UpdateMessages.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {
const QString kSerial = QString::fromLatin1(ServSim::Model::DefaultSerial);
const QByteArray kPassword = "s3cr3t";
const QString kWarning = QStringLiteral("Предупреждение: пароль в командной строке видят другие пользователи компьютера; "
                                        "укажите вместо него \"-\", и он будет прочитан со стандартного ввода.");

// The tool on a new pseudo-terminal that is its controlling terminal, as a shell starts it. The
// test holds the terminal's other side open too, so that its settings can be read after the
// tool has ended.
class TToolOnTerminal {
public:
    explicit TToolOnTerminal(const QStringList& args)
    {
        std::vector<QByteArray> words{QByteArrayLiteral(ZORVEL3_TOOL)};
        for (const QString& arg : args)
            words.push_back(arg.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            // Only what is safe between fork and exec: the signals as a shell leaves them.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
                std::signal(signal, SIG_DFL);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (m_pid > 0)
            m_slave = open(ptsname(m_master), O_RDWR | O_NOCTTY);
    }
    ~TToolOnTerminal()
    {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_slave >= 0)
            close(m_slave);
        if (m_master >= 0)
            close(m_master);
    }

    bool Started() const { return m_pid > 0 && m_slave >= 0; }
    pid_t Pid() const { return m_pid; }
    bool EchoOn() const
    {
        termios settings = {};
        return tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // What the user types; Enter is a carriage return, as a terminal sends it.
    void Type(const QByteArray& keys) { QVERIFY(write(m_master, keys.constData(), size_t(keys.size())) == keys.size()); }

    // Reads what the terminal shows until text has come; false when the tool ended before.
    bool WaitFor(const QByteArray& text)
    {
        while (!Output.contains(text))
            if (!ReadSome())
                return Output.contains(text);
        return true;
    }
    // Reads what is left once the tool has ended, and returns its wait status.
    int Finish()
    {
        while (ReadSome()) {
        }
        return m_status.value_or(-1);
    }

    QByteArray Output;

private:
    // One piece of output, or the tool's end; false once it has ended and nothing is left. A
    // tool that neither speaks nor ends for 30 s is taken as hung (a failure, not a timing).
    bool ReadSome()
    {
        for (int waited = 0; waited < 30000; waited += 100) {
            pollfd terminal = {m_master, POLLIN, 0};
            if (poll(&terminal, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = read(m_master, buffer, sizeof buffer);
                if (n > 0) {
                    Output.append(buffer, int(n));
                    return true;
                }
            }
            if (m_status)
                return false;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
        }
        return false;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    int m_slave = -1;
    std::optional<int> m_status;
};

// Standard input replaced, while it lives, by a pipe that the test holds open and writes nothing to.
class TSilentInput {
public:
    TSilentInput()
    {
        if (pipe(m_pipe) == 0) {
            m_saved = dup(STDIN_FILENO);
            dup2(m_pipe[0], STDIN_FILENO);
        }
    }
    ~TSilentInput()
    {
        dup2(m_saved, STDIN_FILENO);
        for (int fd : {m_saved, m_pipe[0], m_pipe[1]})
            close(fd);
    }
    bool Ready() const { return m_saved >= 0; }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
};
}

class TestToolTerminal : public QObject {
    Q_OBJECT
    ServSim::ServiceSim sim;

    QStringList Auth() const { return {"service", "--wsdl", sim.WsdlAddress().toString(), "auth", kSerial, "owner", "-"}; }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!sim.Start().isEmpty());
        sim.model().Seed(kSerial);
        sim.model().SetAccounts({{1001, "owner", QString::fromLatin1(kPassword), "Смирнов Алексей Петрович", {kSerial}}});
    }

    // "-" at a terminal: the prompt on the terminal, the echo off while the password is typed,
    // nothing of it shown, the echo back afterwards; the service gets the password typed.
    void passwordTypedUnseen()
    {
        TToolOnTerminal tool(Auth());
        QVERIFY(tool.Started());
        QVERIFY(tool.WaitFor("Пароль: "));
        QVERIFY(!tool.EchoOn());
        tool.Type(kPassword + "\r");
        const int status = tool.Finish();
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, tool.Output.constData());
        QVERIFY2(tool.Output.contains("1001\tВладелец прибора авторизован, карта 1001"), tool.Output.constData());
        QVERIFY2(!tool.Output.contains(kPassword), tool.Output.constData());
        QVERIFY(tool.EchoOn());
    }

    // A signal while the password is awaited ends the tool as it would anywhere else ("Прервано.",
    // exit 130), and the terminal gets its echo back: the shell after it shows what is typed.
    void signalAtThePrompt_data()
    {
        QTest::addColumn<QByteArray>("keys");   // typed at the terminal; none: the signal is sent
        QTest::addColumn<int>("signal");
        QTest::newRow("interrupt key") << QByteArray("\x03") << SIGINT;
        QTest::newRow("hang-up") << QByteArray() << SIGHUP;
        QTest::newRow("termination") << QByteArray() << SIGTERM;
    }
    void signalAtThePrompt()
    {
        QFETCH(QByteArray, keys);
        QFETCH(int, signal);
        TToolOnTerminal tool(Auth());
        QVERIFY(tool.Started());
        QVERIFY(tool.WaitFor("Пароль: "));
        QVERIFY(!tool.EchoOn());
        if (keys.isEmpty())
            QCOMPARE(kill(tool.Pid(), signal), 0);
        else
            tool.Type(keys);
        const int status = tool.Finish();
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 130, qPrintable(QString::number(status)));
        QVERIFY2(tool.Output.contains("Прервано."), tool.Output.constData());
        QVERIFY(tool.EchoOn());
    }

    // A password on the command line works, with a warning on standard error that others can
    // read it there; one read from standard input gets none. The password itself is never shown.
    void passwordOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("warned");
        const QString password = QString::fromLatin1(kPassword);
        const QString wsdl = sim.WsdlAddress().toString();
        QTest::newRow("service auth") << QStringList{"service", "--wsdl", wsdl, "auth", kSerial, "owner", password}
                                      << QByteArray() << true;
        QTest::newRow("service cards --password")
            << QStringList{"service", "--wsdl", wsdl, "cards", kSerial, "--serial", kSerial, "--login", "owner", "--password", password}
            << QByteArray() << true;
        // The device is not there: the road ends at once, after the warning.
        QTest::newRow("sync --password") << QStringList{"sync", "--port", "/nonexistent/ttyUSB0", "--login", "owner", "--password",
                                                        password, "--data", QDir::tempPath() + "/zorvel3-no-data"}
                                         << QByteArray() << true;
        QTest::newRow("service auth, password from standard input")
            << QStringList{"service", "--wsdl", wsdl, "auth", kSerial, "owner", "-"} << kPassword + "\n" << false;
    }
    void passwordOnTheCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(bool, warned);
        QProcess tool;
        tool.start(QStringLiteral(ZORVEL3_TOOL), args);
        tool.write(input);
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(err.split('\n').count(kWarning), warned ? 1 : 0);
        if (args.first() == "service")
            QVERIFY2(tool.exitCode() == 0 && (out.contains("Владелец прибора авторизован, карта 1001") || out.contains("Карт: ")), qPrintable(out + err));
        QVERIFY2(!(out + err).contains(QString::fromLatin1(kPassword)), qPrintable(out + err));
    }

    // Nobody presses Enter after the MENU prompt: the update is declined before the programmer
    // runs. The device keeps its firmware and image and gets its port back; the run has failed.
    void menuPromptUnanswered()
    {
        TSimPort port;
        port.Sim->WithDevice([](RegSim::Registrator& d) {
            d.WriteU16(Dev::VERSION, 0x0203);
            d.WriteU16(Dev::FL_VERSION, 0x0105);
        });
        TIniImager::SetProgrammerPath(BSL_PATH);
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        TEventLog log;
        QString shown;
        QTextStream out(&shown);
        TDeviceUpdate update(&device, nullptr, log);
        update.Report.OnMenu = MenuOnTerminal(out, 1000);
        TDeviceUpdate::TResult result;
        {
            const TSilentInput silent;
            QVERIFY(silent.Ready());
            result = update.Apply(ServSim::DefaultReleaseText("2.5", "3.2"));
        }
        const QString declined = "Enter не нажат за 1 с: обновление отменено, прибор не изменен.";
        QCOMPARE(result, TDeviceUpdate::TResult::Failed);
        QCOMPARE(update.Error(), declined);
        QStringList rows;
        for (const TEventRow& row : log.Rows())
            rows << row.Text;
        QCOMPARE(rows, (QStringList{UpdateMessages::Started,
                                    "Будет установлена прошивка 3.2 и образ 2.5 (в приборе сейчас прошивка 2.3 и образ 1.5).", declined}));
        QCOMPARE(shown, UpdateMessages::HoldMenu + "\n");
        QVERIFY(device.IsOpen());
        port.Sim->WithDevice([](RegSim::Registrator& d) {
            QCOMPARE(d.ReadU16(Dev::VERSION), quint16(0x0203));
            QCOMPARE(d.ReadU16(Dev::FL_VERSION), quint16(0x0105));
        });
    }
};

QTEST_MAIN(TestToolTerminal)
#include "tst_ToolTerminal.moc"
