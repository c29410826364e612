// libFuzzer target: any bytes as the flash programmer's firmware text. It must not crash or hang;
// a text that is refused says why, and a text that is taken ends with its end mark and gives no
// more bytes than it writes out (two hexadecimal digits each).
#include "FuzzCheck.h"
#include "firmware/TiTxt.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<Bsl::Segment> segments;
    QString error;
    if (!Bsl::ParseTiTxt(text, &segments, &error)) {
        if (error.isEmpty())
            FuzzFail("a refused text without a reason");
        return 0;
    }
    if (!text.contains('q') && !text.contains('Q'))
        FuzzFail("a text without its end mark taken");
    qsizetype bytes = 0;
    for (const Bsl::Segment& segment : segments)
        bytes += segment.bytes.size();
    if (bytes * 2 > text.size())
        FuzzFail("more bytes than the text holds");
    return 0;
}
