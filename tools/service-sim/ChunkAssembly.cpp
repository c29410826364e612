/*
 * Rebuilds files from chunks that arrive in order, with one open assembly for each sender and file
 * name. Accept opens an assembly at offset 0 and appends to it; a chunk that does not fit drops
 * it, and the client starts over. Take hands over what has gathered and closes the assembly.
 */
#include "ChunkAssembly.h"

#include <QCryptographicHash>

namespace ServSim {

static QString Key(const QString& sender, const QString& fileName)
{
    // Upper-casing lets one login typed in different letter cases continue the same upload.
    return sender.toUpper() + '\n' + fileName;
}

QString Md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper());
}

QString ChunkAssembly::Accept(const QString& sender, const Chunk& chunk)
{
    if (!chunk.decoded || chunk.data.size() != chunk.size
        || chunk.md5.compare(Md5Hex(chunk.data), Qt::CaseInsensitive) != 0)
        return "ERR2";
    const QString key = Key(sender, chunk.fileName);
    if (chunk.start == 0)
        open_.insert(key, {chunk.fileMd5, chunk.fileSize, {}});
    const auto it = open_.find(key);
    if (it == open_.end())
        return "ERR1";
    // start must equal the bytes already held: after 10240 bytes only start 10240 fits, so
    // repeating a later chunk ends the upload.
    if (it->fileMd5 != chunk.fileMd5 || it->fileSize != chunk.fileSize || it->data.size() != chunk.start) {
        open_.erase(it);
        return "ERR1";
    }
    it->data.append(chunk.data);
    if (it->data.size() == it->fileSize
        && it->fileMd5.compare(Md5Hex(it->data), Qt::CaseInsensitive) != 0) {
        open_.erase(it);
        return "ERR1";
    }
    return "OK";
}

void ChunkAssembly::Restart(const QString& sender, const QString& fileName)
{
    open_.remove(Key(sender, fileName));
}

ChunkAssembly::Outcome ChunkAssembly::Take(const QString& sender, const QString& fileName)
{
    const auto it = open_.find(Key(sender, fileName));
    if (it == open_.end())
        return {};
    Outcome outcome;
    outcome.expectedSize = it->fileSize;
    outcome.state = it->data.size() == it->fileSize ? State::Complete : State::Incomplete;
    outcome.data = it->data;
    open_.erase(it);
    return outcome;
}

}
