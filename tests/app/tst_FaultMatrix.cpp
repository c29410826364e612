// The whole road with one fault at a time: the wizard as the demo drives it, against the
// emulated registrator, the local service and a local time server. A cable cut is placed by
// what goes over the wire (the n-th command of a kind at an address), a service fault by the
// call it hits; after the cut the cable is plugged in again and the run goes on. A run that ends
// early is followed by one more on the same registrator, service and data folder. Then the
// outcome is judged from outside the program only: what the service holds, the registrator's
// memory, the data folder.
#include "WizardRun.h"

#include "FlacProbe.h"
#include "KeptRelease.h"
#include "MemoryMap.h"

#include <QDirIterator>
#include <QTimeZone>

#include <mutex>

using namespace WizardRun;

namespace {
// The two good measurements of the emulator's seed, first in its chain; the others are too
// short, too long, flat, clipped or were sent before, and never go to the service.
const int kGood = 2;
const int kRunMs = 240000;
const QString kComment = QStringLiteral("После пробежки");
const QString kFeedback = QStringLiteral("Всё понятно, спасибо.");

// One fault of the matrix.
struct TFault {
    RegSim::Cut Cut;
    int BootCutFrame = 0;
    // The call the service misbehaves in, once.
    QString Operation;
    ServSim::Script::Action Action = ServSim::Script::Action::Serve;
    int Times = 1;
    bool Trickle = false;
    // The ProcessFile calls (counted from 1) the service refuses.
    QList<int> RefuseCalls;
    // Files (or the feedback) the service stored but whose answer never reached the program:
    // these may come twice.
    int AnswersLost = 0;
};

quint16 VersionWord(const QString& text)
{
    return quint16(text.section('.', 0, 0).toInt() << 8 | text.section('.', 1, 1).toInt());
}

RegSim::Registrator Seeded()
{
    RegSim::Registrator seeded;
    seeded.Seed();
    return seeded;
}

TFault CableCut(int nth, quint8 command, quint32 from = 0, quint32 to = 0xFFFFFFFF, bool midAnswer = false)
{
    TFault fault;
    fault.Cut = {nth, command, from, to, midAnswer};
    return fault;
}

TFault ProgrammerCut(int frame)
{
    TFault fault;
    fault.BootCutFrame = frame;
    return fault;
}

TFault ServiceFault(const QString& operation, ServSim::Script::Action action)
{
    TFault fault;
    fault.Operation = operation;
    fault.Action = action;
    // The HTTP stack sends a request once more by itself when its connection closes before an
    // answer: the program sees a dropped connection only when that one goes too.
    fault.Times = action == ServSim::Script::Action::Drop || action == ServSim::Script::Action::DropAnswer ? 2 : 1;
    // Of a call that stores (a file, the feedback), each answer lost leaves a copy more.
    const bool stores = operation == "ProcessFile" || operation == "UploadFeedback";
    fault.AnswersLost = action == ServSim::Script::Action::DropAnswer && stores ? fault.Times : 0;
    return fault;
}

TFault Trickled(const QString& operation)
{
    TFault fault;
    fault.Operation = operation;
    fault.Trickle = true;
    return fault;
}

TFault Refused(const QList<int>& calls)
{
    TFault fault;
    fault.RefuseCalls = calls;
    return fault;
}

// The cable of a registrator that hung up by itself (a cut) is pulled, as the system would tell
// the program, and plugged in again a moment later.
class TReplug : public QObject {
public:
    explicit TReplug(TDemoWorld& world) : m_world(world)
    {
        m_watch.setInterval(5);
        connect(&m_watch, &QTimer::timeout, this, [this] {
            if (m_world.Cable()->Port().isEmpty() || m_world.Emulator()->IsServing())
                return;
            ++m_cuts;
            m_world.Cable()->Pull();
            QTimer::singleShot(300, this, [this] {
                QString error;
                if (!m_world.Cable()->PlugIn(&error))
                    qWarning("the emulator cannot be plugged in again: %s", qPrintable(error));
            });
        });
        m_watch.start();
    }
    int Cuts() const { return m_cuts; }

private:
    TDemoWorld& m_world;
    int m_cuts = 0;
    QTimer m_watch;
};

// What the service held each time the registrator's measurement memory was erased.
struct TEraseWatch {
    std::mutex Mutex;
    QList<QStringList> FilesAtErase;
};

QStringList FileNames(ServSim::ServiceSim& service)
{
    QStringList names;
    for (const ServSim::ReceivedFile& file : service.model().ReceivedFiles())
        names << file.fileName;
    return names;
}

int Requests(const ServSim::ServiceSim& service, const QString& operation)
{
    for (const auto& count : service.RequestCounts())
        if (count.first == operation)
            return count.second;
    return 0;
}

// Waits for the autopilot's end of a run; its code, or -1 when it never came.
int Finish(TRun& run)
{
    int code = -1;
    const QMetaObject::Connection ended = QObject::connect(
        run.Pilot.get(), &TAutoPilot::Finished, run.Pilot.get(), [&code](int c, const QString& why) {
            qInfo("run ended (%d): %s", c, qPrintable(why));
            code = c;
        });
    if (!QTest::qWaitFor([&] { return code >= 0; }, kRunMs))
        qWarning("the run did not end within %d s", kRunMs / 1000);
    QObject::disconnect(ended);
    return code;
}
}

