#pragma once
// The registrator emulator on a pseudo-terminal, made the one bridge port that discovery lists
// and the device link accepts (a pseudo-terminal is no CP210x and is not listed by the system).
#include "BridgePorts.h"
#include "RegistratorSim.h"

#include <QTest>
#include <memory>

class TSimPort {
public:
    explicit TSimPort(const RegSim::Options& options = {}, bool seeded = true)
        : Sim(std::make_unique<RegSim::RegistratorSim>(options))
    {
        if (!seeded)
            Sim->Device().Clear();
        Path = Sim->Start();
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList{Path}),
                             std::make_unique<TNamedBridgeCheck>(QStringList{Path}));
    }
    ~TSimPort() { BridgePorts::Install(nullptr, nullptr); }

    // The cable plugged in again after a hang-up: the same memory behind a new line.
    void Reconnect()
    {
        Sim->Stop();
        Path = Sim->Start();
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList{Path}),
                             std::make_unique<TNamedBridgeCheck>(QStringList{Path}));
    }

    // The exchange as "command -> answer" lines of hex, for exact comparisons.
    QStringList Wire() const
    {
        QStringList lines;
        for (const RegSim::Exchange& e : Sim->Exchanges())
            lines << QString::fromLatin1(e.command.toHex(' ') + " -> " + e.answer.toHex(' '));
        return lines;
    }

    std::unique_ptr<RegSim::RegistratorSim> Sim;
    QString Path;
};
