#pragma once
// The registrator link the benchmarks measure on: the emulator paced like the real line (115200
// baud 8N1, 1 ms USB turnaround per answer) and the device opened on it, as the search leaves it.
#include "BridgePorts.h"
#include "RegistratorSim.h"
#include "uDevice.h"

#include <functional>
#include <memory>

inline RegSim::Options PacedLineOptions()
{
    RegSim::Options options;
    options.throttle = true;
    options.turnaroundUs = 1000;
    return options;
}

struct TPacedLink {
    // seed lays out the device's memory before the line starts.
    explicit TPacedLink(const std::function<void(RegSim::Registrator&)>& seed = {}) : Sim(PacedLineOptions())
    {
        if (seed)
            seed(Sim.Device());
        const QString path = Sim.Start();
        BridgePorts::Install(nullptr, std::make_unique<TNamedBridgeCheck>(QStringList{path}));
        Device = std::make_unique<TDevice>(path);
        Device->RaiseErrors = true;
        Device->Open();
    }

    RegSim::RegistratorSim Sim;
    std::unique_ptr<TDevice> Device;
};