Q_DECLARE_METATYPE(TFault)

class TestFaultMatrix : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PrepareProcess(BSL_PATH); }

    void wholeRoadWithOneFault_data()
    {
        using Action = ServSim::Script::Action;
        const RegSim::Registrator seeded = Seeded();
        const QList<RegSim::MeasurementInfo> chain = seeded.Measurements();
        QVERIFY(chain.size() > kGood);
        const quint32 first = chain[0].address;
        const quint32 firstData = first + RegSim::Map::BLOCK;
        const quint32 firstEnd = first + RegSim::Map::BLOCK * chain[0].blockCount;
        const quint32 cardsEnd = RegSim::Map::USER0 + 256 * RegSim::Map::CARD_SIZE - 1;
        const quint32 clockEnd = RegSim::Map::RTC_REG00 + RegSim::Map::RTC_CLOCK_SIZE - 1;

        QTest::addColumn<TFault>("fault");
        // The cable cut, at each point of the road that touches the registrator.
        QTest::newRow("cut: measurement list, a header read")
            << CableCut(1, 0x81, chain[kGood].address, chain[kGood].address);
        QTest::newRow("cut: download, in the middle of a block")
            << CableCut(2, 0x81, firstData, firstEnd, true);
        QTest::newRow("cut: header written back after the download, before the service's OK")
            << CableCut(1, 0x84, first, first);
        QTest::newRow("cut: header written back after the service's OK")
            << CableCut(2, 0x84, first, first);
        QTest::newRow("cut: header written back after the service's OK, its status lost")
            << CableCut(2, 0x84, first, first, true);
        QTest::newRow("cut: erase") << CableCut(1, 0x86);
        QTest::newRow("cut: erase done, its status lost") << CableCut(1, 0x86, 0, 0xFFFFFFFF, true);
        QTest::newRow("cut: card write") << CableCut(2, 0x84, RegSim::Map::USER0, cardsEnd);
        QTest::newRow("cut: clock write") << CableCut(4, 0x83, RegSim::Map::RTC_REG00, clockEnd);
        QTest::newRow("cut: image block") << CableCut(1, 0x84, RegSim::Map::BLOCK_REGION, 0x1FFFF);
        QTest::newRow("cut: release commands") << CableCut(1, 0x85);
        QTest::newRow("cut: programmer at sync") << ProgrammerCut(1);
        QTest::newRow("cut: programmer at erase") << ProgrammerCut(2);
        // The bundled programmer: sync (frame 1), erase (2), three blocks written (3-5), read back, run.
        QTest::newRow("cut: programmer mid-write") << ProgrammerCut(4);
        // The service, one call at a time.
        QTest::newRow("service: description dropped") << ServiceFault("WSDL", Action::Drop);
        QTest::newRow("service: welcome dropped") << ServiceFault("Welcome", Action::Drop);
        QTest::newRow("service: login dropped") << ServiceFault("ClientAuth", Action::Drop);
        QTest::newRow("service: card list dropped") << ServiceFault("UserList", Action::Drop);
        QTest::newRow("service: chunk dropped before it is stored") << ServiceFault("UploadFileChank", Action::Drop);
        QTest::newRow("service: chunk stored, answer dropped") << ServiceFault("UploadFileChank", Action::DropAnswer);
        QTest::newRow("service: file dropped before it is stored") << ServiceFault("ProcessFile", Action::Drop);
        QTest::newRow("service: file stored, answer dropped") << ServiceFault("ProcessFile", Action::DropAnswer);
        QTest::newRow("service: release dropped") << ServiceFault("GetLastFirmware", Action::Drop);
        QTest::newRow("service: feedback dropped before it is stored") << ServiceFault("UploadFeedback", Action::Drop);
        QTest::newRow("service: feedback stored, answer dropped") << ServiceFault("UploadFeedback", Action::DropAnswer);
        QTest::newRow("service: a file refused once, sent again in the next pass") << Refused({1});
        // The first file in each of the upload's three passes (the second file is call 2).
        QTest::newRow("service: a file refused in every pass") << Refused({1, 3, 4});
        QTest::newRow("service: garbage for the welcome") << ServiceFault("Welcome", Action::Garbage);
        QTest::newRow("service: garbage for the login") << ServiceFault("ClientAuth", Action::Garbage);
        QTest::newRow("service: garbage for the card list") << ServiceFault("UserList", Action::Garbage);
        QTest::newRow("service: garbage for a chunk") << ServiceFault("UploadFileChank", Action::Garbage);
        QTest::newRow("service: garbage for a file") << ServiceFault("ProcessFile", Action::Garbage);
        QTest::newRow("service: garbage for the news") << ServiceFault("GetNews", Action::Garbage);
        QTest::newRow("service: garbage for the versions") << ServiceFault("GetLastFirmwareVersion", Action::Garbage);
        QTest::newRow("service: garbage for the release") << ServiceFault("GetLastFirmware", Action::Garbage);
        QTest::newRow("service: login trickled") << Trickled("ClientAuth");
        QTest::newRow("service: file answer trickled") << Trickled("ProcessFile");
    }

    void wholeRoadWithOneFault()
    {
        if (!TestSupport::RowInShard())
            QSKIP("another process runs this row");
        QFETCH(TFault, fault);
        TEraseWatch erases;
        ServSim::ServiceSim* service = nullptr;
        RegSim::Options emulator;
        emulator.cut = fault.Cut;
        emulator.bootHangUpAtFrame = fault.BootCutFrame;
        emulator.beforeErase = [&erases, &service] {
            std::lock_guard<std::mutex> lock(erases.Mutex);
            erases.FilesAtErase << FileNames(*service);
        };
        TRun run(emulator, kComment, kFeedback);
        QVERIFY2(run.Started(), qPrintable(run.Error()));
        service = run.World->Service();
        if (!fault.Operation.isEmpty() && fault.Trickle)
            service->ScriptTrickle(fault.Operation, 1);
        else if (!fault.Operation.isEmpty())
            service->ScriptAction(fault.Operation, fault.Action, fault.Times);
        for (const int call : fault.RefuseCalls)
            service->ScriptProcessReply(call, "ERROR file refused");
        TReplug replug(*run.World);

        run.Show();
        int code = Finish(run);
        QVERIFY2(code >= 0, "the run neither ended nor got stuck");
        const auto deviceDone = [&run] {
            return run.World->Emulator()->WithDevice([](RegSim::Registrator& device) {
                return device.ReadU32(RegSim::Map::STORED) == 0
                       && device.ReadU16(RegSim::Map::VERSION) == VersionWord(ServSim::Model().CurrentVersions().firmwareVersion);
            });
        };
        // Runs that reached the end of the program, each through the feedback.
        int ended = code == 0 ? 1 : 0;
        if (code != 0 || !deviceDone()) {
            qInfo("one more run");
            QString error;
            QVERIFY2(run.Again(&error), qPrintable(error));
            code = Finish(run);
            ended += code == 0 ? 1 : 0;
        }
        QCOMPARE(code, 0);
        run.World->Emulator()->Stop();
        // The fault did happen: the line was cut once, or the call met its misbehaviour.
        QCOMPARE(replug.Cuts(), fault.Cut.nth > 0 || fault.BootCutFrame > 0 ? 1 : 0);
        if (!fault.Operation.isEmpty())
            QVERIFY(Requests(*service, fault.Operation) > 0);
        if (!fault.RefuseCalls.isEmpty())
            QVERIFY(Requests(*service, "ProcessFile") >= fault.RefuseCalls.last());

        // Every good measurement is at the service intact, once; more often only where the
        // service stored it and its answer was lost, once for each answer lost.
        const RegSim::Registrator seeded = Seeded();
        const QList<RegSim::MeasurementInfo> chain = seeded.Measurements();
        const QList<ServSim::ReceivedFile> files = service->model().ReceivedFiles();
        QHash<QString, int> copies;
        QSet<int> good;
        for (const ServSim::ReceivedFile& file : files) {
            const TFlacContent content = DecodeFlac(file.path);
            QVERIFY2(content.Ok, qPrintable(file.fileName + ": " + content.Error));
            int matches = -1;
            for (int i = 0; i < kGood; ++i)
                if (content.Samples == Pcm16(seeded.Samples(chain[i])))
                    matches = i;
            QVERIFY2(matches >= 0, qPrintable(file.fileName + " is none of the good measurements"));
            QCOMPARE(file.comment, kComment);
            ++copies[file.fileName];
            good.insert(matches);
        }
        QCOMPARE(good.size(), kGood);
        QCOMPARE(copies.size(), kGood);
        int twice = 0;
        for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
            QVERIFY2(it.value() <= 1 + fault.AnswersLost, qPrintable(it.key()));
            twice += it.value() - 1;
        }
        // The feedback, once from each run that reached the end.
        int feedbackTwice = 0;
        for (const ServSim::Feedback& message : service->model().Feedbacks()) {
            QCOMPARE(message.report, kFeedback);
            ++feedbackTwice;
        }
        feedbackTwice -= ended;
        QCOMPARE(twice + feedbackTwice, fault.AnswersLost);

        // The memory was erased only once the service held both.
        {
            std::lock_guard<std::mutex> lock(erases.Mutex);
            QVERIFY(!erases.FilesAtErase.isEmpty());
            for (const QStringList& held : erases.FilesAtErase)
                for (auto it = copies.cbegin(); it != copies.cend(); ++it)
                    QVERIFY2(held.contains(it.key()), qPrintable("erased before the service had " + it.key()));
        }

        // The registrator: cleared, the card plan, the clock, the release's versions.
        RegSim::Registrator& device = run.World->Emulator()->Device();
        QCOMPARE(device.ReadU32(RegSim::Map::STORED), 0u);
        QStringList cards;
        for (int i = 0; i < device.CardCount(); ++i)
            cards << QString::fromLatin1(device.Card(i).number) + " " + device.Card(i).name;
        cards.sort();
        QCOMPARE(cards, (QStringList{"10452 Анна Петрова", "10453 Сергей Волков", "13115 Ирина Лебедева"}));
        const QDateTime clock = device.Clock();
        QVERIFY(clock.isValid());
        const QDateTime wall = QDateTime::currentDateTime();
        const qint64 off = QDateTime(clock.date(), clock.time(), Qt::UTC)
                               .secsTo(QDateTime(wall.date(), wall.time(), Qt::UTC));
        QVERIFY2(qAbs(off) < 60, qPrintable(QString("the device clock is %1 s off").arg(off)));
        const ServSim::Versions offered = ServSim::Model().CurrentVersions();
        QCOMPARE(device.ReadU16(RegSim::Map::VERSION), VersionWord(offered.firmwareVersion));
        QCOMPARE(device.ReadU16(RegSim::Map::FL_VERSION), VersionWord(offered.imageVersion));
        QVERIFY(!device.FirmwareErased());

        // The update was confirmed: its kept release is gone.
        QVERIFY(TKeptRelease::All(run.World->DataFolder()).isEmpty());
        for (const QString& name : {TKeptRelease::MarkerName(), TKeptRelease::ReleaseName()})
            QVERIFY2(!QFileInfo::exists(run.World->DataFolder() + "Z3120417/" + name), qPrintable(name));
        // No measurement file is kept once the registrator was cleared.
        QDirIterator kept(run.World->DataFolder(), {"*.flac"}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(!kept.hasNext(), qPrintable(kept.hasNext() ? kept.next() : QString()));
    }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_FaultMatrix.moc"
