// The content of a registrator that has been in use for a few days: four cards and seven
// measurements that between them take every road through the program.
#include "BcdClock.h"
#include "EcgWaveform.h"
#include "MemoryMap.h"
#include "NamePicture.h"
#include "Registrator.h"
#include <mutex>
#include <optional>

namespace RegSim {
namespace {
struct SeedCard { int number; const char* name; };
const SeedCard CARDS[] = {
    {10452, "Анна Петрова"},
    {10453, "Сергей Волков"},
    {11870, "Мария Соколова"},
    {12004, "Олег Ёлкин"},
};

struct SeedMeasurement {
    int card;           // index into CARDS
    const char* start;  // ISO date and time
    EcgShape shape;
    quint16 state;
};
// Limits of the device: MIN_TIME 350 s, MAX_TIME 400 s.
const SeedMeasurement MEASUREMENTS[] = {
    {0, "2024-03-11T07:42:10", {375, 72, 1.0, 0, 5, false, 11}, 0},    // good
    {1, "2024-03-11T19:05:33", {362, 64, 0.9, 0, 6, false, 12}, 0},    // good
    {0, "2024-03-12T08:01:02", {41, 75, 1.0, 0, 5, false, 13}, 0},     // stopped too soon
    {2, "2024-03-12T12:30:00", {368, 70, 0, 0, 3, true, 14}, 0},       // electrodes off: flat
    {1, "2024-03-13T07:55:47", {431, 61, 1.1, 0, 5, false, 15}, 0},    // too long
    {3, "2024-03-13T21:14:09", {380, 78, 2.5, 2600, 40, false, 16}, 0}, // moving: clipped both
    {2, "2024-03-14T09:20:41", {371, 68, 1.0, 0, 5, false, 17}, 2},    // sent in an earlier run
};
const int MIN_SECONDS = 350;    // MIN_TIME

// The digest of the already sent measurement's file as the program stored it then.
const char SENT_DIGEST[] = "\x5d\x41\x40\x2a\xbc\x4b\x2a\x76\xb9\x71\x9d\x91\x10\x17\xc5\x92";

struct SeedScreen { quint32 address; const char* caption; };
const SeedScreen SCREENS[] = {
    {0x10000, "СТОП"}, {0x10400, "Батарея разряжена"}, {0x10800, "Нет памяти"},
    {0x10C00, "Нет сигнала"}, {0x11000, "Наложите электроды"}, {0x11400, "Мало данных"},
    {0x11C00, "Связь"}, {0x12000, "Нет связи"}, {0x12400, "Тревога"}, {0x12800, "♥"},
    {0x12C00, "♡"}, {0x13000, "Измерение"}, {0x13400, "Будильник"}, {0x13C00, "Заряд 0"},
    {0x14000, "Заряд 1"}, {0x14400, "Заряд 2"}, {0x14800, "Заряд 3"}, {0x14C00, "Заряд 4"},
    {0x15000, "Заряд 5"}, {0x15C00, "USB"}, {0x16000, "Ошибка памяти"},
    {0x16400, "Нет карты"}, {0x16800, "Проверьте электроды"},
};
}

void Registrator::Seed()
{
    // The content takes a while to make and never changes within a process: make it once and
    // share its blocks (copied on write) with every seeded registrator.
    static std::mutex mutex;
    static std::optional<SparseMemory> made[2];
    const bool withText = NamePicture::CanDrawText();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!made[withText]) {
            Registrator fresh;
            fresh.WriteSeedContent();
            made[withText] = fresh.memory_;
        }
        memory_ = *made[withText];
    }
    selected_ = 0;
    ramLoaded_ = 0;
    // The clock of a device that has not been set for a while runs a little behind.
    SetClock(QDateTime::currentDateTime().addSecs(-97));
    SetAlarmFlags(0x01);
}

void Registrator::WriteSeedContent()
{
    Write(Map::SN, QByteArray(SeedSerial) + QByteArray(8, '\0'));
    WriteU16(Map::VERSION, 0x0203);
    WriteU16(Map::FL_VERSION, 0x0105);
    WriteU32(Map::CNT_START, 1288);
    WriteU32(Map::STORED, 0);
    WriteU32(Map::LAST_ADDR, Map::DATA0);
    WriteU8(Map::ACCUM, 87);
    WriteU8(Map::DEBUG_REG, 0);
    WriteU16(Map::LANGUAGE, 0x0419);
    WriteU32(Map::MAX_TIME, 400);
    WriteU32(Map::MIN_TIME, MIN_SECONDS);
    WriteU8(Map::CHANEL, 2);
    WriteU8(Map::SOUND, 1);
    for (const SeedScreen& screen : SCREENS)
        Write(screen.address, NamePicture::Screen(QString::fromUtf8(screen.caption)));
    for (const SeedCard& card : CARDS)
        AddCard(card.number, QString::fromUtf8(card.name));
    WriteU8(Map::CUR_USER, 1);

    for (const SeedMeasurement& m : MEASUREMENTS) {
        NewMeasurement measurement;
        measurement.cardNumber = QByteArray::number(CARDS[m.card].number);
        measurement.start = QDateTime::fromString(QString::fromLatin1(m.start), Qt::ISODate);
        measurement.samples = GenerateEcg(m.shape);
        measurement.state = m.state;
        if (m.state == 2)
            measurement.fileDigest = QByteArray(SENT_DIGEST, 16);
        AddMeasurement(measurement);
    }
}

int Registrator::MaxGoodMeasurements()
{
    return int(Map::DATA_SIZE / ((BlocksFor(MIN_SECONDS) + 1) * Map::BLOCK));
}

void Registrator::SeedGoodMeasurements(int count)
{
    Seed();
    ClearMeasurementMemory();
    const QDateTime first(QDate(2024, 3, 15), QTime(8, 0));
    quint32 recorded[2] = {0, 0};   // the header of each recording's first measurement
    for (int i = 0; i < qBound(0, count, MaxGoodMeasurements()); ++i) {
        // The first two seeded measurements are the good ones.
        const SeedMeasurement& like = MEASUREMENTS[i % 2];
        NewMeasurement measurement;
        measurement.cardNumber = QByteArray::number(CARDS[like.card].number);
        measurement.start = first.addSecs(3600 * i);
        if (recorded[i % 2] != 0) {
            AddMeasurement(measurement, recorded[i % 2]);
            continue;
        }
        EcgShape shape = like.shape;
        shape.seconds = MIN_SECONDS;
        measurement.samples = GenerateEcg(shape);
        recorded[i % 2] = AddMeasurement(measurement);
    }
}

bool Registrator::SpoilHeaderClock(int index)
{
    const QList<MeasurementInfo> list = Measurements();
    if (index < 0 || index >= list.size())
        return false;
    // Hour 25, day 32, month 13: what a header written during a clock failure holds.
    Write(list[index].address + Map::Header::START_TIME, QByteArray("\x00\x00\x25\x02\x32\x93\x24", 7));
    return true;
}
}
