#pragma once
// What the demo puts in place of the outside world: the emulated registrator on its cable, the
// local web service seeded for that registrator, a local time server, and a private profile
// (settings, data folder) in a folder of the demo's own. Whatever the options name instead
// (a real port, service or time server) is used as given.
#include "DemoOptions.h"
#include "EmulatorCable.h"
#include "RegistratorSim.h"
#include "ServiceSim.h"
#include "SntpResponder.h"

#include <QDir>
#include <memory>

class TDemoWorld {
public:
    // emulator: the emulated registrator's options (faults a test sets up, the paced line of a
    // benchmark); by default the demo's own, which keeps no record of the exchanges: kept, they
    // would grow with every block read.
    explicit TDemoWorld(const TDemoOptions& options, const RegSim::Options& emulator = DemoEmulator());
    static RegSim::Options DemoEmulator();
    ~TDemoWorld();

    // Makes the private folder and profile and starts the local parts; false with the reason.
    // Call before anything reads settings.
    bool Start(QString* error);
    // The folder of everything the demo keeps.
    QString Folder() const { return m_folder.path(); }
    QString DataFolder() const;     // with a final slash, as the program keeps it
    QString RecordFolder() const;   // what the local service received

    // The port watcher the main window is to use; null for the system's own (a real port).
    TPortWatcher* Watcher() { return m_cable.get(); }
    RegSim::RegistratorSim* Emulator() { return m_emulator.get(); }
    TEmulatorCable* Cable() { return m_cable.get(); }
    ServSim::ServiceSim* Service() { return m_service.get(); }

    // The owner's login and password the local service knows.
    static QString DemoLogin();
    static QString DemoPassword();

    // Stops the local parts and writes down what they hold: the files, comments and feedback
    // the local service received, and the emulated registrator's memory image.
    bool SaveRecord(QString* error);

private:
    void SeedService(const QString& serial);

    const TDemoOptions m_options;
    const RegSim::Options m_emulatorOptions;
    QDir m_folder;
    std::unique_ptr<RegSim::RegistratorSim> m_emulator;
    std::unique_ptr<TEmulatorCable> m_cable;
    std::unique_ptr<ServSim::ServiceSim> m_service;
    TSntpResponder m_time;
};
