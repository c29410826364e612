// libFuzzer target: any text as a release, parsed, its image written and its commands run on a
// registrator in memory. It must not crash or hang, a release that fails to parse must write
// nothing, and every write must be one of the image's own blocks, outside the measurement memory,
// the one that writes the image's version word after every other.
#include "FuzzCheck.h"
#include "../maintenance/MemoryImageDevice.h"
#include "Clock.h"
#include "uDeviceConst.h"
#include "uINIImage.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzApplication(argc, argv);
    Clock::SetScale(0.001);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TMemoryImageDevice device;   // versions 0: every offered image is newer
    TIniImager imager(&device);
    bool parsed = false;
    try {
        imager.Parse(text);
        parsed = true;
        imager.WriteImage();
        imager.RunCommands();
    } catch (const EException&) {
    }
    if (!parsed && !device.Operations.isEmpty())
        FuzzFail("a release that does not parse reached the device");
    QList<TIniImager::TImageBlock> unwritten = imager.ImageBlocks();
    bool versionWritten = false;
    for (const TMemoryImageDevice::TWrite& write : device.Writes) {
        const auto block = std::find_if(unwritten.begin(), unwritten.end(), [&](const TIniImager::TImageBlock& b) {
            return write.address == b.Address && write.size == quint32(b.Bytes.size());
        });
        if (block == unwritten.end() || write.size == 0 || write.size > 4096)
            FuzzFail("a write outside the image's blocks");
        if (quint64(write.address) + write.size > Dev::DATA0)
            FuzzFail("a write into the measurement memory");
        unwritten.erase(block);
        const bool version = write.address < Dev::FL_VERSION + 2 && quint64(write.address) + write.size > Dev::FL_VERSION;
        if (versionWritten && !version)
            FuzzFail("a block written after the image's version word");
        versionWritten = versionWritten || version;
    }
    return 0;
}
