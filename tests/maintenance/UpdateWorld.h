#pragma once
// The world the update tests start from, and the emulated registrator's version words as they
// set and read them.
#include "../device/SimPort.h"
#include "ServiceSim.h"
#include "uDeviceConst.h"
#include "uINIImage.h"

#include <QMetaType>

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

// The cable pulled after the firmware run: at the first write of the release's image block at
// 0x10000, or at its first command (ALARM=CLEAR), once the image is in.
enum class TCutAt { Image, Commands };
Q_DECLARE_METATYPE(TCutAt)
inline RegSim::Options CutUpdate(TCutAt at)
{
    RegSim::Options options;
    options.cut.nth = 1;
    if (at == TCutAt::Image) {
        options.cut.command = 0x84;
        options.cut.from = 0x10000;
        options.cut.to = 0x1FFFF;
    } else {
        options.cut.command = 0x85;
    }
    return options;
}
// What the owner is told of an update so cut, when the release is kept for the device.
inline QString CutUpdateText(TCutAt at)
{
    return at == TCutAt::Image ? QStringLiteral("Обновление прибора прервано: прошивка 3.2 записана, образ 2.5 не записан, "
                                                "команды файла обновления не выполнены. При следующем подключении прибора "
                                                "программа завершит обновление.")
                               : QStringLiteral("Обновление прибора прервано: прошивка 3.2 и образ 2.5 записаны, команды файла "
                                                "обновления не выполнены. При следующем подключении прибора программа "
                                                "завершит обновление.");
}

// The real programmer; the local service seeded afresh, offering image 2.5 and firmware 3.2; an
// emulated registrator with firmware 2.3 and image 1.5, with the faults options give it.
inline std::unique_ptr<TSimPort> SeedUpdateWorld(ServSim::ServiceSim& service, const RegSim::Options& options = {})
{
    TIniImager::SetProgrammerPath(BSL_PATH);
    service.ClearScript();
    service.model().Seed(ServSim::Model::DefaultSerial);
    auto port = std::make_unique<TSimPort>(options);
    SetDeviceVersions(*port, 0x0203, 0x0105);
    return port;
}
