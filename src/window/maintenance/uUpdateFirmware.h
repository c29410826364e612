#pragma once
// Step 17: fetches the service's current release and brings the device up to it: the firmware
// through the flash programmer while the user holds the MENU button, the flash image, the
// maintenance commands. A failed update may be repeated once; then the feedback step follows.
#include "DeviceUpdate.h"
#include "UpdateReport.h"
#include "uFrame.h"

#include <QPointer>

class QMessageBox;
class QProgressBar;

class TUpdateFirmFrame : public TOrdFrame {
    Q_OBJECT
public:
    explicit TUpdateFirmFrame(TfrmMain* owner);
    void PrepareStep() override;
    void RunStep() override;

    int Attempts = 2;
    QProgressBar* pBar;

protected:
    // The MENU boxes, the progress bar and the messages of a programming run, shared with the
    // recovery. The run goes on the work thread: what it shows comes to the frame as queued
    // calls, and it waits there for the owner's answer to the box that asks to hold MENU.
    TUpdateReport UpdateReport();
    // A run cut after it had written a part of the release names the cut in place of the error.
    void ShowError(const QString& error, const QString& second, const QString& cut = QString());
    // A run of the programmer with UpdateReport()'s prompts, on the work thread, while one lives:
    // the MENU boxes stay no longer than the run, however it ends.
    class TProgrammingRun {
    public:
        explicit TProgrammingRun(TUpdateFirmFrame& frame)
            : m_closeBoxes(frame.OnWindow<>([&frame] { frame.CloseBoxes(); }))
        {
        }
        ~TProgrammingRun() { m_closeBoxes(); }
        TProgrammingRun(const TProgrammingRun&) = delete;
        TProgrammingRun& operator=(const TProgrammingRun&) = delete;

    private:
        std::function<void()> m_closeBoxes;
    };

private:
    // Open from the programmer's reaching the device to its end, however it ends.
    QPointer<QMessageBox> m_releaseBox;
    // Open while the run waits for the owner to hold MENU; the run's end takes it away when the
    // wait gave up (the port removed).
    QPointer<QMessageBox> m_holdBox;
    void CloseReleaseBox();
    void CloseBoxes();
    // What the update's work came to, on the window's thread.
    void ShowResult(const TDeviceUpdate& update, TDeviceUpdate::TResult result);
    // Counts the failed attempt and offers the repeat while one is left.
    void ShowFailure(const QString& error, const QString& cut);
};
