// Cards and measurements as records of the registrator's memory.
#include "BcdClock.h"
#include "MemoryMap.h"
#include "NamePicture.h"
#include "Registrator.h"
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

namespace RegSim {
namespace {
// A field filled to its last byte has no zero and is returned whole.
QByteArray UpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}
// A text field of the given size: the text cut to fit and zero bytes after it.
QByteArray Field(const QByteArray& text, int size)
{
    QByteArray field = text.left(size);
    field.append(size - field.size(), '\0');
    return field;
}
}

int Registrator::CardCount() const
{
    return ReadU8(Map::ALL_USER);
}

CardInfo Registrator::Card(int index) const
{
    CardInfo card;
    // Slot 2, for example, lies at 0x800000 + 2 * 0x800 = 0x801000. The index is not compared with
    // CardCount.
    card.address = Map::USER0 + quint32(index) * Map::CARD_SIZE;
    card.record = Read(card.address, Map::CARD_SIZE);
    card.number = UpToZero(card.record.mid(Map::Card::NUMBER, Map::Card::NUMBER_SIZE));
    QStringDecoder decode("windows-1251");
    card.name = decode(UpToZero(card.record.mid(Map::Card::NAME, Map::Card::NAME_SIZE)));
    return card;
}

int Registrator::AddCard(int number, const QString& name)
{
    const int index = CardCount();
    // ALL_USER is a single byte, so 255 is the highest count it can hold; a further card is
    // refused with -1.
    if (index >= 255)
        return -1;
    QStringEncoder encode("windows-1251");
    // The parts are appended in the order of the Card offsets: the two pictures take 1024 + 512 =
    // 1536 bytes, so the number lands at 1536 and the name at 1552. A picture of another size
    // would shift both fields.
    QByteArray record = NamePicture::CardPictures(name);
    record += Field(QByteArray::number(number), Map::Card::NUMBER_SIZE);
    record += Field(encode(name), Map::Card::NAME_SIZE);
    record.append(Map::CARD_SIZE - record.size(), '\0');
    Write(Map::USER0 + quint32(index) * Map::CARD_SIZE, record);
    WriteU8(Map::ALL_USER, quint8(index + 1));
    return index;
}

MeasurementInfo Registrator::Measurement(quint32 headerAddress) const
{
    const QByteArray h = Read(headerAddress, Map::BLOCK);
    const auto u32 = [&](int offset) { return qFromLittleEndian<quint32>(h.constData() + offset); };
    MeasurementInfo m;
    m.address = headerAddress;
    m.cardNumber = UpToZero(h.mid(Map::Header::CARD_NUMBER, Map::Header::CARD_NUMBER_SIZE));
    // Kept as raw clock bytes, so a header whose bytes form no date can still be listed.
    m.startTime = h.mid(Map::Header::START_TIME, 7);
    m.blockCount = u32(Map::Header::BLOCK_COUNT);
    m.nextAddress = u32(Map::Header::NEXT_ADDRESS);
    m.state = qFromLittleEndian<quint16>(h.constData() + Map::Header::STATE);
    m.fileDigest = h.mid(Map::Header::FILE_DIGEST, Map::Header::FILE_DIGEST_SIZE);
    return m;
}

QList<MeasurementInfo> Registrator::Measurements() const
{
    // A damaged chain (a next address out of the flash, a count beyond what fits) ends the list.
    const quint32 stored = qMin<quint32>(ReadU32(Map::STORED), Map::DATA_SIZE / Map::BLOCK);
    QList<MeasurementInfo> list;
    quint32 address = Map::DATA0;
    // InRegion also accepts registers and card slots, so the comparison with DATA0 is what
    // confines the chain to the flash. The cap of 0x4000000 / 0x200 = 131072 headers also ends a
    // chain that points back to itself.
    for (quint32 i = 0; i < stored && InRegion(address, Map::BLOCK) && address >= Map::DATA0; ++i) {
        list.append(Measurement(address));
        address = list.last().nextAddress;
    }
    return list;
}

// Walks the whole chain and takes the next address of its last header, which is where the
// following header belongs.
quint32 Registrator::ChainEnd() const
{
    const QList<MeasurementInfo> list = Measurements();
    return list.isEmpty() ? Map::DATA0 : list.last().nextAddress;
}

quint32 Registrator::BlocksFor(int seconds)
{
    // A frame is one 2-byte sample from each of two channels, so 128 frames fill 512 bytes. 350 s
    // give 2734.375, rounded to 2734 blocks.
    return quint32(qRound(seconds * 1000.0 / 128.0));
}

