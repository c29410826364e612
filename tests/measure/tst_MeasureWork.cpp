// The measurement work without a window, against the registrator emulator on a pseudo-terminal
// and the local service over HTTP: the list read, the read-out, the upload passes and the
// erase of the measurement memory, each as the wizard's steps and the command-line tool run it.
#include "MeasureFixture.h"
#include "TestSupport.h"

#include "EventLog.h"
#include "Exception.h"
#include "ListRead.h"
#include "MeasureRead.h"
#include "MemoryClear.h"
#include "SentJournal.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "UploadPasses.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uMeaStates.h"
#include "uMeasure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace Fixture;

namespace {
const QDateTime kStart(QDate(2024, 3, 11), QTime(7, 42, 10));

// An open device on the emulator, a data folder and an event log, as a step has them.
struct TWork {
    explicit TWork(TSimPort& port) : Device(port.Path)
    {
        Device.RaiseErrors = true;
        Device.Open();
        Device.LoadCards();
        Folder = Data.path() + "/";
    }
    QStringList Texts(int kind) const
    {
        QStringList texts;
        for (const TEventRow& row : Log.Rows())
            if (row.Kind == kind)
                texts << row.Text;
        return texts;
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const TEventRow& row : Log.Rows())
            texts << row.Text;
        return texts;
    }
    // The list read and read out, the finished ones dropped, as the report step leaves it.
    void ReadOut()
    {
        TListRead(Device, Log).Run();
        TMeasureRead read(Device, Folder, Log);
        QVERIFY(read.MakeFolder());
        read.Run();
        Device.Measurements()->DropFinished();
    }

    TDevice Device;
    QTemporaryDir Data;
    QString Folder;
    TEventLog Log;
};

QList<RegSim::NewMeasurement> Two(quint16 first = 0, quint16 second = 0)
{
    return {Measurement("10452", kStart, 375, TSignal::Good, first),
            Measurement("10453", kStart.addDays(1), 380, TSignal::Good, second)};
}

QString Caption(int index, int count, const QString& name, const QDateTime& start)
{
    return QString("%1 из %2, отправка измерения %3 от %4 ...").arg(index).arg(count).arg(name, MeasureDateTimeText(start));
}

quint16 DeviceState(TSimPort& port, int index)
{
    return port.Sim->WithDevice([&](RegSim::Registrator& d) { return d.Measurements()[index].state; });
}
}

