#include "SparseMemory.h"
#include "MemoryMap.h"

namespace RegSim {

char SparseMemory::ErasedByte(quint32 address)
{
    return address < Map::BLOCK_REGION ? char(0x00) : char(0xFF);
}

QByteArray SparseMemory::Read(quint32 address, int size) const
{
    QByteArray out;
    out.reserve(size);
    quint64 at = address;
    const quint64 end = quint64(address) + quint64(size);
    while (at < end) {
        const quint32 index = quint32(at / BLOCK);
        const int offset = int(at % BLOCK);
        const int take = int(qMin<quint64>(BLOCK - offset, end - at));
        const auto it = blocks_.find(index);
        if (it == blocks_.end())
            out.append(take, ErasedByte(quint32(at)));
        else
            out.append(it->second.constData() + offset, take);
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
    blocks_.erase(blocks_.lower_bound(begin / BLOCK), blocks_.lower_bound((quint64(end) + BLOCK - 1) / BLOCK));
}

void SparseMemory::Share(quint32 from, quint32 to, quint32 size)
{
    for (quint32 k = 0; k < size / BLOCK; ++k) {
        const auto source = blocks_.find(from / BLOCK + k);
        if (source == blocks_.end())
            blocks_.erase(to / BLOCK + k);
        else
            blocks_[to / BLOCK + k] = source->second;
    }
}

std::map<quint32, quint32> SparseMemory::Runs() const
{
    std::map<quint32, quint32> runs;
    quint32 start = 0, length = 0;
    quint64 next = ~quint64(0);
    for (const auto& [index, block] : blocks_) {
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
