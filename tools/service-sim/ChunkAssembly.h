#pragma once
// Puts uploaded files together from their chunks, checking every chunk's MD5 and, at the end,
// the whole file's MD5 against what the client announced. Used by one thread only.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace ServSim {

struct Chunk {
    QString fileName;
    QString md5;
    QString fileMd5;
    int fileSize = 0;
    int start = 0;
    int size = 0;
    QByteArray data;
    bool decoded = false;  // the Base64 text was valid
};

class ChunkAssembly {
public:
    // "OK" when the chunk is stored; "ERR2" when it arrived damaged (send it again); "ERR1" when
    // the file must be sent again from its first byte (a chunk out of place, or the whole file
    // does not match its MD5).
    QString Accept(const QString& sender, const Chunk& chunk);
    // Forgets what arrived of the file, as after "ERR1".
    void Restart(const QString& sender, const QString& fileName);

    enum class State { Unknown, Incomplete, Complete };
    struct Outcome {
        State state = State::Unknown;
        QByteArray data;
        int expectedSize = 0;
    };
    // Ends the upload of the file and hands over what arrived.
    Outcome Take(const QString& sender, const QString& fileName);

private:
    struct Assembly {
        QString fileMd5;
        int fileSize = 0;
        QByteArray data;
    };
    QHash<QString, Assembly> open_;
};

// Upper-case hexadecimal MD5, the form the contract uses.
QString Md5Hex(const QByteArray& data);

}
