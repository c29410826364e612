/*
 * Walks the chain of measurements in the registrator's flash and reads their data out. Each
 * measurement is a 512-byte header followed by its data blocks, and the header links to the next
 * one. LoadAll follows the links from DATA0, judges each header before trusting its link, and
 * appends an entry even for a damaged one, marked by its state. State and digest setters change
 * the header's buffer; WriteHeader sends it to the device. ReadData fetches the blocks one by one
 * and repacks them on the way to a stream.
 */
#include "uMeasure.h"

#include "Exception.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uUser.h"
#include "log/WorkContext.h"
#include "SystemText.h"

#include <QIODevice>
#include <QLocale>
#include <QSaveFile>
#include <cmath>

namespace {
const int kCardNumberOffset = 0;
const int kCardNumberLength = 16;
const int kStartTimeOffset = 16;
const int kBlockCountOffset = 32;
const int kNextAddressOffset = 48;
const int kStateOffset = 64;
const int kDigestOffset = 80;
const int kDigestLength = 16;
}

TMeasure::TMeasure(TDevice* device, quint32 address) : TMapVariable(device, QString(), address, Dev::BLOCK_SIZE) {}

int TMeasure::CardNumber() const { return NumberAt(kCardNumberOffset, kCardNumberLength); }

// Throws EException for bytes that form no date; Title and HeaderFault catch it, while ReadMeasure
// lets it through.
QDateTime TMeasure::StartTime() const { return DecodeClock(Data().mid(kStartTimeOffset, 7)); }

quint32 TMeasure::BlockCount() const { return U32At(kBlockCountOffset); }

quint32 TMeasure::NextAddress() const { return U32At(kNextAddressOffset); }

quint16 TMeasure::State() const
{
    return quint16(quint8(Data()[kStateOffset]) | (quint8(Data()[kStateOffset + 1]) << 8));
}

void TMeasure::SetState(quint16 state)
{
    Data()[kStateOffset] = char(state & 0xFF);
    Data()[kStateOffset + 1] = char(state >> 8);
}

QByteArray TMeasure::FileDigest() const { return Data().mid(kDigestOffset, kDigestLength); }

void TMeasure::SetFileDigest(const QByteArray& digest)
{
    // Cut or zero-padded to exactly 16 bytes, so nothing of an earlier digest stays behind a
    // shorter one.
    const QByteArray bytes = digest.left(kDigestLength).leftJustified(kDigestLength, '\0');
    std::copy(bytes.begin(), bytes.end(), Data().begin() + kDigestOffset);
}

double TMeasure::Duration() const
{
    // 128 frames per block at 1000 per second: 100 blocks are 12.8, rounded to 13. The 32-bit
    // product is exact below 2^25 blocks, far above what passes DataInMemory, which LoadAll checks
    // first.
    const quint32 frames = BlockCount() * 128u;
    return std::round(double(frames) / 1000.0);
}

bool TMeasure::DataInMemory() const { return DataEnd() <= Dev::DATA_END; }

quint64 TMeasure::DataEnd() const
{
    // The extra block is the header, and the end is exclusive: 3 blocks at 0x1000000 end at
    // 0x1000800. A damaged count can be close to 2^32, so the sum is done in 64 bits to keep it
    // from wrapping back into range.
    return quint64(Address()) + quint64(Dev::BLOCK_SIZE) * (quint64(BlockCount()) + 1);
}

QString TMeasure::Title() const
{
    QString title = QStringLiteral("измерения");
    if (!CardName.isEmpty())
        title += " " + CardName;
    try {
        return title + " от " + MeasureDateTimeText(StartTime());
    } catch (const EException&) {
        // An unreadable start time must not stop the title from naming the measurement in an error
        // report, so the header's address in hex takes its place.
        return title + QString(" [%1]").arg(Address(), 0, 16).toUpper();
    }
}

// Sends the whole 512-byte block, not just the changed fields, so the header must have been read
// before.
void TMeasure::WriteHeader()
{
    TDevice::TNamedOperation op(Device(), "Запись заголовка " + Title());
    Write();
}

