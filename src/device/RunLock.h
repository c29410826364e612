#pragma once
// One run of the program per registrator and data folder at a time. A run (the window or a
// command of zorvel3-tool) holds the lock of the registrator it works with, in the registrator's
// folder of the data folder, from the moment it knows the serial number until it lets the
// registrator go; a second run for the same registrator is refused before it does anything with
// it, and told which run holds it. Runs for other registrators share the data folder freely. The
// system lets the lock go when a run ends, however it ends.
#include <QString>
#include <memory>

class TDevice;
class TFileLock;

class TRunLock {
public:
    // Who holds a lock, as a refused run is told.
    enum class TRun { Window, Tool };
    enum class TResult {
        Taken,
        Busy,     // another run works with the registrator; Text() names it
        Failed,   // no lock can be made in the data folder (Text() says why): nothing can be
                  // kept there either, and the run may go on without it
    };

    explicit TRunLock(TRun run);
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // Lets go of the registrator held before, then takes the one of this serial number in the
    // data folder (ending with a separator); its folder is made when missing.
    TResult Take(const QString& dataFolder, const QString& serial);
    // The same for an opened device, asked for its serial number. One that does not tell it (its
    // firmware silent) cannot be held: Failed, and the run's next exchange with it fails as it
    // would have.
    TResult Take(const QString& dataFolder, TDevice& device);
    void Release();
    bool Holds() const;
    // Why the last Take was not Taken, as the log says it.
    const QString& Text() const { return m_text; }

    static QString FileName() { return QStringLiteral("run.lock"); }

private:
    TRun m_run;
    std::unique_ptr<TFileLock> m_lock;
    QString m_text;
};
