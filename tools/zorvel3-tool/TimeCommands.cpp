/*
 * Asks time servers for the time and prints the answer, with or without a device whose clock is to
 * be set. Both commands end in Ask and differ there only in the device pointer they hand it. Log
 * rows, errors and the server's answer reach the streams through callbacks, while the exit code
 * comes from what Run returns.
 */
#include "TimeCommands.h"

#include "ClockSync.h"
#include "CommandHelp.h"
#include "EventLog.h"
#include "Settings.h"
#include "uSNTP.h"
#include "ToolStop.h"
#include "log/WorkContext.h"

#include <optional>

namespace {
const int kNoTime = 1;
const int kUsageError = 2;

// Asks the servers; the log lines go to out (errors to err as well, with the reason).
int Ask(TDevice* device, const QString& server, QTextStream& out, QTextStream& err)
{
    TEventLog log;
    log.OnAdded = [&out](const TEventRow& row) { out << row.Text << "\n" << Qt::flush; };
    TWorkContext work(log);
    // With a device, a stop waits for the clock's write and ends the command after it.
    std::optional<ToolStop::TStoppable> stoppable;
    // Declared after work, so it is destroyed first and the stop handler lets go of work before
    // work dies. Without a device nothing is registered, and a stop signal ends the process at
    // once.
    if (device)
        stoppable.emplace(work);
    TClockSync sync(device, work);
    sync.OnError = [&err](TSNTPClient*, int code, const QString& message) {
        err << "  код " << code << (message.isEmpty() ? QString() : ": " + message) << "\n" << Qt::flush;
    };
    sync.OnTime = [&out](TSNTPClient* client, const QDateTime& utc, const QDateTime& local) {
        out << "Время сервера (UTC): " << utc.toString("yyyy-MM-dd HH:mm:ss.zzz") << "\n";
        out << "Местное время: " << TClockSync::DateTimeText(local) << "\n";
        out << "Смещение, с: " << client->aSecsDiffDisp() << "\n";
    };
    const QStringList servers = server.isEmpty() ? Settings::TimeServers() : QStringList{server};
    if (sync.Run(servers))
        return 0;
    err << "Во время синхронизации встроенных часов произошла ошибка. Синхронизация отменена.\n";
    return kNoTime;
}
}

bool CheckServerOption(const QString& server, QTextStream& err)
{
    QString host;
    quint16 port = 0;
    if (!server.isEmpty() && SplitTimeServer(server, host, port) && !host.isEmpty())
        return true;
    err << "zorvel3-tool: после --server нужен УЗЕЛ или УЗЕЛ:ПОРТ (ПОРТ от 1 до 65535)\n";
    return false;
}

int RunTimeCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString server;
    for (int i = 0; i < args.size(); ++i) {
        // As the last word, --server has no value and falls through to the usage error; when it is
        // repeated, the last value wins.
        if (args[i] == "--server" && i + 1 < args.size()) {
            server = args[++i];
            if (!CheckServerOption(server, err))
                return kUsageError;
        } else {
            err << CommandHelp::UsageLine("time") << "\n";
            return kUsageError;
        }
    }
    return Ask(nullptr, server, out, err);
}

int SetDeviceClock(TDevice& device, const QString& server, QTextStream& out, QTextStream& err)
{
    // The server text is not checked here, so a caller runs CheckServerOption first.
    return Ask(&device, server, out, err);
}
