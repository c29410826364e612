#pragma once
// Step 17: fetches the service's current release and brings the device up to it: the firmware
// through the flash programmer while the user holds the MENU button, the flash image, the
// maintenance commands. A failed update may be repeated once; then the feedback step follows.
#include "UpdateReport.h"
#include "uFrame.h"

#include "log/WorkContext.h"

#include <QPointer>
#include <optional>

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
    // recovery.
    TUpdateReport UpdateReport();
    void ShowError(const QString& error, const QString& second);
    // A run of the programmer with Report()'s prompts while one lives: once the owner has held
    // MENU the device's flash is written, and from there a close waits for the run's end.
    class TProgrammingRun {
    public:
        explicit TProgrammingRun(TUpdateFirmFrame& frame) : m_frame(frame) {}
        ~TProgrammingRun()
        {
            m_frame.CloseReleaseBox();
            m_frame.m_writes.reset();
        }
        TProgrammingRun(const TProgrammingRun&) = delete;
        TProgrammingRun& operator=(const TProgrammingRun&) = delete;

    private:
        TUpdateFirmFrame& m_frame;
    };

private:
    std::optional<TWorkContext::TUncuttable> m_writes;
    // Open from the programmer's reaching the device to its end, however it ends.
    QPointer<QMessageBox> m_releaseBox;
    void CloseReleaseBox();
    // Counts the failed attempt and offers the repeat while one is left.
    void ShowFailure(const QString& error);
};