void TMeasure::RepackBlock(char* block)
{
    for (int i = 0; i < Dev::BLOCK_SIZE; i += 2) {
        // The second byte holds the upper bits from bit 4 on: 0x05 0xAB becomes 0x0AB5, stored low
        // byte first as 0xB5 0x0A. The conversion is in place and not repeatable; a second pass
        // over the same block would spoil it.
        const quint16 value = quint16(quint8(block[i]) | (quint8(block[i + 1]) << 4));
        block[i] = char(value & 0xFF);
        block[i + 1] = char(value >> 8);
    }
}

void TMeasure::ReadData(QIODevice& stream, const TWorkContext* work)
{
    TDevice::TNamedOperation op(Device(), "Чтение " + Title());
    const quint32 n = BlockCount();
    quint32 address = Address() + Dev::BLOCK_SIZE;
    TMapVariable block(Device(), QString(), 0, Dev::BLOCK_SIZE);
    for (quint32 k = 0; k < n; ++k) {
        // The stop point comes between two exchanges, so a block is never cut short by it.
        if (work)
            work->StopPoint();
        block.SetAddress(address);
        block.Read();
        RepackBlock(block.Data().data());
        if (stream.write(block.Data()) != block.Data().size())
            throw EException("Не удалось записать данные измерения: " + SystemText::OfQt(stream.errorString()));
        address += Dev::BLOCK_SIZE;
    }
}

void TMeasure::SaveToFile(const QString& fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EException(QString("Не удалось записать файл %1: %2").arg(fileName, SystemText::OfFile(file)));
    // An exception from here leaves before commit, so the partly written data is discarded and an
    // existing file survives.
    ReadData(file);
    if (!file.commit())
        throw EException(QString("Не удалось записать файл %1: %2").arg(fileName, SystemText::OfFile(file)));
}

QString MeasureDateTimeText(const QDateTime& start)
{
    const QLocale locale = QLocale::system();
    // Without regional settings (the C locale) a day-first form that reads the same everywhere.
    const bool regional = locale.language() != QLocale::C;
    const QString date = regional ? locale.toString(start.date(), QLocale::ShortFormat)
                                  : start.date().toString(QStringLiteral("dd.MM.yyyy"));
    // A start at exactly midnight is shown as the date alone.
    if (start.time() == QTime(0, 0))
        return date;
    // The long time format names a time zone; the device's clock has none.
    QString timeFormat = regional ? locale.timeFormat(QLocale::LongFormat) : QStringLiteral("HH:mm:ss");
    timeFormat.remove(QLatin1Char('t'));
    return date + " " + locale.toString(start.time(), timeFormat.trimmed());
}

TMeaList::TMeaList(TDevice* device) : m_device(device) {}

TMeaList::~TMeaList() = default;

qint32 TMeaList::StoredCount() { return qint32(TMapVariable::ReadValue(m_device, Dev::STORED, 4)); }

qint32 TMeaList::MinTime()
{
    // A negative value means not read yet; after the first read the limit is served from memory
    // until Clear.
    if (m_minTime < 0)
        m_minTime = qint32(TMapVariable::ReadValue(m_device, Dev::MIN_TIME, 4));
    return m_minTime;
}

qint32 TMeaList::MaxTime()
{
    if (m_maxTime < 0)
        m_maxTime = qint32(TMapVariable::ReadValue(m_device, Dev::MAX_TIME, 4));
    return m_maxTime;
}

TMeasure* TMeaList::ReadMeasure(quint32 address)
{
    auto measure = std::make_unique<TMeasure>(m_device, address);
    measure->Read();
    // A bad start time throws here, before Append, so the list stays unchanged.
    const QString caption = "измерение " + MeasureDateTimeText(measure->StartTime());
    return Append(std::move(measure), caption);
}

TMeasure* TMeaList::Append(std::unique_ptr<TMeasure> measure, const QString& caption)
{
    if (m_device->Cards())
        measure->CardName = m_device->Cards()->FindName(measure->CardNumber());
    // The list owns the measurement. The returned pointer survives later appends, but not the
    // removal of its entry.
    m_entries.push_back({caption, std::move(measure)});
    return m_entries.back().Measure.get();
}

