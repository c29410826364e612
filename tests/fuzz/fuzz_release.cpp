// libFuzzer target: any text as a release, parsed, its image written and its commands run on a
// registrator in memory. It must not crash or hang, a release that fails to parse must write
// nothing, and every write must be one of the image's own blocks.
#include "FuzzCheck.h"
#include "../maintenance/MemoryImageDevice.h"
#include "Clock.h"
#include "uINIImage.h"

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
    const QList<TIniImager::TImageBlock>& blocks = imager.ImageBlocks();
    int next = 0;
    for (const TMemoryImageDevice::TWrite& write : device.Writes) {
        while (next < blocks.size() && blocks[next].Bytes.isEmpty())
            ++next;
        if (next >= blocks.size() || write.address != blocks[next].Address || write.size != quint32(blocks[next].Bytes.size())
            || write.size > 4096)
            FuzzFail("a write outside the image's blocks");
        ++next;
    }
    return 0;
}
