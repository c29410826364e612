// bsl PORT UPDATEFILE: writes a firmware in TI-TXT form into the registrator through its
// bootloader, verifies it by reading it back and starts it. Every output line ends in CR LF;
// failures are "ERROR: ..." lines; the exit code is 0 only when everything was written and
// verified. The protocol is described in README.md beside this file.
#include "BslProtocol.h"
#include "LoaderPort.h"
#include "firmware/FirmwareLayout.h"
#include "firmware/TiTxt.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

namespace {
// The code tells how far the run got: 1 to 4 are returned before the erase command is sent, so the
// flash is as it was; 5 comes from the erase or a later step.
enum Exit { Ok = 0, BadUsage = 1, BadInput = 2, PortFailed = 3, NoSync = 4, LoaderFailed = 5 };

constexpr int SyncAttempts = 3;
constexpr int SyncWaitMs = 500;
constexpr int AnswerWaitMs = 1000;
constexpr int EraseWaitMs = 3000;

void Say(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputs("\r\n", stdout);
    // Flushed line by line, so that a program reading the output through a pipe sees the progress
    // as it happens.
    std::fflush(stdout);
}

int Fail(Exit code, const QString& message)
{
    Say(QStringLiteral("ERROR: ") + message);
    return code;
}

// Callers come here only after comparing the reply with Ack, so Ack has no case of its own. An
// unlisted byte is shown in hex: 0x7f gives "unexpected answer 7f".
QString ReplyText(const QByteArray& reply)
{
    if (reply.isEmpty())
        return QStringLiteral("no answer from the loader");
    switch (quint8(reply[0])) {
    case Bsl::Reply::BadChecksum: return QStringLiteral("checksum error");
    case Bsl::Reply::BadAddress: return QStringLiteral("address outside the flash");
    case Bsl::Reply::NotErased: return QStringLiteral("flash not erased");
    case Bsl::Reply::Unknown: return QStringLiteral("command refused");
    default: return QStringLiteral("unexpected answer %1").arg(quint8(reply[0]), 2, 16, QLatin1Char('0'));
    }
}

// Sends a frame and takes the first answer byte; a checksum error is sent again once.
QByteArray Exchange(Bsl::LoaderPort& port, const QByteArray& frame, int waitMs, quint32 address)
{
    QByteArray reply;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Bytes left over from an earlier exchange would otherwise be taken as the answer to this
        // frame.
        port.DiscardInput();
        if (!port.Write(frame))
            return {};
        reply = port.Read(1, waitMs);
        // Only BadChecksum leads to a repeat. Silence or another refusal goes back to the caller
        // at once, and so does a second BadChecksum, which then ends the run.
        if (reply != QByteArray(1, char(Bsl::Reply::BadChecksum)))
            break;
        if (attempt == 0)
            Say(QStringLiteral("WARNING: Checksum error at %1, block sent again").arg(Bsl::HexAddress(address)));
    }
    return reply;
}