class TestMeasureWork : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim m_service;

    std::unique_ptr<TServiceWrapper> LoggedIn()
    {
        auto service = std::make_unique<TServiceWrapper>(m_service.WsdlAddress().toString());
        if (service->ClientAuth("Z3120417", "owner", "secret") <= 0)
            qFatal("the local service refused the owner");
        return service;
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!m_service.Start().isEmpty());
    }
    void init()
    {
        m_service.ClearScript();
        m_service.ClearRequests();
        m_service.model().Seed("Z3120417");
    }

    // Every header comes to OnMeasure in list order; a damaged one is an error row and leaves
    // the list incomplete; an empty memory is a complete, empty list.
    void listRead_data()
    {
        QTest::addColumn<int>("count");      // measurements laid out
        QTest::addColumn<bool>("damaged");   // the second header's clock bytes form no date
        QTest::addColumn<bool>("complete");
        QTest::newRow("none") << 0 << false << true;
        QTest::newRow("three") << 3 << false << true;
        QTest::newRow("second damaged") << 3 << true << false;
    }
    void listRead()
    {
        QFETCH(int, count);
        QFETCH(bool, damaged);
        QFETCH(bool, complete);
        TSimPort port({}, false);
        quint32 damagedAt = 0;
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            QList<RegSim::NewMeasurement> laid;
            for (int i = 0; i < count; ++i)
                laid << Measurement("10452", kStart.addDays(i), 375);
            LayOut(d, laid);
            if (damaged) {
                damagedAt = d.Measurements()[1].address;
                d.Write(damagedAt + 16, QByteArray("\x00\x00\x25\x02\x32\x93\x24", 7));
            }
        });
        TWork work(port);
        TListRead read(work.Device, work.Log);
        QCOMPARE(read.Stored(), count);
        QList<int> indexes;
        QList<quint16> states;
        read.OnMeasure = [&](const TMeasure& m, int index) {
            indexes << index;
            states << m.State();
        };
        QCOMPARE(read.Run(), complete);
        TMeaList* list = work.Device.Measurements();
        QCOMPARE(list->Count(), count);
        QCOMPARE(indexes.size(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(indexes[i], i);
            QCOMPARE(states[i], list->Items(i)->State());
        }
        const QStringList errors = work.Texts(mkError);
        QCOMPARE(errors.size(), damaged ? 1 : 0);
        if (damaged) {
            QCOMPARE(states[1], quint16(msFirstBad));
            QVERIFY(errors[0].contains(QString("0x%1").arg(damagedAt, 0, 16)));
        }
    }

    // The read-out's rows and its progress: over all blocks of the list, never running back,
    // ending at the whole; every file is written.
    void readOut()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Two()); });
        TWork work(port);
        QVERIFY(TListRead(work.Device, work.Log).Run());
        qint64 blocks = 0;
        for (int i = 0; i < 2; ++i)
            blocks += work.Device.Measurements()->Items(i)->BlockCount();
        TMeasureRead read(work.Device, work.Folder, work.Log);
        QStringList measures;
        QList<qint64> done;
        read.OnMeasure = [&](const QString& text) { measures << text; };
        read.OnMoved = [&](qint64 moved, qint64 total, const QString&) {
            QCOMPARE(total, blocks);
            done << moved;
        };
        QVERIFY(read.MakeFolder());
        read.Run();
        const QStringList expected = {
            "1 из 2, измерение Анна Петрова от " + MeasureDateTimeText(kStart),
            "2 из 2, измерение Сергей Волков от " + MeasureDateTimeText(kStart.addDays(1))};
        QCOMPARE(measures, expected);
        const QStringList rows = work.Texts();
        QVERIFY(rows.indexOf(expected[0]) >= 0 && rows.indexOf(expected[0]) < rows.indexOf(expected[1]));
        QCOMPARE(rows.last(), QString("Загрузка измерений из памяти прибора завершена."));
        QCOMPARE(done.first(), 0);
        QCOMPARE(done.last(), blocks);
        for (int i = 1; i < done.size(); ++i)
            QVERIFY(done[i] >= done[i - 1]);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(QFile::exists(work.Device.Measurements()->Items(i)->FileName));
            QCOMPARE(DeviceState(port, i), quint16(msLoaded));
        }
    }

    // A data folder that cannot be made: an error row and nothing read.
    void readOutWithoutFolder()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Two()); });
        TWork work(port);
        QFile blocker(work.Data.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = work.Data.filePath("file") + "/data/";
        TMeasureRead read(work.Device, folder, work.Log);
        QVERIFY(!read.MakeFolder());
        QCOMPARE(work.Texts(mkError), QStringList{"Невозможно создать каталог " + folder});
    }

    // Replies to ProcessFile that are no acceptance leave a measurement for the next pass; after
    // MaxPasses what is still refused stays open in the device and in the list.
    void passes_data()
    {
        QTest::addColumn<QStringList>("replies");   // to ProcessFile in call order; empty: accept
        QTest::addColumn<QStringList>("sends");     // "index count name" of every file sent
        QTest::addColumn<int>("refused");   // the measurement left open, -1 for none
        const QStringList both = {"1 2 Анна Петрова", "2 2 Сергей Волков"};
        QTest::newRow("accepted at once") << QStringList{} << both << -1;
        QTest::newRow("refused, then accepted")
            << QStringList{"", "ERROR занято"} << both + QStringList{"1 1 Сергей Волков"} << -1;
        QTest::newRow("lower-case ok, three times")
            << QStringList{"", "ok", "ok", "ok"} << both + QStringList{"1 1 Сергей Волков", "1 1 Сергей Волков"} << 1;
        QTest::newRow("empty reply, three times")
            << QStringList{"ERROR", "", "\x01", "\x01"}
            << both + QStringList{"1 1 Анна Петрова", "1 1 Анна Петрова"} << 0;
    }
    void passes()
    {
        QFETCH(QStringList, replies);
        QFETCH(QStringList, sends);
        QFETCH(int, refused);
        const int left = refused < 0 ? 0 : 1;
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Two()); });
        TWork work(port);
        work.ReadOut();
        for (int i = 0; i < replies.size(); ++i)
            if (!replies[i].isEmpty())
                m_service.ScriptProcessReply(i + 1, replies[i] == "\x01" ? QString() : replies[i]);
        auto service = LoggedIn();
        TMeaList& list = *work.Device.Measurements();
        const QStringList names = {"Анна Петрова", "Сергей Волков"};
        TUploadPasses passes(list, *service, work.Folder, work.Log);
        QStringList measures;
        int files = 0;
        // Per pass: the bar starts at 0 and never runs back, nor beyond the pass's bytes.
        QList<qint64> starts;
        qint64 last = 0;
        passes.OnMoved = [&](qint64 done, qint64 total, const QString&) {
            QVERIFY(done <= total);
            if (done == 0)
                starts << total;
            QVERIFY(done == 0 || done >= last);
            last = done;
        };
        passes.OnMeasure = [&](const QString& text) { measures << text; };
        passes.OnFileStarted = [&](int chunks) {
            QVERIFY(chunks > 0);
            ++files;
        };
        QCOMPARE(passes.Run(), left);

        QStringList expected;
        for (const QString& send : sends) {
            const QStringList parts = send.split(' ');
            const int n = names.indexOf(parts.mid(2).join(' '));
            expected << Caption(parts[0].toInt(), parts[1].toInt(), names[n], kStart.addDays(n));
        }
        QCOMPARE(measures, expected);
        QCOMPARE(files, sends.size());
        QCOMPARE(list.Count(), left);
        const QStringList rows = work.Texts();
        QCOMPARE(rows.count("Повторная отправка..."), sends.size() > 2 ? sends.size() - 2 : 0);
        QCOMPARE(starts.size(), 1 + rows.count("Повторная отправка..."));
        TSentJournal journal(work.Folder);
        TMeaList stored(&work.Device);
        stored.LoadAll();
        for (int i = 0; i < 2; ++i) {
            const bool open = i == refused;
            QCOMPARE(DeviceState(port, i), open ? quint16(msLoaded) : quint16(msSent));
            QCOMPARE(journal.Holds(work.Device, *stored.Items(i)), !open);
            QCOMPARE(rows.contains("Измерение " + names[i] + " от " + MeasureDateTimeText(kStart.addDays(i))
                                   + " не принято сервером."),
                     open);
        }
        QCOMPARE(m_service.model().ReceivedFiles().size(), 2 - left);
        QCOMPARE(rows.last(), left == 0 ? QString("Измерения отправлены.") : QString("Измерения отправлены не полностью."));
        // The service's handlers pointed into the passes: they are gone with the run.
        QVERIFY(!service->OnUploadStart && !service->OnChunkSent && !service->OnChunksDone && !service->OnProcessed
                && !service->OnWait);
    }

    // The upload stops at the second file: the caller's check throws before it, or the service
    // goes away under it. What was accepted stays sent, the rest open, the handlers gone.
    void stopped_data()
    {
        QTest::addColumn<bool>("serviceGone");
        QTest::newRow("check throws") << false;
        QTest::newRow("service gone") << true;
    }
    void stopped()
    {
        QFETCH(bool, serviceGone);
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Two()); });
        TWork work(port);
        work.ReadOut();
        auto service = LoggedIn();
        TUploadPasses passes(*work.Device.Measurements(), *service, work.Folder, work.Log);
        int checks = 0;
        passes.OnCheck = [&] {
            if (++checks == 2 && !serviceGone)
                throw EExceptionWebService("Нарушена связь с веб-службой. ");
        };
        int files = 0;
        passes.OnFileStarted = [&](int) {
            if (++files == 2 && serviceGone)
                m_service.ScriptDrop("UploadFileChank");
        };
        QVERIFY_THROWS_EXCEPTION(EExceptionWebService, passes.Run());
        QCOMPARE(checks, 2);
        QCOMPARE(m_service.model().ReceivedFiles().size(), 1);
        QCOMPARE(DeviceState(port, 0), quint16(msSent));
        QCOMPARE(DeviceState(port, 1), quint16(msLoaded));
        QVERIFY(!service->OnUploadStart && !service->OnWait);
    }

    // The cable is pulled while an accepted measurement's header is written back as sent. The
    // journal holds what the service accepted: the next visit's read-out marks it sent without
    // sending it again, and the erase takes the device's entries with it; another device's
    // entry stays.
    void acceptedButWriteBackLost()
    {
        RegSim::Options options;
        options.hangUpAtCommit = 2;   // the first is the read-out's write-back
        TSimPort port(options, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {Measurement("10452", kStart, 375)}); });
        QTemporaryDir data;
        const QString folder = data.path() + "/";
        const TSentJournal::TEntry foreign{"Z9999999", 0x1000000, "2024-01-02T03:04:05", QByteArray(16, '\2')};
        TSentJournal(folder).Add(foreign);
        QString file;
        {
            TWork first(port);
            first.Folder = folder;
            first.ReadOut();
            file = first.Device.Measurements()->Items(0)->FileName;
            auto service = LoggedIn();
            TUploadPasses passes(*first.Device.Measurements(), *service, folder, first.Log);
            QVERIFY_THROWS_EXCEPTION(EException, passes.Run());
        }
        QCOMPARE(DeviceState(port, 0), quint16(msLoaded));
        QCOMPARE(m_service.model().ReceivedFiles().size(), 1);
        QVERIFY(QFile::exists(file));

        port.Reconnect();
        TWork next(port);
        next.Folder = folder;
        next.ReadOut();
        QCOMPARE(DeviceState(port, 0), quint16(msSent));
        QVERIFY(next.Texts(mkInfo).contains("Измерение Анна Петрова от " + MeasureDateTimeText(kStart)
                                            + " уже принято сервером, в приборе оно отмечено как отправленное."));
        QCOMPARE(next.Device.Measurements()->Count(), 0);
        QVERIFY(TMemoryClear(next.Device, folder, next.Log).Run(*next.Device.Measurements()));
        QCOMPARE(m_service.model().ReceivedFiles().size(), 1);
        QVERIFY(!QFile::exists(file));
        TSentJournal after(folder);
        QVERIFY(after.Contains(foreign));
        QFile journal(after.Path());
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QCOMPARE(journal.readAll().count('\n'), 1);
    }

    // The caller's wait runs between chunks; a new service check there releases the client: the
    // upload fails, and the client goes only after the passes took their handlers out.
    void serviceReleasedInTheWait()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Two()); });
        TWork work(port);
        work.ReadOut();
        std::unique_ptr<TServiceWrapper> service = LoggedIn();
        TUploadPasses passes(*work.Device.Measurements(), *service, work.Folder, work.Log);
        int waits = 0;
        int chunks = 0;
        passes.OnChunkSent = [&] { ++chunks; };
        passes.OnWait = [&] {
            // The first wait comes before the first file; the second after its first chunk.
            if (++waits == 2)
                TServiceWrapper::Release(service);
        };
        QVERIFY_THROWS_EXCEPTION(EExceptionWebService, passes.Run());
        QVERIFY(!service);
        QCOMPARE(chunks, 1);
        QCOMPARE(m_service.model().ReceivedFiles().size(), 0);
        QCOMPARE(DeviceState(port, 0), quint16(msLoaded));
    }

    // The memory is erased only when every measurement was read and accepted and the device has
    // recorded nothing since; with it go the kept files and the device's journal entries.
    void memoryClear_data()
    {
        QTest::addColumn<quint16>("secondState");   // on the device before the visit
        QTest::addColumn<bool>("damaged");          // the second header's clock bytes form no date
        QTest::addColumn<bool>("recordedSince");    // a measurement added after the list was read
        QTest::addColumn<QString>("row");           // %1: the second measurement's list caption
        QTest::newRow("all sent") << quint16(msSent) << false << false << "Память прибора очищена.";
        QTest::newRow("one open") << quint16(0) << false << false
                                  << "Память прибора не очищена: не отправлены на сервер %1.";
        QTest::newRow("damaged header") << quint16(msSent) << true << false
                                        << "Память прибора не очищена: не все измерения удалось прочитать.";
        QTest::newRow("recorded since")
            << quint16(msSent) << false << true
            << "Память прибора не очищена: число измерений в приборе изменилось (было 2, стало 3).";
    }
    void memoryClear()
    {
        QFETCH(quint16, secondState);
        QFETCH(bool, damaged);
        QFETCH(bool, recordedSince);
        QFETCH(QString, row);
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            LayOut(d, Two(msSent, secondState));
            if (damaged)
                d.Write(d.Measurements()[1].address + 16, QByteArray("\x00\x00\x25\x02\x32\x93\x24", 7));
        });
        TWork work(port);
        const QString kept = work.Folder + "kept.flac";
        const QString other = work.Folder + "notes.txt";
        for (const QString& path : {kept, other}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TSentJournal journal(work.Folder);
        const TSentJournal::TEntry own{"Z3120417", 0x1000000, "2024-03-11T07:42:10", QByteArray(16, '\1')};
        const TSentJournal::TEntry foreign{"Z9999999", 0x1000000, "2024-01-02T03:04:05", QByteArray(16, '\2')};
        journal.Add(own);
        journal.Add(foreign);

        TListRead(work.Device, work.Log).Run();
        TMeaList& list = *work.Device.Measurements();
        const QString caption = list.Count() > 1 ? list.Caption(1) : QString();
        list.DropFinished();
        if (recordedSince)
            port.Sim->WithDevice([&](RegSim::Registrator& d) { d.AddMeasurement(Measurement("10452", kStart.addDays(5), 375)); });
        const bool cleared = row == "Память прибора очищена.";
        const QString text = row.contains("%1") ? row.arg(caption) : row;

        QCOMPARE(TMemoryClear::Refusal(list), cleared ? QString() : text);
        QCOMPARE(TMemoryClear(work.Device, work.Folder, work.Log).Run(list), cleared);
        QCOMPARE(work.Texts().last(), text);
        QCOMPARE(work.Texts(cleared ? mkInfo : mkWarning).last(), text);
        const quint32 stored = port.Sim->WithDevice([](RegSim::Registrator& d) { return d.ReadU32(Dev::STORED); });
        QCOMPARE(stored == 0, cleared);
        QCOMPARE(QFile::exists(kept), !cleared);
        QVERIFY(QFile::exists(other));
        TSentJournal after(work.Folder);
        QCOMPARE(after.Contains(own), !cleared);
        QVERIFY(after.Contains(foreign));
    }
};

QTEST_MAIN(TestMeasureWork)
#include "tst_MeasureWork.moc"
