#pragma once
// What a person does in front of the demo, done by the demo: the MENU button of the emulated
// registrator is held while the update asks for it, and with --auto every message box is
// answered, "Далее" pressed whenever it is enabled, the login filled in and the comments given.
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

class QMessageBox;
class TfrmMain;

class TAutoPilot : public QObject {
    Q_OBJECT
public:
    struct Settings {
        bool Drive = false;            // false: only the MENU button is handled
        QString Login;
        QString Password;
        QString Comment;
        QString Feedback;
        QString ScreenshotFolder;      // empty: none; else each step's window before its first press
        int StuckAfterMs = 120000;     // no progress for this long: the run is stuck
        int SearchGraceMs = 30000;     // a failed device search waits this long for a port
    };
    // menuButton(true) presses and holds the registrator's MENU button, (false) releases it.
    TAutoPilot(TfrmMain& main, Settings settings, std::function<void(bool)> menuButton, QObject* parent = nullptr);

    // A row of the event log, as the log echo tells it.
    void LogRow(const QString& kind, const QString& text);

protected:
    // A box that lets MENU go opens over the window while the programmer runs, and closes when it
    // ends: the owner lets go as it shows, not at the next look.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The run ended: 0 at the end of the program, 1 when stuck, left in the device search, or at
    // the end after the owner's login was refused and never accepted.
    void Finished(int code, const QString& why);

private:
    void Tick();
    void AnswerBox(QMessageBox& box);
    // The number of the step shown, -1 before the first: it names the screenshots.
    int CurrentStep() const;
    void FillIn(int step);
    void Screenshot(int step);
    void Progress() { m_sinceProgress.restart(); }
    // What the current step shows of its work: its messages and progress bars.
    QString WorkShown() const;

    TfrmMain& m_main;
    const Settings m_settings;
    std::function<void(bool)> m_menuButton;
    QTimer m_timer;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_searchFailedFor;
    QMessageBox* m_boxSeen = nullptr;
    int m_lastStep = -1;
    QString m_lastWorkShown;
    QSet<int> m_stepsShot;
    bool m_searchPressed = false;
    bool m_deviceFound = false;
    bool m_searchFailed = false;
    bool m_loginRefused = false;
    bool m_ownerAuthorized = false;
    bool m_finished = false;
};
