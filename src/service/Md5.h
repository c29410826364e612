#pragma once
// MD5 of files and file pieces, as RFC 1321 defines it. The upload sends the digest of every
// chunk and of the whole file; the download compares the digest of a stored file with the one
// kept in the measurement's header.
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

class QIODevice;

using Md5Digest = std::array<std::uint8_t, 16>;

// The running state of one digest; Md5Final clears it.
struct Md5State {
    std::uint32_t state[4];
    std::uint64_t bitCount;
    std::uint8_t buffer[64];
};

void Md5Init(Md5State& md5);
void Md5Update(Md5State& md5, const void* bytes, std::size_t count);
Md5Digest Md5Final(Md5State& md5);

Md5Digest DigestOfBuffer(const void* bytes, std::size_t count);
// The digest of the whole stream, wherever it is positioned; the position is kept, also when
// reading fails. Raises EException with the device's error text when the stream cannot be read.
Md5Digest DigestOfStream(QIODevice& stream);
// Raises EException when the file cannot be opened or read.
Md5Digest DigestOfFile(const QString& path);
// 32 upper-case hexadecimal digits, leading zeros kept.
QString DigestToHex(const Md5Digest& digest);
bool DigestsEqual(const Md5Digest& a, const Md5Digest& b);
