#include "TerminalInput.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The signals that end the program while it waits for a password.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// What the signal handler needs, set before it is installed: it may touch nothing else.
struct termios g_terminal;
struct sigaction g_previous[std::size(kEndingSignals)];

void RestorePrevious()
{
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
        sigaction(kEndingSignals[i], &g_previous[i], nullptr);
}

// The terminal gets its echo back, and the signal then does what it would have done without the
// prompt (it stays blocked until the handler returns).
void RestoreAndResend(int signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    RestorePrevious();
    raise(signal);
}

// The terminal on standard input without echo while it lives.
class TEchoOff {
public:
    TEchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &g_terminal) != 0)
            return;
        struct sigaction restore = {};
        restore.sa_handler = RestoreAndResend;
        sigemptyset(&restore.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &restore, &g_previous[i]);
        m_active = true;
        struct termios quiet = g_terminal;
        quiet.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL);
        // What was typed before the prompt was shown as it was typed: it is dropped.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~TEchoOff()
    {
        if (!m_active)
            return;
        tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
        RestorePrevious();
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    bool m_active = false;
};

void WriteError(const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = write(STDERR_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}
}

namespace TerminalInput {

std::optional<QString> ReadLine(int timeoutMs)
{
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    QByteArray line;
    for (;;) {
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, deadline.isForever() ? -1 : int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return std::nullopt;
        char c = 0;
        // An input that cannot be read (closed, hung up) counts as its end.
        const ssize_t n = ready < 0 ? -1 : read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line.append(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

QString ReadPassword(const QString& prompt)
{
    if (!isatty(STDIN_FILENO))
        return ReadLine().value_or(QString());
    QString password;
    {
        // The echo goes off before the prompt is shown: whatever is typed after it stays unseen.
        const TEchoOff quiet;
        WriteError(prompt.toLocal8Bit());
        password = ReadLine().value_or(QString());
    }
    // The Enter that ended the password was not shown either.
    WriteError("\n");
    return password;
}

}
