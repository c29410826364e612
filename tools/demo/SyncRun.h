#pragma once
// The demo's world driven by `zorvel3-tool sync` instead of the window: the tool runs as a child
// process against the emulator, the local service and the local time server; its lines are
// echoed, and the emulated MENU button is held and let go when the tool asks for it, as the
// autopilot does for the window.
#include <QObject>
#include <QProcess>

class TDemoWorld;
struct TDemoOptions;

class TSyncRun : public QObject {
    Q_OBJECT
public:
    TSyncRun(TDemoWorld& world, const TDemoOptions& options, QObject* parent = nullptr);
    // Starts the tool; Finished comes with its exit code (1 when it could not start or crashed).
    void Start(const QString& login, const QString& password);

signals:
    void Finished(int exitCode);

private:
    void Echo();

    TDemoWorld& m_world;
    const TDemoOptions& m_options;
    QProcess m_tool;
    QByteArray m_pending;
};
