// MD5 throughput of the program's own implementation against OpenSSL's on the same 64 MiB.
// Prints both rates and their ratio (the program's should reach at least 0.9 of OpenSSL's).
#include "Md5.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <cstdio>
#include <functional>

namespace {

const qsizetype kSize = qsizetype(64) << 20;
const int kRounds = 5;

// The best of several rounds, in MiB/s: the least disturbed by the rest of the machine.
double BestRate(const std::function<void()>& digest)
{
    double best = 0;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        digest();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        best = qMax(best, 64.0 / seconds);
    }
    return best;
}

}

int main()
{
    QByteArray data(kSize, Qt::Uninitialized);
    QRandomGenerator generator(1321);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);

    Md5Digest ours{};
    const double ourRate = BestRate([&] { ours = DigestOfBuffer(data.constData(), std::size_t(data.size())); });

    unsigned char theirs[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const double sslRate = BestRate([&] {
        EVP_Digest(data.constData(), std::size_t(data.size()), theirs, &length, EVP_md5(), nullptr);
    });

    const bool same = length == 16 && std::equal(ours.begin(), ours.end(), theirs);
    std::printf("MD5 of 64 MiB, best of %d rounds\n", kRounds);
    std::printf("  program: %8.1f MiB/s\n", ourRate);
    std::printf("  OpenSSL: %8.1f MiB/s\n", sslRate);
    std::printf("  digests: %s\n", same ? "equal" : "DIFFERENT");
    std::printf("ratio %.4f (target >= 0.9)\n", ourRate / sslRate);
    return same ? 0 : 1;
}
