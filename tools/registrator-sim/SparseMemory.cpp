/*
 * Keeps a wide address space as a map of the blocks that have content; everything else reads as a
 * fill byte chosen by address. A second map holds mirrors, ranges of blocks that borrow the
 * content of other blocks. A lookup tries a block of its own first, then follows a mirror one
 * step. Writing, erasing and sharing first trim the affected mirrors or give them blocks of their
 * own, so that a change on one side does not show on the other.
 */
#include "SparseMemory.h"
#include "MemoryMap.h"

#include <algorithm>
#include <vector>

namespace RegSim {

char SparseMemory::ErasedByte(quint32 address)
{
    return address < Map::BLOCK_REGION ? char(0x00) : char(0xFF);
}

const QByteArray* SparseMemory::Find(quint32 index) const
{
    const auto own = blocks_.find(index);
    if (own != blocks_.end())
        return &own->second;
    // Mirrors do not overlap, so the last one starting at or before index is the only candidate.
    auto mirror = mirrors_.upper_bound(index);
    if (mirror == mirrors_.begin())
        return nullptr;
    --mirror;
    if (index - mirror->first >= mirror->second.count)
        return nullptr;
    // A mirrored block whose source has no content yields null too, and so reads as erased.
    const auto source = blocks_.find(mirror->second.source + (index - mirror->first));
    return source == blocks_.end() ? nullptr : &source->second;
}

// Source blocks without content are skipped, and emplace leaves a block already present at the
// target untouched.
void SparseMemory::Materialize(quint32 first, const Mirror& m)
{
    for (quint32 k = 0; k < m.count; ++k) {
        const auto source = blocks_.find(m.source + k);
        if (source != blocks_.end())
            blocks_.emplace(first + k, source->second);
    }
}

// Frees the blocks begin..end (end excluded) from mirroring and keeps the rest of each mirror.
// With 10 blocks at 10 mirroring 100, cutting 13..15 leaves 3 blocks at 10 from 100 and 5 at 15
// from 105; keepContent decides whether 13 and 14 get copies of 103 and 104.
void SparseMemory::CutMirrorsOnto(quint32 begin, quint32 end, bool keepContent)
{
    const auto onto = [&](const std::pair<const quint32, Mirror>& entry) {
        return entry.first < end && begin < entry.first + entry.second.count;
    };
    if (std::none_of(mirrors_.begin(), mirrors_.end(), onto))
        return;
    std::map<quint32, Mirror> kept;
    for (const auto& [first, m] : mirrors_) {
        const quint32 last = first + m.count;
        if (last <= begin || end <= first) {
            kept.emplace(first, m);
            continue;
        }
        const quint32 cutFrom = std::max(first, begin), cutTo = std::min(last, end);
        if (keepContent)
            Materialize(cutFrom, Mirror{cutTo - cutFrom, m.source + (cutFrom - first)});
        if (first < cutFrom)
            kept.emplace(first, Mirror{cutFrom - first, m.source});
        if (cutTo < last)
            kept.emplace(cutTo, Mirror{last - cutTo, m.source + (cutTo - first)});
    }
    mirrors_.swap(kept);
}

// Must run before the source blocks change, while their old content can still be copied. One
// overlapping block dissolves the whole mirror.
void SparseMemory::DetachMirrorsOf(quint32 begin, quint32 end)
{
    for (auto it = mirrors_.begin(); it != mirrors_.end();) {
        if (it->second.source < end && begin < it->second.source + it->second.count) {
            Materialize(it->first, it->second);
            it = mirrors_.erase(it);
        } else {
            ++it;
        }
    }
}

QByteArray SparseMemory::Read(quint32 address, int size) const
{
    QByteArray out;
    out.reserve(size);
    quint64 at = address;
    // In 64 bits, a read up to the very top of the address space does not wrap round.
    const quint64 end = quint64(address) + quint64(size);
    while (at < end) {
        const quint32 index = quint32(at / BLOCK);
        const int offset = int(at % BLOCK);
        const int take = int(qMin<quint64>(BLOCK - offset, end - at));
        const QByteArray* block = Find(index);
        if (!block)
            out.append(take, ErasedByte(quint32(at)));
        else
            out.append(block->constData() + offset, take);
        at += take;
    }
    return out;
}

void SparseMemory::Write(quint32 address, const QByteArray& bytes)
{
    quint64 at = address;
    int done = 0;
    while (done < bytes.size()) {
        const quint32 index = quint32(at / BLOCK);
        const int offset = int(at % BLOCK);
        const int take = qMin(BLOCK - offset, int(bytes.size()) - done);
        CutMirrorsOnto(index, index + 1, true);
        DetachMirrorsOf(index, index + 1);
        auto it = blocks_.find(index);
        if (it == blocks_.end())
            it = blocks_.emplace(index, QByteArray(BLOCK, ErasedByte(quint32(at)))).first;
        std::copy_n(bytes.constData() + done, take, it->second.data() + offset);
        done += take;
        at += take;
    }
}

void SparseMemory::Erase(quint32 begin, quint32 end)
{
    // Widened to whole blocks: one that is partly covered at either end goes entirely.
    const quint32 first = begin / BLOCK, last = quint32((quint64(end) + BLOCK - 1) / BLOCK);
    CutMirrorsOnto(first, last, false);
    DetachMirrorsOf(first, last);
    blocks_.erase(blocks_.lower_bound(first), blocks_.lower_bound(last));
}

void SparseMemory::Share(quint32 from, quint32 to, quint32 size)
{
    // Clearing the target also detaches mirrors that read from it, which keeps every lookup to one
    // step.
    Erase(to, to + size);
    const quint32 source = from / BLOCK, count = size / BLOCK;
    // The source gets blocks of its own where it mirrors in turn: a mirror reads only real blocks.
    CutMirrorsOnto(source, source + count, true);
    if (count > 0)
        mirrors_.emplace(to / BLOCK, Mirror{count, source});
}

std::map<quint32, quint32> SparseMemory::Runs() const
{
    std::map<quint32, quint32> runs;
    quint32 start = 0, length = 0;
    // No block address equals this, so the first block always opens a run.
    quint64 next = ~quint64(0);
    std::vector<quint32> written;
    written.reserve(blocks_.size());
    for (const auto& entry : blocks_)
        written.push_back(entry.first);
    // Mirrored blocks count where their source has content; those with a block of their own are
    // already listed.
    for (const auto& [first, m] : mirrors_)
        for (quint32 k = 0; k < m.count; ++k)
            if (blocks_.count(m.source + k) && !blocks_.count(first + k))
                written.push_back(first + k);
    std::sort(written.begin(), written.end());
    for (const quint32 index : written) {
        const quint64 address = quint64(index) * BLOCK;
        if (address == next) {
            length += BLOCK;
        } else {
            if (length)
                runs.emplace(start, length);
            start = quint32(address);
            length = BLOCK;
        }
        next = address + BLOCK;
    }
    if (length)
        runs.emplace(start, length);
    return runs;
}
}