namespace {
// Why a header cannot be trusted, or empty when it can. A sound link leads past the header's
// own data and stays inside the measurement memory. The last header's link is never followed,
// so it is not judged: on a full device it points just past the end of the memory.
QString HeaderFault(const TMeasure& m, bool last, bool& linkSound)
{
    const quint64 next = m.NextAddress();
    linkSound = false;
    if (!m.DataInMemory())
        return QStringLiteral("число блоков выходит за пределы памяти");
    // Demanding a link at or past the end of this data makes each step go forward, so a damaged
    // chain cannot loop.
    if (!last && next < m.DataEnd())
        return QStringLiteral("ссылка на следующее измерение указывает назад");
    if (!last && next + Dev::BLOCK_SIZE > Dev::DATA_END)
        return QStringLiteral("ссылка на следующее измерение выходит за пределы памяти");
    // Set before the date is tried: a header with a bad date is still faulty, but its link can be
    // followed.
    linkSound = true;
    try {
        m.StartTime();
    } catch (const EException&) {
        return QStringLiteral("время начала не является датой");
    }
    return QString();
}
}

TMeasure* TMeaList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EException(QString("List index out of bounds (%1)").arg(index));
    return m_entries[size_t(index)].Measure.get();
}

QString TMeaList::Caption(int index) const
{
    // Called for its bounds check, which throws on a bad index before the entry is touched.
    Items(index);
    return m_entries[size_t(index)].Caption;
}

void TMeaList::Delete(int index)
{
    Items(index);
    m_entries.erase(m_entries.begin() + index);
}

void TMeaList::Clear()
{
    m_entries.clear();
    m_minTime = -1;
    m_maxTime = -1;
    m_complete = false;
    m_loadedCount = -1;
}

// Entries are added to those already held, so a fresh load needs an empty list. The results are
// reset first: if an exchange throws, the list stays marked incomplete.
void TMeaList::LoadAll()
{
    m_complete = false;
    m_loadedCount = -1;
    m_problems.clear();
    quint32 address = Dev::DATA0;
    const qint32 n = StoredCount();
    m_loadedCount = n;
    // A count above what a signed number holds is no count (erased or damaged): what the
    // memory holds is then unknown.
    bool sound = n >= 0;
    if (!sound)
        m_problems << QString("Число измерений в памяти прибора не читается (STORED = 0x%1)").arg(quint32(n), 8, 16, QLatin1Char('0'));
    for (qint32 i = 0; i < n; ++i) {
        auto measure = std::make_unique<TMeasure>(m_device, address);
        measure->Read();
        bool linkSound = false;
        const QString fault = HeaderFault(*measure, i == n - 1, linkSound);
        if (fault.isEmpty()) {
            const QString caption = "измерение " + MeasureDateTimeText(measure->StartTime());
            TMeasure* m = Append(std::move(measure), caption);
            if (m->Duration() < MinTime() || m->Duration() > MaxTime())
                m->SetState(msBadDuration);
        } else {
            // Kept, so that it is shown as bad; never written back, never read out.
            sound = false;
            m_problems << QString("Поврежден заголовок измерения %1 из %2 (адрес 0x%3): %4")
                              .arg(i + 1).arg(n).arg(address, 0, 16).arg(fault);
            // This state makes IsOpen false, so DropFinished will remove the entry.
            measure->SetState(msFirstBad);
            Append(std::move(measure), "измерение");
            // Without a sound link the next header cannot be found; the entries collected so far
            // stay.
            if (!linkSound)
                break;
        }
        // Taken from the list because both branches have moved the local pointer away.
        address = m_entries.back().Measure->NextAddress();
    }
    m_complete = sound;
}

// New and loaded measurements are open; sent ones and all states from msFirstBad up are finished.
bool TMeasure::IsOpen() const { return State() != msSent && State() < msFirstBad; }

bool TMeaList::HasOpen() const
{
    for (const TEntry& entry : m_entries)
        if (entry.Measure->IsOpen())
            return true;
    return false;
}

void TMeaList::DropFinished()
{
    // Going backwards keeps the indexes still to be visited valid after an erase. Only the list
    // shrinks; the device's memory is not touched.
    for (int i = Count() - 1; i >= 0; --i)
        if (!m_entries[size_t(i)].Measure->IsOpen())
            m_entries.erase(m_entries.begin() + i);
}
