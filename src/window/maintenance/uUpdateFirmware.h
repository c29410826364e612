#pragma once
// Step 17: fetches the service's current release and brings the device up to it: the firmware
// through the flash programmer while the user holds the MENU button, the flash image, the
// maintenance commands. A failed update may be repeated once; then the feedback step follows.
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
    // recovery.
    TUpdateReport UpdateReport();
    // A run cut after it had written a part of the release names the cut in place of the error.
    void ShowError(const QString& error, const QString& second, const QString& cut = QString());
    // A run of the programmer with Report()'s prompts while one lives: the box that lets MENU go
    // stays no longer than the run, however it ends.
    class TProgrammingRun {
    public:
        explicit TProgrammingRun(TUpdateFirmFrame& frame) : m_frame(frame) {}
        ~TProgrammingRun() { m_frame.CloseReleaseBox(); }
        TProgrammingRun(const TProgrammingRun&) = delete;
        TProgrammingRun& operator=(const TProgrammingRun&) = delete;

    private:
        TUpdateFirmFrame& m_frame;
    };

private:
    // Open from the programmer's reaching the device to its end, however it ends.
    QPointer<QMessageBox> m_releaseBox;
    void CloseReleaseBox();
    // Counts the failed attempt and offers the repeat while one is left.
    void ShowFailure(const QString& error, const QString& cut);
};