struct Block {
    quint32 address;
    QByteArray bytes;
};
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2)
        return Fail(BadUsage, QStringLiteral("Usage: bsl PORT UPDATEFILE"));
    const QString& portPath = args[0];
    const QString& updatePath = args[1];

    QFile file(updatePath);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(BadInput, QStringLiteral("Cannot read %1: %2").arg(updatePath, file.errorString()));
    QList<Bsl::Segment> segments;
    QString why;
    if (!Bsl::ParseTiTxt(file.readAll(), &segments, &why))
        return Fail(BadInput, QStringLiteral("Bad update file, %1").arg(why));
    // The whole file is checked here, while the device still holds its firmware: a fault found
    // after the erase would leave it with none.
    if (!Bsl::CheckLayout(segments, &why))
        return Fail(BadInput, QStringLiteral("Bad update file, %1").arg(why));
    // Each segment is cut separately, so a block never spans the gap between two. A segment of 600
    // bytes at 0x8000 gives 256 bytes at 0x8000, 256 at 0x8100 and 88 at 0x8200.
    QList<Block> blocks;
    for (const Bsl::Segment& segment : segments)
        for (int at = 0; at < segment.bytes.size(); at += Bsl::MaxData)
            blocks.append(Block{segment.address + quint32(at), segment.bytes.mid(at, Bsl::MaxData)});
    const bool versioned = Bsl::VersionWordOf(segments).has_value();
    // Segments without bytes give no blocks; going on would erase the flash and write nothing.
    if (blocks.isEmpty())
        return Fail(BadInput, QStringLiteral("Bad update file, no firmware bytes"));

    Bsl::LoaderPort port;
    if (!port.Open(portPath, &why))
        return Fail(PortFailed, QStringLiteral("Cannot open %1: %2").arg(portPath, why));

    Say(QStringLiteral("Synchronizing..."));
    bool synchronized = false;
    // A loader that stays silent is given up after three waits of 500 ms. The discard before each
    // attempt drops a late answer to the one before; a failed write skips the wait but uses up its
    // attempt.
    for (int attempt = 0; attempt < SyncAttempts && !synchronized; ++attempt) {
        port.DiscardInput();
        synchronized = port.Write(QByteArray(1, char(Bsl::Sync)))
                       && port.Read(1, SyncWaitMs) == QByteArray(1, char(Bsl::Reply::Ack));
    }
    if (!synchronized)
        return Fail(NoSync, QStringLiteral("Synchronization failed"));
    // A missing version word is only warned about, and the update goes on.
    if (!versioned)
        Say(QStringLiteral("WARNING: The firmware carries no version word at %1").arg(Bsl::HexAddress(Bsl::VersionWord)));

    Say(QStringLiteral("Erasing..."));
    const QByteArray ack(1, char(Bsl::Reply::Ack));
    // Erase carries no address or data, so both fields are zero, and it gets 3 s for its answer
    // where the other commands get 1 s. From here on a failure can leave the device without a
    // complete firmware.
    QByteArray reply = Exchange(port, Bsl::Frame(Bsl::Command::Erase, 0, {}, 0), EraseWaitMs, 0);
    if (reply != ack)
        return Fail(LoaderFailed, QStringLiteral("Erase failed: %1").arg(ReplyText(reply)));

    Say(QStringLiteral("Programming..."));
    for (int i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        reply = Exchange(port, Bsl::Frame(Bsl::Command::Write, block.address, block.bytes, quint16(block.bytes.size())),
                         AnswerWaitMs, block.address);
        if (reply != ack)
            return Fail(LoaderFailed, QStringLiteral("Write failed at %1: %2").arg(Bsl::HexAddress(block.address), ReplyText(reply)));
        Say(QStringLiteral("Block %1 of %2: %3, %4 bytes").arg(i + 1).arg(blocks.size()).arg(Bsl::HexAddress(block.address)).arg(block.bytes.size()));
    }

    Say(QStringLiteral("Verifying..."));
    // Verification starts only after the last block is written, and reads back the same blocks in
    // the same order.
    for (const Block& block : blocks) {
        const quint16 size = quint16(block.bytes.size());
        reply = Exchange(port, Bsl::Frame(Bsl::Command::Read, block.address, {}, size), AnswerWaitMs, block.address);
        if (reply != ack)
            return Fail(LoaderFailed, QStringLiteral("Read failed at %1: %2").arg(Bsl::HexAddress(block.address), ReplyText(reply)));
        // Exchange took only the Ack; the data and one checksum byte are still to come, 257 bytes
        // for a full block.
        const QByteArray back = port.Read(size + 1, AnswerWaitMs);
        // The size is tested first because back() must not be called on an empty array. The
        // checksum covers the data alone, not the Ack.
        if (back.size() != size + 1 || quint8(back.back()) != Bsl::Checksum(back.constData(), size))
            return Fail(LoaderFailed, QStringLiteral("Read failed at %1: broken answer").arg(Bsl::HexAddress(block.address)));
        if (back.left(size) != block.bytes)
            return Fail(LoaderFailed, QStringLiteral("Verify failed at %1").arg(Bsl::HexAddress(block.address)));
    }

    // Run is sent only once every block has compared equal, so a firmware that failed verification
    // is not started from here.
    reply = Exchange(port, Bsl::Frame(Bsl::Command::Run, 0, {}, 0), AnswerWaitMs, 0);
    if (reply != ack)
        return Fail(LoaderFailed, QStringLiteral("Start failed: %1").arg(ReplyText(reply)));
    Say(QStringLiteral("Done: %1 blocks written and verified").arg(blocks.size()));
    return Ok;
}
