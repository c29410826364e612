#pragma once
// One run of the flash programmer: the device's port is handed over to it, its output is read
// line by line as it comes, a run that hangs is stopped, and the port is taken back.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>

class TImageDevice;

class TProgrammerRun {
public:
    // The programmer's whole run at most, in real time: a full flash over the slowest line takes
    // a few minutes. A programmer that hangs past it is stopped and the run fails; the kept
    // release stays for a recovery. Not scaled with the program's clock, which tests shrink: the
    // real programmer needs its real time there too.
    static constexpr int DefaultLimitMs = 10 * 60 * 1000;

    // The flash programmer: the installed or built "bsl" (Locations) unless set.
    static QString ProgrammerPath();
    static void SetProgrammerPath(const QString& path);

    // Finds the programmer and makes the folder of the update file; throws EException when
    // either fails. The device stays untouched until HandOver.
    explicit TProgrammerRun(TImageDevice* device);
    TProgrammerRun(const TProgrammerRun&) = delete;
    TProgrammerRun& operator=(const TProgrammerRun&) = delete;

    // Closes the device: its port is the programmer's from here on.
    void HandOver();
    // Runs the programmer on the firmware text and returns its exit code; 1 when the update file
    // could not be written or the programmer did not start or did not end normally. Throws
    // EException for an error line of the programmer, a run past LimitMs, and the end of the
    // program; the programmer is stopped then.
    int Run(const QByteArray& firmware);
    // Removes the update file and opens the device again, after the pause the device needs to
    // come back on its port once the programmer let it go.
    void GiveBack();

    int LimitMs = DefaultLimitMs;
    // The programmer said "Programming...": the device is in its bootloader.
    std::function<void()> OnProgramming;
    // A line of the programmer's output; kind is 0 for a message, 1 for a warning.
    std::function<void(const QString& text, int kind)> OnLine;
    // The caller's wait, run while the programmer's output is awaited.
    std::function<void()> OnIdle;

private:
    void Idle() const;

    TImageDevice* m_device;
    QString m_programmer;
    QTemporaryDir m_folder;
};
