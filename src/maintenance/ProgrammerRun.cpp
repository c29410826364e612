/*
 * Runs the flash programmer as a child process on the device's port and turns its output into
 * callbacks, an exit code or an exception. The constructor checks what can fail before the device
 * is touched; then HandOver, Run and GiveBack follow in that order. Run writes the firmware into
 * the temporary folder, starts the programmer and passes its output in small pieces through
 * TOutputLines to one line handler. GiveBack deletes the folder, so Run has to come before it.
 */
#include "maintenance/ProgrammerRun.h"

#include "maintenance/ImageDevice.h"
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/Locations.h"
#include "platform/StopSignals.h"
#include "SystemText.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {
constexpr int ReopenPauseMs = 3000;

QString& ProgrammerPathSetting()
{
    static QString path;
    return path;
}

// Splits the programmer's output into lines as it arrives; a line ends in CR LF, LF or CR.
class TOutputLines {
public:
    QStringList Feed(const QByteArray& bytes)
    {
        QStringList lines;
        for (char c : bytes) {
            // A CR ends the line at once, and the LF that may follow is swallowed here even when
            // it comes in the next piece. "A\r" and then "\nB\n" give "A" and "B" with no blank
            // line between them.
            if (c == '\n' && m_afterCr) {
                m_afterCr = false;
                continue;
            }
            m_afterCr = c == '\r';
            if (c == '\r' || c == '\n') {
                // Decoding waits for the whole line, because a piece may end in the middle of a
                // multibyte character.
                lines << QString::fromLocal8Bit(m_pending);
                m_pending.clear();
            } else {
                m_pending.append(c);
            }
        }
        return lines;
    }
    // A last line without a break.
    QStringList Finish()
    {
        QStringList rest;
        if (!m_pending.isEmpty())
            rest << QString::fromLocal8Bit(m_pending);
        m_pending.clear();
        return rest;
    }

private:
    QByteArray m_pending;
    bool m_afterCr = false;
};
}

QString TProgrammerRun::ProgrammerPath()
{
    if (!ProgrammerPathSetting().isEmpty())
        return ProgrammerPathSetting();
    return Locations::FlashProgrammer();
}

void TProgrammerRun::SetProgrammerPath(const QString& path) { ProgrammerPathSetting() = path; }

TProgrammerRun::TProgrammerRun(TImageDevice* device)
    : m_device(device), m_programmer(ProgrammerPath())
{
    if (!QFileInfo(m_programmer).isExecutable())
        throw EException(QStringLiteral("Программа прошивки не найдена: %1").arg(m_programmer));
    // The update file lives in a folder of our own (mode 0700), removed with everything in it.
    if (!m_folder.isValid())
        throw EException(QStringLiteral("Не удалось создать временную папку: %1").arg(SystemText::OfQt(m_folder.errorString())));
}

void TProgrammerRun::HandOver() { m_device->Close(); }

void TProgrammerRun::GiveBack()
{
    m_folder.remove();
    Clock::Sleep(ReopenPauseMs);
    m_device->Open();
}

void TProgrammerRun::Idle() const
{
    if (OnIdle)
        OnIdle();
}

int TProgrammerRun::Run(const QByteArray& firmware)
{
    const QString updateFile = m_folder.filePath(QStringLiteral("update.txt"));
    QFile file(updateFile);
    // The flush brings out a write error, such as a full disk, before the programmer is started on
    // a cut file.
    if (!file.open(QIODevice::WriteOnly) || file.write(firmware) < 0 || !file.flush())
        return 1;
    file.close();

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setWorkingDirectory(QFileInfo(m_programmer).absolutePath());
    StopSignals::ShieldChild(process);
    // Closed again right before the start: the device must still be there after the MENU prompt.
    m_device->Close();
    process.start(m_programmer, {m_device->PortName(), updateFile});
    if (!process.waitForStarted())
        return 1;

    // An error line ends the run at once; the programmer is not waited for.
    struct TStopProgrammer {
        QProcess& process;
        ~TStopProgrammer()
        {
            // Declared after process, this guard is destroyed before it on return and on a throw
            // alike. Waiting after the kill lets the child end before the caller takes the port
            // back.
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
            }
        }
    } stop{process};

    // The program has ended: the programmer is stopped, not waited for, and what it said
    // meanwhile is not shown.
    const auto stopIfEnded = [] {
        if (Clock::WaitsEnded())
            throw EException(QStringLiteral("BSL: прервано, программа завершается."));
    };
    TOutputLines splitter;
    const auto handle = [&](QString line) {
        stopIfEnded();
        int kind = 0;
        static const QString warning = QStringLiteral("WARNING:"), error = QStringLiteral("ERROR:");
        // Text up to and including the mark is dropped. ERROR is looked for after WARNING, so a
        // line with both counts as an error. "ERROR: Verify failed at 8000" is thrown as "BSL:
        // Verify failed at 8000", with the prefix that ProgrammerText recognises.
        if (line.contains(warning)) {
            line = line.mid(line.indexOf(warning) + warning.size());
            kind = 1;
        }
        if (line.contains(error)) {
            line = line.mid(line.indexOf(error) + error.size());
            kind = 2;
        }
        line = line.trimmed();
        if (line.compare(QLatin1String("Programming..."), Qt::CaseInsensitive) == 0 && OnProgramming)
            OnProgramming();
        if (kind == 2)
            throw EException(QStringLiteral("BSL: ") + line);
        if (OnLine)
            OnLine(line, kind);
        Idle();
    };
    const QDeadlineTimer limit(LimitMs);
    for (;;) {
        stopIfEnded();
        // The state is taken before the read: output left by a programmer that has just ended is
        // still read, and the loop stops only when it has ended and a read brings nothing.
        const bool running = process.state() != QProcess::NotRunning;
        if (running && limit.hasExpired())
            throw EException(QStringLiteral("Программа прошивки не закончила работу за %1 с и остановлена.")
                                 .arg(LimitMs / 1000));
        // Short waits: the caller's wait runs between them.
        if (running && process.bytesAvailable() == 0)
            process.waitForReadyRead(10);
        // Small pieces keep OnIdle running often even when much output is waiting.
        const QByteArray piece = process.read(100);
        if (piece.isEmpty() && !running)
            break;
        for (const QString& line : splitter.Feed(piece))
            handle(line);
        Idle();
    }
    // The last line may be an error without a line break, so it passes through the same handler
    // and can throw as well.
    for (const QString& line : splitter.Finish())
        handle(line);
    // After a crash the exit code means nothing, so the run is reported as failed with 1.
    if (process.exitStatus() != QProcess::NormalExit)
        return 1;
    return process.exitCode();
}
