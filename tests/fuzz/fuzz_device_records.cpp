// libFuzzer target: the input is a registrator's memory, held by the emulator's core behind a
// port without a line; the device link reads the cards and follows the measurement headers from
// DATA0 as the wizard does. It must not crash or hang, must not ask the device for memory it does
// not have, and a damaged header must never look like a measurement that may be read out or
// allow the memory to be cleared.
//
// The input: STORED, MIN_TIME and MAX_TIME (4 bytes each, little-endian), ALL_USER (1 byte, up to
// 16: the slots past the input's own records read as erased flash, and more of them would only
// take time), the length of the card slots' part (2 bytes), that part from USER0 on, and the rest
// from DATA0 on.
#include "FuzzCheck.h"
#include "BridgePorts.h"
#include "Clock.h"
#include "Exception.h"
#include "MemoryMap.h"
#include "Registrator.h"
#include "SerialPort.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uMeasure.h"
#include "uUser.h"

#include <QtEndian>
#include <cstdint>

namespace {
const QString kPortName = QStringLiteral("registrator-in-memory");

// The registrator's answers to the frames written to it, as a port would deliver them.
class TRegistratorPort : public TSerialPort {
public:
    explicit TRegistratorPort(RegSim::Registrator& registrator) : m_registrator(registrator) {}

    TPortOpenResult Open(const QString&) override
    {
        m_open = true;
        return TPortOpenResult::Opened;
    }
    bool IsOpen() const override { return m_open; }
    QString Name() const override { return kPortName; }
    int Descriptor() const override { return -1; }
    bool SetLine115200_8N1() override { return true; }
    bool Purge() override
    {
        m_frame.clear();
        m_answer.clear();
        return true;
    }
    qint64 Write(const QByteArray& data) override
    {
        if (!m_open)
            return -1;
        m_frame += data;
        while (!m_frame.isEmpty()) {
            const int length = RegSim::Registrator::FrameLength(quint8(m_frame[0]));
            if (length == 0) {
                m_answer += char(RegSim::Status::Unknown);
                m_frame.remove(0, 1);
                continue;
            }
            if (m_frame.size() < length)
                break;
            m_answer += m_registrator.Execute(m_frame.left(length));
            m_frame.remove(0, length);
        }
        return data.size();
    }
    qint64 Read(char* buffer, qint64 n, bool) override
    {
        if (!m_open)
            return -1;
        const qint64 got = qMin<qint64>(n, m_answer.size());
        std::copy(m_answer.constData(), m_answer.constData() + got, buffer);
        m_answer.remove(0, got);
        return got;
    }
    void Close() override { m_open = false; }
    TPortError LastError() const override { return {}; }

private:
    RegSim::Registrator& m_registrator;
    bool m_open = false;
    QByteArray m_frame;
    QByteArray m_answer;
};

struct TWorld {
    RegSim::Registrator registrator;
    TDevice device{kPortName, std::make_unique<TRegistratorPort>(registrator)};
};
TWorld* world = nullptr;

quint32 U32(const uint8_t* bytes) { return qFromLittleEndian<quint32>(bytes); }

void LoadMemory(RegSim::Registrator& registrator, const uint8_t* data, size_t size)
{
    const size_t kHead = 15;
    registrator.Clear();
    if (size < kHead)
        return;
    registrator.WriteU32(RegSim::Map::STORED, U32(data));
    registrator.WriteU32(RegSim::Map::MIN_TIME, U32(data + 4));
    registrator.WriteU32(RegSim::Map::MAX_TIME, U32(data + 8));
    registrator.WriteU8(RegSim::Map::ALL_USER, data[12] % 17);
    const size_t cards = qMin<size_t>(qFromLittleEndian<quint16>(data + 13), size - kHead);
    const char* rest = reinterpret_cast<const char*>(data + kHead);
    registrator.Write(RegSim::Map::USER0, QByteArray(rest, qsizetype(cards)));
    registrator.Write(RegSim::Map::DATA0, QByteArray(rest + cards, qsizetype(size - kHead - cards)));
}

void CheckMeasurements(const TMeaList& list)
{
    // A STORED that is no count is one problem with no header behind it.
    const int headerProblems = int(list.Problems().size()) - (list.LoadedCount() < 0 ? 1 : 0);
    int closed = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const TMeasure& m = *list.Items(i);
        m.CardNumber();
        m.FileDigest();
        // Rated bad before, or damaged now: never read out, so not checked further.
        if (m.State() >= msFirstBad) {
            ++closed;
            continue;
        }
        // A header taken as sound: its data lie in the measurement memory and its start is a date.
        if (!m.DataInMemory() || m.Address() < Dev::DATA0)
            FuzzFail("a measurement whose data lie outside the measurement memory was taken");
        if (!m.StartTime().isValid() || list.Caption(i).isEmpty())
            FuzzFail("a measurement without a start was taken");
    }
    if (closed < headerProblems)
        FuzzFail("a damaged header looks like a measurement to read out");
    if (list.Complete() != list.Problems().isEmpty())
        FuzzFail("the list is complete behind a damaged header, or incomplete without one");
    if (!list.Problems().isEmpty() && list.MayClearMemory())
        FuzzFail("the memory may be cleared behind a damaged header");
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzApplication(argc, argv);
    Clock::SetScale(0.001);
    BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList{kPortName}),
                         std::make_unique<TNamedBridgeCheck>(QStringList{kPortName}));
    world = new TWorld;
    world->device.RaiseErrors = true;
    world->device.Open();
    if (!world->device.Connected())
        FuzzFail("the registrator in memory was not found");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadMemory(world->registrator, data, size);
    TDevice& device = world->device;
    try {
        TUserList& cards = device.ResetCards();
        device.LoadCards();
        for (int i = 0; i < cards.Held(); ++i) {
            cards.Items(i)->Number();
            cards.Items(i)->Name();
        }
        device.ReloadMeasurements();
    } catch (const EException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FuzzFail("the device link asked for memory the registrator does not have");
    }
    CheckMeasurements(*device.Measurements());
    return 0;
}