QByteArray Registrator::PackSamples(const QVector<quint16>& samples)
{
    // The converter hands over the low nibble and the high byte of each 12-bit sample; the
    // firmware stores them as they come, so a sample reads back as b0 | b1 << 4.
    QByteArray bytes(samples.size() * 2, '\0');
    for (int i = 0; i < samples.size(); ++i) {
        // 0xABC becomes the bytes 0x0C and 0xAB, and UnpackSamples joins them again as 0x0C |
        // 0xAB0. The mask drops higher bits, so the upper part fits one byte.
        const quint16 v = samples[i] & 0x0FFF;
        bytes[2 * i] = char(v & 0x0F);
        bytes[2 * i + 1] = char(v >> 4);
    }
    return bytes;
}

QVector<quint16> Registrator::UnpackSamples(const QByteArray& blocks)
{
    QVector<quint16> samples(blocks.size() / 2);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = quint16(quint8(blocks[2 * i]) | (quint16(quint8(blocks[2 * i + 1])) << 4));
    return samples;
}

QVector<quint16> Registrator::Samples(const MeasurementInfo& measurement) const
{
    // The data begin one block after the header. Whole blocks are read, so zeros that padded the
    // last block come back as samples.
    return UnpackSamples(Read(measurement.address + Map::BLOCK, int(measurement.blockCount) * Map::BLOCK));
}

quint32 Registrator::AddMeasurement(const NewMeasurement& measurement)
{
    QByteArray data = PackSamples(measurement.samples);
    // Rounded up to whole blocks: 300 samples are 600 bytes, so 2 blocks with 424 zero bytes at
    // the end.
    const quint32 blocks = quint32((data.size() + Map::BLOCK - 1) / Map::BLOCK);
    data.append(int(blocks) * Map::BLOCK - data.size(), '\0');
    const quint32 address = AppendHeader(measurement, blocks);
    Write(address + Map::BLOCK, data);
    return address;
}

quint32 Registrator::AddMeasurement(const NewMeasurement& measurement, quint32 sameDataAs)
{
    const MeasurementInfo source = Measurement(sameDataAs);
    // The samples in the argument are ignored. The block count comes from the source, so the next
    // address leaves room for the shared blocks just as for blocks of its own.
    const quint32 address = AppendHeader(measurement, source.blockCount);
    memory_.Share(sameDataAs + Map::BLOCK, address + Map::BLOCK, source.blockCount * Map::BLOCK);
    return address;
}

// Writes the header of a measurement of that many data blocks where the chain ends and counts
// it; the data blocks follow the header.
quint32 Registrator::AppendHeader(const NewMeasurement& measurement, quint32 blocks)
{
    // Must be found before STORED is raised below, since the chain walk would otherwise take in
    // the header being added.
    const quint32 address = ChainEnd();
    // One block for the header plus its data: 2 data blocks at 0x1000000 put the next header at
    // 0x1000600.
    const quint32 next = address + Map::BLOCK * (blocks + 1);

    QByteArray header(Map::BLOCK, '\0');
    // The number is cut to 15 bytes, so the field always ends in a zero byte.
    header.replace(Map::Header::CARD_NUMBER, Map::Header::CARD_NUMBER_SIZE,
                   Field(measurement.cardNumber, Map::Header::CARD_NUMBER_SIZE - 1)
                       + QByteArray(1, '\0'));
    header.replace(Map::Header::START_TIME, 7, BcdClock::Encode(measurement.start));
    // The type of each value sets how many bytes are written: four for the count and the next
    // address, two for the state. Measurement reads the same widths back.
    qToLittleEndian(blocks, header.data() + Map::Header::BLOCK_COUNT);
    qToLittleEndian(next, header.data() + Map::Header::NEXT_ADDRESS);
    qToLittleEndian(measurement.state, header.data() + Map::Header::STATE);
    if (!measurement.fileDigest.isEmpty())
        header.replace(Map::Header::FILE_DIGEST, Map::Header::FILE_DIGEST_SIZE,
                       Field(measurement.fileDigest, Map::Header::FILE_DIGEST_SIZE));

    Write(address, header);
    // Measurements follows only as many headers as STORED says, so without this step the new
    // header would stay out of the list and the next one would overwrite it.
    WriteU32(Map::STORED, ReadU32(Map::STORED) + 1);
    WriteU32(Map::LAST_ADDR, next);
    return address;
}
}
