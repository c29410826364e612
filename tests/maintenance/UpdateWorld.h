#pragma once
// The world the update tests start from, and the emulated registrator's version words as they
// set and read them.
#include "../device/SimPort.h"
#include "ServiceSim.h"
#include "uDeviceConst.h"
#include "uINIImage.h"

#include <memory>

inline void SetDeviceVersions(TSimPort& port, quint16 firmware, quint16 image)
{
    port.Sim->WithDevice([&](RegSim::Registrator& d) {
        d.WriteU16(Dev::VERSION, firmware);
        d.WriteU16(Dev::FL_VERSION, image);
    });
}

inline quint16 DeviceWord(TSimPort& port, quint32 address)
{
    return port.Sim->WithDevice([&](RegSim::Registrator& d) { return d.ReadU16(address); });
}

// The real programmer; the local service seeded afresh, offering image 2.5 and firmware 3.2; an
// emulated registrator with firmware 2.3 and image 1.5.
inline std::unique_ptr<TSimPort> SeedUpdateWorld(ServSim::ServiceSim& service)
{
    TIniImager::SetProgrammerPath(BSL_PATH);
    service.ClearScript();
    service.model().Seed(ServSim::Model::DefaultSerial);
    auto port = std::make_unique<TSimPort>();
    SetDeviceVersions(*port, 0x0203, 0x0105);
    return port;
}
