#pragma once
// The device's address space, kept as the 512-byte blocks that were ever written. Blocks never
// written read as the register area's zeros or as erased flash (0xFF). A range may mirror another
// (Share) without a block or an index entry of its own until either side is changed.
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
    // Makes [to, to + size) hold what [from, from + size) holds now, without a copy: a write to
    // either side later changes that side only. All three are whole blocks; the ranges do not
    // overlap.
    void Share(quint32 from, quint32 to, quint32 size);
    void Clear()
    {
        blocks_.clear();
        mirrors_.clear();
    }
    static char ErasedByte(quint32 address);

    // Runs of consecutive written blocks: (address, length in bytes).
    std::map<quint32, quint32> Runs() const;

private:
    struct Mirror {
        quint32 count;      // blocks
        quint32 source;     // index of the block the first one reads as; never itself mirrored
    };
    // The block's bytes, null for a block never written.
    const QByteArray* Find(quint32 index) const;
    // Gives the mirrored blocks of m blocks of their own (shared with their sources).
    void Materialize(quint32 first, const Mirror& m);
    // No mirror covers [begin, end) any more; with keepContent its blocks there become blocks of
    // their own (shared with their sources), else they read as never written.
    void CutMirrorsOnto(quint32 begin, quint32 end, bool keepContent);
    // Before [begin, end) changes: mirrors that read it get blocks of their own.
    void DetachMirrorsOf(quint32 begin, quint32 end);

    std::map<quint32, QByteArray> blocks_;  // key: block index
    std::map<quint32, Mirror> mirrors_;     // key: index of the first mirrored block
};
}
