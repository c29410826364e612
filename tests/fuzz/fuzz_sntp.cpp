// libFuzzer target: any bytes as a time server's answer, taken as the client takes the datagram
// it receives, and its time shown as the clock step shows it. It must not crash; an answer that
// is refused leaves no result behind; one that does not give the request's transmit value back
// is refused. Each input is tried as it is and with that value in its originate field.
#include "FuzzCheck.h"
#include "uSNTP.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzApplication(argc, argv);
    return 0;
}

namespace {
// Arrival on 2026-12-15, the date of these lines.
const double kArrival = TSNTPClient::SecondsSince1900(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC));

void Take(TSNTPClient& client, const QByteArray& reply, const QByteArray& nonce)
{
    if (!client.TakeReply(reply, kArrival)) {
        if (!client.aSecsDiffDisp().isEmpty() || client.Difference() != 0)
            FuzzFail("a refused answer left a result");
        return;
    }
    if (reply.mid(24, 8) != nonce)
        FuzzFail("an answer to another request was taken");
    if (!std::isfinite(client.Difference()) || client.aSecsDiffDisp().isEmpty())
        FuzzFail("a taken answer without a difference");
    const QDateTime local = TSNTPClient::UtcToLocal(TSNTPClient::FromSecondsSince1900(kArrival + client.Difference() * 86400));
    if (!local.isValid())
        FuzzFail("the server's time is no date");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        TSNTPClient client;
        const QByteArray nonce = client.Request().mid(40, 8);
        Take(client, reply, nonce);
    }
    if (reply.size() >= 32) {
        TSNTPClient client;
        const QByteArray nonce = client.Request().mid(40, 8);
        reply.replace(24, 8, nonce);
        Take(client, reply, nonce);
    }
    return 0;
}
