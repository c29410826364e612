// Cards and measurements read from and written to the registrator emulator.
#include "SimPort.h"
#include "TestSupport.h"

#include "Exception.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uMeasure.h"
#include "uUser.h"

#include <QBuffer>
#include <QtTest>

namespace {
// Gives an open device that raises its errors. The port must be declared before the result and so
// outlive it, because the device's destructor still closes the link.
std::unique_ptr<TDevice> OpenDevice(const TSimPort& port)
{
    auto device = std::make_unique<TDevice>(port.Path);
    // Set before Open, so that a failed opening throws here and the test does not go on with a
    // closed device.
    device->RaiseErrors = true;
    device->Open();
    return device;
}

// The states in list order, copied out so that a test can compare them as a whole, also after the
// list has changed.
QList<int> States(TMeaList& list)
{
    QList<int> states;
    for (int i = 0; i < list.Count(); ++i)
        states << list.Items(i)->State();
    return states;
}
}

class TestDeviceRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void loadCardsAndMeasurements()
    {
        TSimPort port;
        auto device = OpenDevice(port);
        int cardEvents = 0;
        int listEvents = 0;
        device->OnCardsLoaded = [&](TDevice*) { ++listEvents; };
        // The card list exists before anything is loaded, so its handler can be set first. Set
        // after LoadCards, it would miss the calls counted here.
        device->Cards()->OnCardLoaded = [&](TUserList*) { ++cardEvents; };
        device->LoadCards();
        TUserList& cards = *device->Cards();
        QCOMPARE(cards.Held(), port.Sim->Device().CardCount());
        // Two levels of events: the card list tells each card as it comes, the device tells once
        // that the loading is done.
        QCOMPARE(cardEvents, cards.Held());
        QCOMPARE(listEvents, 1);
        for (int i = 0; i < cards.Held(); ++i) {
            const RegSim::CardInfo info = port.Sim->Device().Card(i);
            QCOMPARE(cards.Items(i)->Number(), info.number.toInt());
            QCOMPARE(cards.Items(i)->Name(), info.name);
            QCOMPARE(cards.Items(i)->VarName(), info.name);
            QCOMPARE(cards.Items(i)->Data(), info.record);
        }
        QCOMPARE(cards.FindName(10453), QString("Сергей Волков"));
        // An unknown number gives -1, which has to be checked before the result is used as an
        // index.
        QCOMPARE(cards.IndexOfNumber(99999), -1);

        int measureEvents = 0;
        device->OnMeasureLoaded = [&](TDevice*) { ++measureEvents; };
        device->ReloadMeasurements();
        TMeaList& list = *device->Measurements();
        const QList<RegSim::MeasurementInfo> stored = port.Sim->Device().Measurements();
        QCOMPARE(list.Count(), stored.size());
        QCOMPARE(measureEvents, list.Count());
        for (int i = 0; i < list.Count(); ++i) {
            const TMeasure* m = list.Items(i);
            QCOMPARE(m->Address(), stored[i].address);
            QCOMPARE(m->BlockCount(), stored[i].blockCount);
            // The name is looked up by card number among the cards loaded above. Without that
            // LoadCards there would be no names to find, as durationLimits shows with an empty
            // name.
            QCOMPARE(m->CardName, cards.FindName(m->CardNumber()));
            QVERIFY(!m->CardName.isEmpty());
            QCOMPARE(list.Caption(i), "измерение " + MeasureDateTimeText(m->StartTime()));
            // Durations outside 350..400 s are rated bad in memory only.
            const bool inRange = m->Duration() >= 350 && m->Duration() <= 400;
            // The state is bad duration exactly when the duration is out of range. Both limits
            // belong to the range, so 350 and 400 themselves are good.
            QCOMPARE(m->State() == msBadDuration, !inRange);
            if (inRange)
                QCOMPARE(m->State(), stored[i].state);
            QCOMPARE(port.Sim->Device().Measurement(m->Address()).state, stored[i].state);
        }

        // Sent and bad ones leave; the others keep their order.
        QList<int> kept;
        // States from msFirstBad up are the bad ones, so one comparison covers them all. The
        // expected list is built before DropFinished, which removes the items it is built from.
        for (int s : States(list))
            if (s < msFirstBad && s != msSent)
                kept << s;
        list.DropFinished();
        QCOMPARE(States(list), kept);
        // Keeps the comparison above from passing on two empty or nearly empty lists, which would
        // prove nothing about the order.
        QVERIFY(list.Count() >= 2);
    }

    void readDataAndWriteHeader()
    {
        TSimPort port;
        auto device = OpenDevice(port);
        device->ReloadMeasurements();
        TMeasure* m = device->Measurements()->Items(0);
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        port.Sim->ClearExchanges();
        m->ReadData(stream);
        // Each block takes two exchanges, one to set the address and one to read, so the count
        // grows by 2 for every 512 bytes.
        QCOMPARE(port.Sim->Exchanges().size(), int(2 * m->BlockCount())); // one read command per block
        const QVector<quint16> samples = port.Sim->Device().Samples(port.Sim->Device().Measurement(m->Address()));
        QCOMPARE(stream.data().size(), int(m->BlockCount() * 512));
        QCOMPARE(samples.size(), int(m->BlockCount() * 256));
        // Read as unsigned bytes: with a signed char, 0x90 would be negative and the OR below
        // would set all the upper bits of the value.
        const auto* values = reinterpret_cast<const uchar*>(stream.data().constData());
        for (int i = 0; i < samples.size(); ++i) {
            // A sample is two bytes, low byte first: 90 01 gives 0x90 | 0x01 << 8 = 0x190, or 400.
            // Hence 256 samples in a block of 512 bytes.
            const quint16 value = quint16(values[2 * i] | (values[2 * i + 1] << 8));
            if (value != samples[i])
                QFAIL(qPrintable(QString("sample %1: %2 != %3").arg(i).arg(value).arg(samples[i])));
        }

        const QByteArray digest = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
        m->SetState(msLoaded);
        m->SetFileDigest(digest);
        // One WriteHeader carries both changes to the device. The emulator's own record is read
        // back below, not the object that was just set.
        m->WriteHeader();
        const RegSim::MeasurementInfo info = port.Sim->Device().Measurement(m->Address());
        QCOMPARE(info.state, quint16(msLoaded));
        QCOMPARE(info.fileDigest, digest);
    }

    void durationLimits()
    {
        TSimPort port({}, false);
        RegSim::Registrator& reg = port.Sim->Device();
        // The limits are written before the device is opened, since loading takes them from the
        // device's memory; MinTime and MaxTime below return these same numbers.
        reg.WriteU32(Dev::MIN_TIME, 350);
        reg.WriteU32(Dev::MAX_TIME, 400);
        // The durations follow from 2000 samples a second, rounded to the nearest second. 2730 ×
        // 256 = 698880 samples are 349.44 s, so 349 and too short; 3129 × 256 = 801024 are 400.51
        // s, so 401 and too long. The pairs sit on both sides of each limit.
        for (int blocks : {2734, 2733, 2730, 3126, 3129, 0}) {
            RegSim::NewMeasurement m;
            m.cardNumber = "7";
            m.start = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
            m.samples = QVector<quint16>(blocks * 256, 100);
            reg.AddMeasurement(m);
        }
        auto device = OpenDevice(port);
        device->ReloadMeasurements();
        // 350, 350 (349.8), 349, 400 (400.1), 401 (400.5 rounds up), 0.
        QCOMPARE(States(*device->Measurements()), QList<int>({0, 0, 11, 0, 11, 11}));
        QCOMPARE(device->Measurements()->MinTime(), 350);
        QCOMPARE(device->Measurements()->MaxTime(), 400);
        QCOMPARE(device->Measurements()->Items(0)->CardName, QString()); // no card 7

        QBuffer empty;
        empty.open(QIODevice::WriteOnly);
        port.Sim->ClearExchanges();
        // The last measurement has no blocks, so reading it writes nothing to the stream and sends
        // no command, not even an address.
        device->Measurements()->Items(5)->ReadData(empty);
        QCOMPARE(empty.size(), 0);
        QCOMPARE(port.Sim->Exchanges().size(), 0);
    }

    // No header is read; an empty memory may be erased, one whose count reads as erased flash
    // (no count at all) may not.
    void nothingStored_data()
    {
        QTest::addColumn<quint32>("stored");
        QTest::addColumn<bool>("mayClear");
        QTest::newRow("none stored") << 0u << true;
        // All bits set is what erased flash reads as. Taken as a number it would ask for over four
        // billion headers, so it counts as no count: the list stays empty and a problem is noted.
        QTest::newRow("count erased") << 0xFFFFFFFFu << false;
    }
    void nothingStored()
    {
        QFETCH(quint32, stored);
        QFETCH(bool, mayClear);
        TSimPort port({}, false);
        port.Sim->Device().WriteU32(Dev::STORED, stored);
        auto device = OpenDevice(port);
        port.Sim->ClearExchanges();
        device->Measurements()->LoadAll();
        QCOMPARE(device->Measurements()->Count(), 0);
        // Two exchanges are one read: the address of STORED, then its four bytes.
        QCOMPARE(port.Sim->Exchanges().size(), 2); // STORED only
        QCOMPARE(device->Measurements()->MayClearMemory(), mayClear);
        // A count that is none is said, as a damaged header is.
        QCOMPARE(device->Measurements()->Problems().isEmpty(), mayClear);
    }

    void writeAllPacksKeptCards()
    {
        TSimPort port;
        auto device = OpenDevice(port);
        device->LoadCards();
        TUserList& cards = *device->Cards();
        // A kept, every other card of the device removed, C added.
        for (int i = 1; i < cards.Held(); ++i)
            cards.Items(i)->Removed = true;
        // Taken before the writing, so that the device's bytes are compared with the card as it
        // was loaded and not as the write may have left it.
        const QByteArray keptA = cards.Items(0)->Data();
        const int c = cards.AddCard("Ирина", 17);
        int writing = 0;
        cards.OnCardWriting = [&](TUserList*) { ++writing; };
        int written = 0;
        device->OnCardsWritten = [&](TDevice*) { ++written; };
        // A value other than 0 is put in first; otherwise the check for 0 below could pass without
        // WriteCards having touched the byte.
        port.Sim->Device().WriteU8(Dev::CUR_USER, 3);
        device->WriteCards();
        QCOMPARE(writing, cards.Held());
        QCOMPARE(written, 1);
        RegSim::Registrator& reg = port.Sim->Device();
        QCOMPARE(reg.ReadU8(Dev::ALL_USER), quint8(2));
        QCOMPARE(reg.ReadU8(Dev::CUR_USER), quint8(0));
        QCOMPARE(reg.Read(Dev::USER0, 2048), keptA);
        // The cards are packed without gaps: A stays in the first slot and C takes the next one,
        // 2048 bytes on, whatever removed card was there. C's own Address is brought in line with
        // it.
        QCOMPARE(reg.Read(Dev::USER0 + 2048, 2048), cards.Items(c)->Data());
        QCOMPARE(cards.Items(c)->Address(), Dev::USER0 + 2048);
        QCOMPARE(reg.Card(1).name, QString("Ирина"));
        QCOMPARE(reg.Card(1).number, QByteArray("17"));
    }

    void reloadKeepsCardPlan()
    {
        TSimPort port;
        auto device = OpenDevice(port);
        device->LoadCards();
        TUserList* cards = device->Cards();
        cards->Items(0)->Removed = true;
        cards->AddCard("Новая карта", 55555);
        device->ReloadMeasurements();
        // The same object, not an equal copy: a pointer taken before the reload stays good, and
        // with it the marks for removal and the cards not yet written.
        QCOMPARE(device->Cards(), cards);
        QVERIFY(cards->Items(0)->Removed);
        QCOMPARE(cards->FindName(55555), QString("Новая карта"));
    }

    void clearCardsThenReload()
    {
        TSimPort port;
        auto device = OpenDevice(port);
        device->LoadCards();
        device->ClearCards();
        // Clearing leaves no card list at all, so Cards() is null and has to be checked before use
        // until a reload brings a list back.
        QVERIFY(!device->Cards());
        QCOMPARE(port.Sim->Device().ReadU8(Dev::ALL_USER), quint8(0));
        QCOMPARE(port.Sim->Device().ReadU8(Dev::CUR_USER), quint8(0));
        device->ClearCards(); // without a list: the two bytes written directly
        QCOMPARE(port.Sim->Device().ReadU8(Dev::ALL_USER), quint8(0));

        // Clearing set the count to 0 and left the records, so writing the count back is enough
        // for the reload to find both cards.
        port.Sim->Device().WriteU8(Dev::ALL_USER, 2); // the records are still there
        device->ReloadMeasurements();
        for (int i = 0; i < device->Measurements()->Count(); ++i)
            QCOMPARE(device->Measurements()->Items(i)->CardName, QString());
        QVERIFY(device->Cards());
        QCOMPARE(device->Cards()->Held(), 2);
    }

    void invalidClockHeader()
    {
        RegSim::Options options;
        options.badClockHeader = true;
        TSimPort port(options);
        auto device = OpenDevice(port);
        // The spoiled header is kept as bad, its link still leads on to the rest, and the list
        // is not complete: the device memory may not be erased after it.
        device->ReloadMeasurements();
        TMeaList* list = device->Measurements();
        const int stored = list->StoredCount();
        QCOMPARE(list->Count(), stored);
        // The spoiled header keeps its place in the list, so the items after it have the same
        // indexes as on the device. The message below counts from 1, hence the + 1 there.
        QCOMPARE(list->Items(RegSim::Registrator::SpoiledClockHeader)->State(), quint16(msFirstBad));
        QCOMPARE(list->Problems().size(), 1);
        QVERIFY(list->Problems()[0].startsWith(
            QString("Поврежден заголовок измерения %1 из %2").arg(RegSim::Registrator::SpoiledClockHeader + 1).arg(stored)));
        QVERIFY(!list->Complete());
        QVERIFY(!list->MayClearMemory());
    }

    // The last header's link leads nowhere that is read: whatever it holds, the measurement is
    // sound, and one that ends exactly at the end of the memory (a full device) is no exception.
    void lastHeaderLink_data()
    {
        QTest::addColumn<quint32>("lastLink");   // 0: where the last measurement's data end
        QTest::newRow("full device: the last ends at the end of the memory") << quint32(0);
        QTest::newRow("erased link") << quint32(0xFFFFFFFF);
        QTest::newRow("link backwards") << Dev::DATA0;
    }
    void lastHeaderLink()
    {
        QFETCH(quint32, lastLink);
        TSimPort port({}, false);
        RegSim::Registrator& reg = port.Sim->Device();
        reg.WriteU32(Dev::MIN_TIME, 1);
        // Limits of 1 and 1000 s keep the duration of about 375 s (2930 × 256 / 2000) good, so
        // that a bad state could come only from the link.
        reg.WriteU32(Dev::MAX_TIME, 1000);
        RegSim::NewMeasurement m;
        m.cardNumber = "7";
        m.start = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
        m.samples = QVector<quint16>(2930 * 256, 100);
        reg.AddMeasurement(m);
        // The second one is placed so that its data fill the memory up to its last byte.
        const quint32 last = Dev::DATA_END - Dev::BLOCK_SIZE * (2930 + 1);
        // Offset 48 of a header holds the address of the next one. Pointing the first header at
        // last makes the emulator put the second measurement there, and loading follows the same
        // link.
        reg.WriteU32(Dev::DATA0 + 48, last);
        m.start = m.start.addDays(1);
        QCOMPARE(reg.AddMeasurement(m), last);
        // One header block and 2930 data blocks from last on end exactly at DATA_END, so the link
        // equals the first address past the memory.
        QCOMPARE(reg.Measurement(last).nextAddress, Dev::DATA_END);
        // In the table 0 means that the link stays as the emulator wrote it; it is not itself
        // written as a link.
        if (lastLink != 0)
            reg.WriteU32(last + 48, lastLink);

        auto device = OpenDevice(port);
        device->ReloadMeasurements();
        TMeaList* list = device->Measurements();
        QCOMPARE(list->Problems(), QStringList());
        QVERIFY(list->Complete());
        QCOMPARE(list->Count(), 2);
        QCOMPARE(list->Items(1)->Address(), last);
        QCOMPARE(States(*list), QList<int>({0, 0}));
        QVERIFY(!list->MayClearMemory());   // both are still to be sent
        // Setting the state in memory is enough for MayClearMemory; no header is written here. The
        // list has to be complete as well, as invalidClockHeader shows.
        list->Items(0)->SetState(msSent);
        list->Items(1)->SetState(msSent);
        QVERIFY(list->MayClearMemory());
    }

    void clearMeasurements()
    {
        TSimPort port;
        auto device = OpenDevice(port);
        device->ReloadMeasurements();
        // Makes sure that there is something to clear; on an empty list the checks below would
        // hold without any clearing.
        QVERIFY(device->Measurements()->Count() > 0);
        device->ClearMeasurements();
        // Unlike the card list after ClearCards, the measurement list stays in place and is
        // emptied, its stored count included.
        QCOMPARE(device->Measurements()->Count(), 0);
        QCOMPARE(device->Measurements()->StoredCount(), 0);
    }
};

QTEST_MAIN(TestDeviceRecords)
#include "tst_DeviceRecords.moc"
