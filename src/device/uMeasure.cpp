#include "uMeasure.h"

#include "Exception.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uUser.h"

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
    const QByteArray bytes = digest.left(kDigestLength).leftJustified(kDigestLength, '\0');
    std::copy(bytes.begin(), bytes.end(), Data().begin() + kDigestOffset);
}

double TMeasure::Duration() const
{
    const quint32 frames = BlockCount() * 128u;
    return std::round(double(frames) / 1000.0);
}

void TMeasure::WriteHeader()
{
    TDevice::TOperation op(Device());
    Write();
}

void TMeasure::RepackBlock(char* block)
{
    for (int i = 0; i < Dev::BLOCK_SIZE; i += 2) {
        const quint16 value = quint16(quint8(block[i]) | (quint8(block[i + 1]) << 4));
        block[i] = char(value & 0xFF);
        block[i + 1] = char(value >> 8);
    }
}

void TMeasure::ReadData(QIODevice& stream)
{
    TDevice::TOperation op(Device());
    const quint32 n = BlockCount();
    quint32 address = Address() + Dev::BLOCK_SIZE;
    TMapVariable block(Device(), QString(), 0, Dev::BLOCK_SIZE);
    for (quint32 k = 0; k < n; ++k) {
        block.SetAddress(address);
        block.Read();
        RepackBlock(block.Data().data());
        if (stream.write(block.Data()) != block.Data().size())
            throw EException("Не удалось записать данные измерения: " + stream.errorString());
        address += Dev::BLOCK_SIZE;
    }
}

void TMeasure::SaveToFile(const QString& fileName)
{
    TDevice::TOperation op(Device());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EException(QString("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
    ReadData(file);
    if (!file.commit())
        throw EException(QString("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
}

QString MeasureDateTimeText(const QDateTime& start)
{
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(start.date(), QLocale::ShortFormat);
    if (start.time() == QTime(0, 0))
        return date;
    return date + " " + locale.toString(start.time(), QLocale::LongFormat).trimmed();
}

TMeaList::TMeaList(TDevice* device) : m_device(device) {}

TMeaList::~TMeaList() = default;

qint32 TMeaList::StoredCount() { return qint32(TMapVariable::ReadValue(m_device, Dev::STORED, 4)); }

qint32 TMeaList::MinTime()
{
    if (m_minTime < 0) {
        TDevice::TOperation op(m_device);
        m_minTime = qint32(TMapVariable::ReadValue(m_device, Dev::MIN_TIME, 4));
    }
    return m_minTime;
}

qint32 TMeaList::MaxTime()
{
    if (m_maxTime < 0) {
        TDevice::TOperation op(m_device);
        m_maxTime = qint32(TMapVariable::ReadValue(m_device, Dev::MAX_TIME, 4));
    }
    return m_maxTime;
}

TMeasure* TMeaList::ReadMeasure(quint32 address)
{
    TDevice::TOperation op(m_device);
    auto measure = std::make_unique<TMeasure>(m_device, address);
    measure->Read();
    if (m_device->Cards())
        measure->CardName = m_device->Cards()->FindName(measure->CardNumber());
    const QString caption = "измерение " + MeasureDateTimeText(measure->StartTime());
    m_entries.push_back({caption, std::move(measure)});
    return m_entries.back().Measure.get();
}

TMeasure* TMeaList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EException(QString("List index out of bounds (%1)").arg(index));
    return m_entries[size_t(index)].Measure.get();
}

QString TMeaList::Caption(int index) const
{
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
}

void TMeaList::LoadAll()
{
    TDevice::TOperation op(m_device);
    m_complete = false;
    quint32 address = Dev::DATA0;
    const qint32 n = StoredCount();
    for (qint32 i = 0; i < n; ++i) {
        TMeasure* m = ReadMeasure(address);
        if (m->Duration() < MinTime() || m->Duration() > MaxTime())
            m->SetState(msBadDuration);
        address = m->NextAddress();
    }
    m_complete = true;
}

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
    for (int i = Count() - 1; i >= 0; --i)
        if (!m_entries[size_t(i)].Measure->IsOpen())
            m_entries.erase(m_entries.begin() + i);
}
