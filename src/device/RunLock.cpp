/*
 * Keeps a second run of the program off a registrator by locking a file in that registrator's
 * folder. Take drops the old lock, tries the new one and, once it holds it, writes a note with the
 * process id and the kind of run. A refused Take reads that note to name the holder in Text().
 */
#include "RunLock.h"

#include "Exception.h"
#include "FileLock.h"
#include "Locations.h"
#include "PrivateFiles.h"
#include "uDevice.h"

#include <QCoreApplication>

namespace {
const QByteArray kWindow = "window";
const QByteArray kTool = "tool";

// "окно программы, процесс 1234" from the holder's note; empty when it has none (yet).
QString Holder(const QByteArray& note)
{
    QByteArray pid;
    QByteArray run;
    for (const QByteArray& line : note.split('\n')) {
        if (line.startsWith("pid="))
            pid = line.mid(4);
        else if (line.startsWith("run="))
            run = line.mid(4);
    }
    // A note without a readable pid, such as an empty one, names no holder, and the busy text then
    // leaves out the brackets.
    bool number = false;
    const qint64 process = pid.toLongLong(&number);
    if (!number)
        return QString();
    const QString who = run == kWindow ? QStringLiteral("окно программы, ") : run == kTool ? QStringLiteral("zorvel3-tool, ") : QString();
    return who + QStringLiteral("процесс ") + QString::number(process);
}
}

TRunLock::TRunLock(TRun run) : m_run(run) {}

// Defined here because the header only forward-declares TFileLock, and unique_ptr needs the full
// type to delete it.
TRunLock::~TRunLock() = default;

bool TRunLock::Holds() const { return m_lock && m_lock->Locked(); }

void TRunLock::Release() { m_lock.reset(); }

TRunLock::TResult TRunLock::Take(const QString& dataFolder, const QString& serial)
{
    // The old lock goes first, so after a Busy or Failed result this object holds nothing.
    Release();
    m_text.clear();
    const QString folder = Locations::DeviceFolder(dataFolder, serial);
    auto lock = std::make_unique<TFileLock>(folder + FileName());
    // The folder must exist before a lock file can be made in it, so locking is not tried without
    // it.
    const TFileLock::TResult result =
        PrivateFiles::MakeFolder(folder) ? lock->Lock(false) : TFileLock::TResult::Failed;
    if (result == TFileLock::TResult::Busy) {
        const QString holder = Holder(TFileLock::Note(lock->Path()));
        m_text = QStringLiteral("Регистратор %1 занят: с ним работает другой запуск программы%2.")
                     .arg(serial, holder.isEmpty() ? QString() : " (" + holder + ")");
        return TResult::Busy;
    }
    if (result == TFileLock::TResult::Failed) {
        m_text = QStringLiteral("Не удалось занять регистратор %1 для этого запуска программы: файл %2 не создается%3")
                     .arg(serial, lock->Path(), lock->ErrorString().isEmpty() ? QString() : ": " + lock->ErrorString());
        return TResult::Failed;
    }
    // Written only once the lock is held, so a refused run does not overwrite the holder's note.
    // The "pid=" and "run=" lines are what Holder parses.
    lock->WriteNote("pid=" + QByteArray::number(QCoreApplication::applicationPid()) + "\nrun="
                    + (m_run == TRun::Window ? kWindow : kTool) + "\n");
    m_lock = std::move(lock);
    return TResult::Taken;
}

TRunLock::TResult TRunLock::Take(const QString& dataFolder, TDevice& device)
{
    QString serial;
    try {
        // NUL characters are dropped because the serial number goes into a folder name and into
        // messages.
        serial = device.SerialNumber().remove(QChar('\0'));
    } catch (const EException& e) {
        // The other Take is not reached on this path, so the earlier lock has to be let go here.
        Release();
        m_text = QStringLiteral("Регистратор не сообщил свой серийный номер: ") + e.Message();
        return TResult::Failed;
    }
    return Take(dataFolder, serial);
}
