/*
 * Computes MD5 digests of memory, streams and files, and formats them as hex. A digest runs
 * through Md5Init, any number of Md5Update calls and one Md5Final; the DigestOf functions wrap
 * that sequence. Md5State carries the four chaining words, the count of bits taken so far and a
 * buffer for the bytes that do not yet fill a 64-byte block. The fill of the buffer is not stored
 * but derived from the bit count, so the two must change together. Reading failures leave as
 * EException with words from SystemText.
 */
#include "Md5.h"

#include "Exception.h"
#include "SystemText.h"

#include <QFile>
#include <QIODevice>

#include <cstring>

namespace {

// The lowest byte comes first: 01 02 03 04 gives 0x04030201. Each byte is widened before its
// shift, so the top one cannot run into the sign bit of an int.
inline std::uint32_t Load32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The reverse of Load32: 0x04030201 is stored as 01 02 03 04.
inline void Store32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// n must lie between 1 and 31, as a shift by 32 is undefined; the steps below use 4 to 23.
inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four auxiliary functions in the forms that need the fewest operations.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// One step changes only its first argument. The calls pass the four variables in rotated order
// instead of moving values between them. The macro ends in its own semicolon, so the calls carry
// none.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + std::uint32_t(t); \
    (a) = Rotl((a), (s)) + (b);

// Processes whole 64-byte blocks straight from the caller's bytes; the words are read in
// little-endian order whatever the machine's order.
void Transform(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks)
{
    // Work goes on in local copies, written back after the last block; with zero blocks the state
    // stays as it was.
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = Load32(data + 4 * i);
        // Kept to be added back after the 64 steps; the sums are the input state of the next
        // block.
        const std::uint32_t sa = a, sb = b, sc = c, sd = d;

        // Four rounds of 16 steps, one for each auxiliary function. Each round uses all 16 words
        // once, in an order of its own: the first takes them in sequence, the second starts at 1
        // and goes on by 5 modulo 16 (1, 6, 11, 0), the third starts at 5 and goes on by 3, the
        // fourth starts at 0 and goes on by 7. A wrong index or constant still compiles and merely
        // gives another digest.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22)

        MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5)
        MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9)
        MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14)
        MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20)
        MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5)
        MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9)
        MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14)
        MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20)
        MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5)
        MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9)
        MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14)
        MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20)
        MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5)
        MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9)
        MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14)
        MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20)

        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)

        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)

        a += sa;
        b += sb;
        c += sc;
        d += sd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
#undef MD5_STEP

// A multiple of 64, so full reads are hashed straight from the block without a detour through the
// state's buffer.
const int kStreamBlock = 4096;

}

void Md5Init(Md5State& md5)
{
    md5.state[0] = 0x67452301;
    md5.state[1] = 0xefcdab89;
    md5.state[2] = 0x98badcfe;
    md5.state[3] = 0x10325476;
    // A count of zero also means an empty buffer.
    md5.bitCount = 0;
    std::memset(md5.buffer, 0, sizeof md5.buffer);
}

void Md5Update(Md5State& md5, const void* bytes, std::size_t count)
{
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // Bytes waiting in the buffer, taken before the count grows: after 70 bytes the count is 560
    // bits, and 70 & 63 gives 6.
    std::size_t used = std::size_t(md5.bitCount >> 3) & 63;
    md5.bitCount += std::uint64_t(count) << 3;

    if (used > 0) {
        const std::size_t room = 64 - used;
        // Input that does not complete the block is only stored. An exact fit goes on, so a full
        // block is never left waiting. With 60 bytes waiting and 10 coming, room is 4: four bytes
        // complete the block and six remain for the copy at the end.
        if (count < room) {
            std::memcpy(md5.buffer + used, in, count);
            return;
        }
        std::memcpy(md5.buffer + used, in, room);
        Transform(md5.state, md5.buffer, 1);
        in += room;
        count -= room;
    }
    // Whole blocks are hashed where they lie; only the remainder of up to 63 bytes is copied, to
    // the start of the buffer, which is empty by now.
    Transform(md5.state, in, count / 64);
    in += count & ~std::size_t(63);
    std::memcpy(md5.buffer, in, count & 63);
}

Md5Digest Md5Final(Md5State& md5)
{
    // Padding is one 0x80 byte followed by zeros. At most 64 bytes of it are used, when 56 bytes
    // are waiting.
    std::uint8_t tail[72] = {0x80};
    const std::size_t used = std::size_t(md5.bitCount >> 3) & 63;
    // Fills up to 8 bytes short of a block end, leaving room for the length. With 3 bytes waiting
    // it is 53, and 3 + 53 + 8 = 64; with 60 waiting the length no longer fits, so it is 60, and
    // 60 + 60 + 8 = 128.
    const std::size_t padding = used < 56 ? 56 - used : 120 - used;
    std::uint8_t length[8];
    // The length must be saved before the padding goes in, because Md5Update counts the padding as
    // well.
    Store32(length, std::uint32_t(md5.bitCount));
    Store32(length + 4, std::uint32_t(md5.bitCount >> 32));
    Md5Update(md5, tail, padding);
    Md5Update(md5, length, 8);

    Md5Digest digest;
    for (int i = 0; i < 4; ++i)
        Store32(digest.data() + 4 * i, md5.state[i]);
    // The state is used up: another digest needs Md5Init first.
    std::memset(&md5, 0, sizeof md5);
    return digest;
}

Md5Digest DigestOfBuffer(const void* bytes, std::size_t count)
{
    Md5State md5;
    Md5Init(md5);
    Md5Update(md5, bytes, count);
    return Md5Final(md5);
}

// Hashes the stream from its start wherever it stands, then puts the position back, also when
// reading fails.
Md5Digest DigestOfStream(QIODevice& stream)
{
    const qint64 size = stream.size();
    const qint64 position = stream.pos();
    Md5State md5;
    Md5Init(md5);
    bool failed = false;
    if (!stream.seek(0)) {
        failed = true;
    } else {
        char block[kStreamBlock];
        qint64 total = 0;
        // The size taken at the start decides when to stop reading. A stream that ends sooner is
        // no failure: the digest then covers the bytes that were read.
        while (total < size) {
            const qint64 n = stream.read(block, kStreamBlock);
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0)
                break;
            Md5Update(md5, block, std::size_t(n));
            total += n;
        }
    }
    // Fetched before the position is restored, as that seek may change the stream's error text.
    const QString failure = SystemText::OfQt(stream.errorString());
    stream.seek(position);
    // Thrown only now, so that the caller gets the stream back at its old position.
    if (failed)
        throw EException(failure.isEmpty() ? QStringLiteral("Ошибка чтения файла.") : failure);
    return Md5Final(md5);
}

Md5Digest DigestOfFile(const QString& path)
{
    QFile file(path);
    // OfFile may rely on errno, so it is called directly after the failed open.
    if (!file.open(QIODevice::ReadOnly))
        throw EException(SystemText::OfFile(file));
    return DigestOfStream(file);
}

QString DigestToHex(const Md5Digest& digest)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QString hex(32, QChar());
    for (int i = 0; i < 16; ++i) {
        // The high half of the byte comes first: 0x3F becomes "3F". Letters are upper case, which
        // matters to anyone comparing the result as text.
        hex[2 * i] = QLatin1Char(kDigits[digest[i] >> 4]);
        hex[2 * i + 1] = QLatin1Char(kDigits[digest[i] & 15]);
    }
    return hex;
}

bool DigestsEqual(const Md5Digest& a, const Md5Digest& b) { return a == b; }
