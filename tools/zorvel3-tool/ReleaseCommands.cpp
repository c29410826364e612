#include "ReleaseCommands.h"
#include "ToolStop.h"

#include "CommandHelp.h"
#include "DeviceCommands.h"

#include "Clock.h"
#include "DeviceUpdate.h"
#include "EventLog.h"
#include "Exception.h"
#include "TerminalInput.h"
#include "UpdateMessages.h"
#include "uDevice.h"
#include "uINIImage.h"

#include "log/WorkContext.h"
#include "SystemText.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {
const int kFailed = 1;
const int kUsageError = 2;
// How often a wait for the owner's Enter looks whether a stop was asked.
const int kStopCheckMs = 200;

// Reads a release and takes it apart without a device. A file that cannot be read, does not
// parse, or carries neither an image, a firmware nor commands (no release at all) is named on err.
bool ReadRelease(const QString& path, TReleaseFile& release, QString& text, QTextStream& err)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << path << ": " << SystemText::OfFile(file) << "\n";
        return false;
    }
    try {
        TReleaseFile::CheckReleaseLength(file.size());
    } catch (const EException& e) {
        err << e.Message() << "\n";
        return false;
    }
    text = QString::fromUtf8(file.readAll());
    try {
        release.Parse(text);
    } catch (const EException& e) {
        err << e.Message() << "\n";
        return false;
    }
    if (release.ImageVersion == 0 && release.FirmwareVersion == 0 && release.CommandLines.isEmpty()) {
        err << path << ": не является файлом обновления (нет версий образа и прошивки, нет команд)\n";
        return false;
    }
    return true;
}

void PrintRelease(const TReleaseFile& release, QTextStream& out)
{
    out << "Версия образа: " << VersionText(release.ImageVersion) << "\n";
    out << "Версия прошивки: " << VersionText(release.FirmwareVersion) << "\n";
    out << "Блоки образа: " << release.ImageBlocks().size() << "\n";
    for (const TReleaseFile::TImageBlock& block : release.ImageBlocks())
        out << "  0x" << QString::number(block.Address, 16).toUpper() << "\t" << block.Bytes.size() << " байт\n";
    out << "CLEAR: " << release.ClearWords().join(' ') << "\n";
    const QList<TReleaseFile::TCommand> commands = release.Commands();
    out << "Команды: " << commands.size() << "\n";
    for (const TReleaseFile::TCommand& command : commands)
        out << "  " << command.Line << "\n";
    out << "Программатор: " << release.ProgrammerInput().size() << " байт, " << release.FirmwareLines.size() << " строк\n";
}

// The terminal's face of a release run: the event log's rows on out as they come, the MENU
// prompts asked there. A stop signal ends the run while it waits for the owner; once MENU is
// held the programmer runs, and from there the run is not cut.
class TTerminalReport {
public:
    explicit TTerminalReport(QTextStream& out)
    {
        const auto say = [&out](const QString& line) {
            out << line << "\n";
            out.flush();
        };
        Log.OnAdded = [say](const TEventRow& row) { say(row.Kind == mkWarning ? "Предупреждение: " + row.Text : row.Text); };
        Report.OnMenu = MenuOnTerminal(out);
        Report.Work = &Work;
    }

    TEventLog Log;
    TWorkContext Work{Log};
    TUpdateReport Report;

private:
    const ToolStop::TStoppable m_stoppable{Work};
};

// The one FILE of a device command, read and taken apart before the device is opened, so that
// a file that is no release reaches no device; work then has both and gives the exit code.
int WithRelease(const char* command, const QStringList& rest, const std::function<std::unique_ptr<TDevice>()>& openDevice,
                QTextStream& err, const std::function<int(TDevice&, const QString&)>& work)
{
    if (rest.size() != 1) {
        err << CommandHelp::UsageLine(command) << "\n";
        return kUsageError;
    }
    TReleaseFile release;
    QString text;
    if (!ReadRelease(rest[0], release, text, err))
        return kFailed;
    const std::unique_ptr<TDevice> device = openDevice();
    return work(*device, text);
}

}

std::function<void(TUpdateReport::TMenu)> MenuOnTerminal(QTextStream& out, int answerMs)
{
    return [&out, answerMs](TUpdateReport::TMenu menu) {
        if (menu == TUpdateReport::TMenu::Release) {
            out << UpdateMessages::ReleaseMenu << "\n" << Qt::flush;
            return;
        }
        // The user holds the button, then presses Enter; at the end of the input the run goes on.
        // A stop asked meanwhile ends the update before anything is written.
        out << UpdateMessages::HoldMenu << "\n" << Qt::flush;
        const QDeadlineTimer deadline(Clock::Timeout(answerMs));
        for (;;) {
            if (ToolStop::Asked())
                throw EException(QStringLiteral("Обновление отменено, прибор не изменен."));
            if (TerminalInput::ReadLine(int(qMin<qint64>(kStopCheckMs, deadline.remainingTime()))))
                return;
            if (deadline.hasExpired())
                throw EException(QStringLiteral("Enter не нажат за %1 с: обновление отменено, прибор не изменен.").arg(answerMs / 1000));
        }
    };
}

int RunReleaseCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 2 || args[0] != "show") {
        err << CommandHelp::UsageLine("release show") << "\n";
        return kUsageError;
    }
    TReleaseFile release;
    QString text;
    if (!ReadRelease(args[1], release, text, err))
        return kFailed;
    PrintRelease(release, out);
    return 0;
}

int RunDeviceUpdate(const QStringList& rest, const std::function<std::unique_ptr<TDevice>()>& openDevice,
                    QTextStream& out, QTextStream& err)
{
    return WithRelease("device update", rest, openDevice, err, [&](TDevice& device, const QString& text) {
        TTerminalReport terminal(out);
        TDeviceUpdate update(&device, nullptr, terminal.Log);
        update.Report = terminal.Report;
        try {
            if (update.Apply(text) == TDeviceUpdate::TResult::Updated)
                return 0;
            err << update.Error() << "\n";
            return kFailed;
        } catch (const EException& e) {
            // A device whose firmware was erased by a cut update answers only in its bootloader.
            err << e.Message() << "\n"
                << "Прибор не отвечает. Если обновление его прошивки было прервано, восстановите ее: "
                << CommandHelp::UsageLine("device recover") << "\n";
            return kFailed;
        }
    });
}

int RunDeviceRecover(const QStringList& rest, const std::function<std::unique_ptr<TDevice>()>& openDevice,
                     QTextStream& out, QTextStream& err)
{
    return WithRelease("device recover", rest, openDevice, err, [&](TDevice& device, const QString& text) {
        TIniImager imager(&device, TIniImager::TDeviceState::FirmwareSilent);
        TTerminalReport terminal(out);
        terminal.Report.Attach(imager, terminal.Log);
        try {
            imager.Recover(text);
        } catch (const EFirmwareSilent& e) {
            // Most often the button still held as the port was opened again: the device then
            // stays in its bootloader until it is plugged in again without it.
            out.flush();
            err << e.Message() << "\n"
                << "Отпустите кнопку \"МЕНЮ\", отключите прибор от USB-порта и подключите снова, затем повторите команду.\n";
            return kFailed;
        } catch (const EException& e) {
            out.flush();
            err << e.Message() << "\n";
            return kFailed;
        }
        out << "Версия прошивки: " << VersionText(imager.FirmwareVersion) << "\n";
        return 0;
    });
}
