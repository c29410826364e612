#pragma once
// The device's address space, kept as the 512-byte blocks that were ever written. Blocks never
// written read as the register area's zeros or as erased flash (0xFF).
#include <QByteArray>
#include <map>

namespace RegSim {
class SparseMemory {
public:
    static constexpr int BLOCK = 512;

    QByteArray Read(quint32 address, int size) const;
    void Write(quint32 address, const QByteArray& bytes);
    // Forgets the blocks of [begin, end), which then read as never written.
    void Erase(quint32 begin, quint32 end);
    // Makes [to, to + size) hold what [from, from + size) holds, sharing the blocks (each copied
    // on its first write). All three are whole blocks.
    void Share(quint32 from, quint32 to, quint32 size);
    void Clear() { blocks_.clear(); }
    static char ErasedByte(quint32 address);

    // Runs of consecutive written blocks: (address, length in bytes).
    std::map<quint32, quint32> Runs() const;

private:
    std::map<quint32, QByteArray> blocks_;  // key: block index
};
}
