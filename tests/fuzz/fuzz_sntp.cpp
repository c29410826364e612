// libFuzzer target: any bytes as a time server's answer, taken as the client takes the datagram
// it receives, and its time shown as the clock step shows it. It must not crash; an answer that
// is refused leaves no result behind.
#include "FuzzCheck.h"
#include "uSNTP.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    // Arrival on 2026-12-15, the date of these lines.
    const double arrival = TSNTPClient::SecondsSince1900(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC));
    TSNTPClient client;
    if (!client.TakeReply(reply, arrival)) {
        if (!client.aSecsDiffDisp().isEmpty() || client.Difference() != 0)
            FuzzFail("a refused answer left a result");
        return 0;
    }
    if (!std::isfinite(client.Difference()) || client.aSecsDiffDisp().isEmpty())
        FuzzFail("a taken answer without a difference");
    const QDateTime local = TSNTPClient::UtcToLocal(TSNTPClient::FromSecondsSince1900(arrival + client.Difference() * 86400));
    if (!local.isValid())
        FuzzFail("the server's time is no date");
    return 0;
}
