// The measurement work without a window, against the registrator emulator on a pseudo-terminal
// and the local service over HTTP: the list read, the read-out, the upload passes and the
// erase of the measurement memory, each as the wizard's steps and the command-line tool run it.
#include "FlacProbe.h"
#include "MeasureFixture.h"
#include "TestSupport.h"

#include "EventLog.h"
#include "Exception.h"
#include "ListRead.h"
#include "log/WorkContext.h"
#include "MeasureRead.h"
#include "MemoryClear.h"
#include "RunLock.h"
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
#include <sys/stat.h>

using namespace Fixture;

namespace {
const QDateTime kStart(QDate(2024, 3, 11), QTime(7, 42, 10));

// An open device on the emulator, a data folder and an event log, as a step has them.
struct TWork {
    // folder: the data folder; none, one of its own.
    explicit TWork(TSimPort& port, const QString& folder = QString()) : Device(port.Path)
    {
        Device.RaiseErrors = true;
        Device.Open();
        Device.LoadCards();
        Folder = folder.isEmpty() ? Data.path() + "/" : folder;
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
        TListRead(Device, Context).Run();
        TMeasureRead read(Device, Folder, Context);
        QVERIFY(read.MakeFolder());
        read.Run();
        Device.Measurements()->DropFinished();
    }

    TDevice Device;
    QTemporaryDir Data;
    QString Folder;
    TEventLog Log;
    TWorkContext Context{Log};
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

// The work's read-out; true when it read the first measurement's data out of the device.
bool ReadsData(TSimPort& port, TWork& work)
{
    port.Sim->ClearExchanges();
    work.ReadOut();
    const TMeasure* m = work.Device.Measurements()->Items(0);
    return DataReads(port.Sim->Exchanges(), m->Address(), m->BlockCount()) > 0;
}

quint32 Stored(TSimPort& port)
{
    return port.Sim->WithDevice([](RegSim::Registrator& d) { return d.ReadU32(Dev::STORED); });
}

// The mode bits of a file or folder, as the system keeps them.
int Mode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

void MakeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

class TestMeasureWork : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim m_service;

    std::unique_ptr<TServiceWrapper> LoggedIn(const QString& serial = "Z3120417")
    {
        auto service = std::make_unique<TServiceWrapper>(m_service.WsdlAddress().toString());
        if (service->ClientAuth(serial, "owner", "secret") <= 0)
            qFatal("the local service refused the owner");
        return service;
    }
    // The owner of the seeded device owns this one too.
    void AlsoOwns(const QString& serial)
    {
        QList<ServSim::Account> accounts = m_service.model().Accounts();
        for (ServSim::Account& account : accounts)
            if (account.login == "owner")
                account.devices << serial;
        m_service.model().SetAccounts(accounts);
    }
    // The work's one measurement sent, and received bit for bit as it was laid out.
    void SendsAsLaid(TWork& work, const RegSim::NewMeasurement& laid)
    {
        auto service = LoggedIn();
        QCOMPARE(TUploadPasses(*work.Device.Measurements(), *service, work.Folder, work.Context).Run(), 0);
        const QList<TFlacContent> received = Received();
        QCOMPARE(received.size(), 1);
        QVERIFY(received[0].Samples == Pcm16(laid.samples));
    }
    // Every file the service accepted, decoded: its samples and its comments.
    QList<TFlacContent> Received()
    {
        QList<TFlacContent> decoded;
        for (const ServSim::ReceivedFile& file : m_service.model().ReceivedFiles()) {
            QTemporaryDir scratch;
            QFile copy(scratch.filePath("received.flac"));
            if (!copy.open(QIODevice::WriteOnly) || copy.write(file.data) != file.data.size())
                qFatal("the received file cannot be looked at");
            copy.close();
            decoded << DecodeFlac(copy.fileName());
        }
        return decoded;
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
        TListRead read(work.Device, work.Context);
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
        QVERIFY(TListRead(work.Device, work.Context).Run());
        qint64 blocks = 0;
        for (int i = 0; i < 2; ++i)
            blocks += work.Device.Measurements()->Items(i)->BlockCount();
        TMeasureRead read(work.Device, work.Folder, work.Context);
        QStringList measures;
        QList<qint64> done;
        const TWorkContext::TProgressTo progress(work.Context, [&](const TWorkContext::TProgress& p) {
            if (!p.Text.isEmpty() && (measures.isEmpty() || measures.last() != p.Text))
                measures << p.Text;
            QCOMPARE(p.Total, blocks * 512);
            done << p.Done;
        });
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
        QCOMPARE(done.last(), blocks * 512);
        for (int i = 1; i < done.size(); ++i)
            QVERIFY(done[i] >= done[i - 1]);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(QFile::exists(work.Device.Measurements()->Items(i)->FileName));
            QCOMPARE(DeviceState(port, i), quint16(msLoaded));
        }
    }

    // The owner stops the read-out in the middle of the second measurement: the block under way
    // is the last one read, the first file stays complete with its header written, the second
    // measurement is left as it was, and the next visit reads only what is left.
    void readOutStopped()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Two()); });
        QTemporaryDir data;
        const QString folder = data.path() + "/";
        QStringList files;
        {
            TWork work(port, folder);
            QVERIFY(TListRead(work.Device, work.Context).Run());
            TMeasureRead read(work.Device, folder, work.Context);
            QVERIFY(read.MakeFolder());
            int secondBlocks = 0;
            int afterStop = 0;
            const TWorkContext::TProgressTo progress(work.Context, [&](const TWorkContext::TProgress& p) {
                if (work.Context.Cancelled())
                    ++afterStop;
                else if (p.Text.startsWith("2 из 2") && ++secondBlocks == 4)
                    work.Context.Cancel();
            });
            QVERIFY_THROWS_EXCEPTION(ECancelled, read.Run());
            QCOMPARE(afterStop, 0);
            QCOMPARE(read.Visited(), 1);
            const QStringList rows = work.Texts();
            QCOMPARE(rows.last(), QString("Чтение измерений прервано."));
            QVERIFY(!rows.contains("Загрузка измерений из памяти прибора завершена."));
            for (int i = 0; i < 2; ++i)
                files << work.Device.Measurements()->Items(i)->FileName;
        }
        QVERIFY(DecodeFlac(files[0]).Ok);
        QVERIFY(!QFile::exists(files[1]));
        QCOMPARE(QFileInfo(files[0]).dir().entryList(QDir::Files), QStringList{QFileInfo(files[0]).fileName()});
        QCOMPARE(DeviceState(port, 0), quint16(msLoaded));
        QCOMPARE(DeviceState(port, 1), quint16(msNew));

        port.Reconnect();
        port.Sim->ClearExchanges();
        TWork next(port, folder);
        next.ReadOut();
        const TMeaList& list = *next.Device.Measurements();
        QCOMPARE(DataReads(port.Sim->Exchanges(), list.Items(0)->Address(), list.Items(0)->BlockCount()), 0);
        QVERIFY(DataReads(port.Sim->Exchanges(), list.Items(1)->Address(), list.Items(1)->BlockCount()) > 0);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(DecodeFlac(list.Items(i)->FileName).Ok);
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
        TMeasureRead read(work.Device, folder, work.Context);
        QVERIFY(!read.MakeFolder());
        QCOMPARE(work.Texts(mkError), QStringList{"Невозможно создать каталог " + folder + "Z3120417/"});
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
        TUploadPasses passes(list, *service, work.Folder, work.Context);
        QStringList measures;
        int files = 0;
        // Per pass: the bar starts at 0 and never runs back, nor beyond the pass's bytes.
        QList<qint64> starts;
        qint64 last = 0;
        QString text;
        const TWorkContext::TProgressTo progress(work.Context, [&](const TWorkContext::TProgress& p) {
            QVERIFY(p.Done <= p.Total);
            // Each pass starts with no measurement; each measurement's text comes before its file.
            if (p.Text.isEmpty())
                starts << p.Total;
            else if (p.Text != text)
                measures << p.Text;
            text = p.Text;
            QVERIFY(p.Done == 0 || p.Done >= last);
            last = p.Done;
        });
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
        TUploadPasses passes(*work.Device.Measurements(), *service, work.Folder, work.Context);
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
            TWork first(port, folder);
            first.ReadOut();
            file = first.Device.Measurements()->Items(0)->FileName;
            auto service = LoggedIn();
            TUploadPasses passes(*first.Device.Measurements(), *service, folder, first.Context);
            QVERIFY_THROWS_EXCEPTION(EException, passes.Run());
        }
        QCOMPARE(DeviceState(port, 0), quint16(msLoaded));
        QCOMPARE(m_service.model().ReceivedFiles().size(), 1);
        QVERIFY(QFile::exists(file));

        port.Reconnect();
        TWork next(port, folder);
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

    // The owner stops the upload after the first chunk of the first or the second file: that
    // chunk is the last one sent, what the service accepted before is marked sent, the rest stays
    // open in the device and in the list, and the next visit sends it.
    void uploadStopped_data()
    {
        QTest::addColumn<int>("stopInFile");
        QTest::newRow("in the first file") << 0;
        QTest::newRow("in the second file") << 1;
    }
    void uploadStopped()
    {
        QFETCH(int, stopInFile);
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, Two()); });
        TWork work(port);
        work.ReadOut();
        auto service = LoggedIn();
        TMeaList& list = *work.Device.Measurements();
        {
            TUploadPasses passes(list, *service, work.Folder, work.Context);
            int file = -1;
            int afterStop = 0;
            passes.OnFileStarted = [&](int) { ++file; };
            passes.OnChunkSent = [&] {
                if (work.Context.Cancelled())
                    ++afterStop;
                else if (file == stopInFile)
                    work.Context.Cancel();
            };
            QVERIFY_THROWS_EXCEPTION(ECancelled, passes.Run());
            QCOMPARE(afterStop, 0);
            QCOMPARE(passes.Sent(), stopInFile);
        }
        QCOMPARE(work.Texts().last(), QString("Отправка измерений прервана."));
        QCOMPARE(m_service.model().ReceivedFiles().size(), stopInFile);
        QCOMPARE(list.Count(), 2 - stopInFile);
        QCOMPARE(DeviceState(port, 0), stopInFile == 1 ? quint16(msSent) : quint16(msLoaded));
        QCOMPARE(DeviceState(port, 1), quint16(msLoaded));

        TWorkContext next(work.Log);
        QCOMPARE(TUploadPasses(list, *service, work.Folder, next).Run(), 0);
        QCOMPARE(m_service.model().ReceivedFiles().size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(DeviceState(port, i), quint16(msSent));
    }

    // Two registrators share one data folder, each with a measurement of the same card started in
    // the same second, so that their files bear one name. Read out one after the other, then sent
    // and cleared one after the other, as two runs side by side may do it: each measurement
    // reaches the service once, bit for bit, with its own device's serial number; each device is
    // cleared only after its own measurement was accepted; the user's own file stays.
    void twoDevicesOneDataFolder()
    {
        QTemporaryDir data;
        const QString folder = data.path() + "/";
        MakeFile(folder + "mine.flac", "fLaC, the owner's own");
        const QString serials[2] = {"Z3120417", "Z3120418"};
        const RegSim::NewMeasurement laid[2] = {Measurement("10452", kStart, 375),
                                                Measurement("10452", kStart, 375, TSignal::OneClipped)};
        AlsoOwns(serials[1]);
        TSimPort firstPort({}, false);
        firstPort.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {laid[0]}); });
        TWork first(firstPort, folder);
        // The second emulator is the one bridge the system lists from now on; the first device
        // is open already.
        TSimPort secondPort({}, false);
        secondPort.Sim->WithDevice([&](RegSim::Registrator& d) {
            LayOut(d, {laid[1]});
            d.Write(Dev::SN, serials[1].toLatin1());
        });
        TWork second(secondPort, folder);
        TWork* works[2] = {&first, &second};
        TSimPort* ports[2] = {&firstPort, &secondPort};
        for (TWork* work : works) {
            work->ReadOut();
            QCOMPARE(work->Device.Measurements()->Count(), 1);
        }
        const QString files[2] = {first.Device.Measurements()->Items(0)->FileName,
                                  second.Device.Measurements()->Items(0)->FileName};
        QCOMPARE(QFileInfo(files[0]).fileName(), QFileInfo(files[1]).fileName());

        for (int i = 0; i < 2; ++i) {
            auto service = LoggedIn(serials[i]);
            TMeaList& list = *works[i]->Device.Measurements();
            QCOMPARE(TUploadPasses(list, *service, folder, works[i]->Context).Run(), 0);
            QCOMPARE(m_service.model().ReceivedFiles().size(), i + 1);
            QVERIFY(TMemoryClear(works[i]->Device, folder, works[i]->Log).Run(list));
            QCOMPARE(Stored(*ports[i]), 0u);
            // The other device's measurement is still there, and its file as it was read.
            if (i == 0) {
                QCOMPARE(Stored(*ports[1]), 1u);
                QVERIFY(QFile::exists(files[1]));
            }
        }
        const QList<TFlacContent> received = Received();
        QCOMPARE(received.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(received[i].Ok, qPrintable(received[i].Error));
            QVERIFY(received[i].Samples == Pcm16(laid[i].samples));
            QVERIFY2(received[i].Comments.contains("album=" + serials[i]), qPrintable(received[i].Comments.join(' ')));
        }
        QCOMPARE(Content(folder + "mine.flac"), QByteArray("fLaC, the owner's own"));
    }

    // A file changed or gone since it was read out is not sent: the measurement stays open, the
    // memory is kept, and the next visit reads it out again and sends it as the device holds it.
    void changedFileNotSent_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("changed") << false;
        QTest::newRow("removed") << true;
    }
    void changedFileNotSent()
    {
        QFETCH(bool, removed);
        TSimPort port({}, false);
        const RegSim::NewMeasurement laid = Measurement("10452", kStart, 375);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {laid}); });
        QTemporaryDir data;
        const QString folder = data.path() + "/";
        {
            TWork work(port, folder);
            work.ReadOut();
            TMeaList& list = *work.Device.Measurements();
            const QString file = list.Items(0)->FileName;
            if (removed) {
                QVERIFY(QFile::remove(file));
            } else {
                QFile changed(file);
                QVERIFY(changed.open(QIODevice::Append));
                changed.write("x");
            }
            auto service = LoggedIn();
            QCOMPARE(TUploadPasses(list, *service, folder, work.Context).Run(), 1);
            QCOMPARE(m_service.model().ReceivedFiles().size(), 0);
            QCOMPARE(DeviceState(port, 0), quint16(msLoaded));
            const QStringList warnings = work.Texts(mkWarning);
            QVERIFY2(warnings.filter("Файл измерения Анна Петрова от " + MeasureDateTimeText(kStart) + " не отправлен").size() == 1,
                     qPrintable(warnings.join('\n')));
            QVERIFY(!warnings.join('\n').contains("не принято сервером"));
            QCOMPARE(warnings.last(), QString("Измерения отправлены не полностью."));
            QVERIFY(!TMemoryClear(work.Device, folder, work.Log).Run(list));
            QCOMPARE(Stored(port), 1u);
        }
        TWork next(port, folder);
        QVERIFY(ReadsData(port, next));
        SendsAsLaid(next, laid);
    }

    // An earlier version kept the files directly in the data folder. The one whose digest is the
    // measurement's header's is taken into the device's folder, not read out again, sent, and
    // deleted with the memory; a file of that name with other content (another device's, the
    // user's) stays where it is, untouched, and the measurement is read out again.
    void earlierVersionsFile_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("the measurement's file") << true;
        QTest::newRow("another file of that name") << false;
    }
    void earlierVersionsFile()
    {
        QFETCH(bool, own);
        TSimPort port({}, false);
        const RegSim::NewMeasurement laid = Measurement("10452", kStart, 375);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {laid}); });
        QTemporaryDir data;
        const QString folder = data.path() + "/";
        QString flat;
        {
            TWork first(port, folder);
            first.ReadOut();
            const QString file = first.Device.Measurements()->Items(0)->FileName;
            flat = folder + QFileInfo(file).fileName();
            if (own) {
                QVERIFY(QFile::rename(file, flat));
            } else {
                QVERIFY(QFile::remove(file));
                MakeFile(flat, "fLaC, someone else's");
            }
        }
        const QByteArray before = Content(flat);
        TWork next(port, folder);
        QCOMPARE(ReadsData(port, next), !own);
        TMeaList& list = *next.Device.Measurements();
        const QString file = list.Items(0)->FileName;
        QCOMPARE(QFile::exists(flat), !own);
        QVERIFY(QFile::exists(file));
        SendsAsLaid(next, laid);
        QVERIFY(TMemoryClear(next.Device, folder, next.Log).Run(list));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(QFile::exists(flat), !own);
        if (!own)
            QCOMPARE(Content(flat), before);
    }

    // Under the usual umask the data folder, the device's folder and everything the program
    // writes there are the user's alone, also where an earlier version left them open.
    void filesAtRest()
    {
        struct TUmask {
            const mode_t before = ::umask(022);
            ~TUmask() { ::umask(before); }
        } umask;
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {Measurement("10452", kStart, 375)}); });
        QTemporaryDir data;
        const QString folder = data.path() + "/data/";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        MakeFile(folder + TSentJournal::FileName(), QByteArray());
        QCOMPARE(Mode(folder + TSentJournal::FileName()), 0644);
        TWork work(port, folder);
        TRunLock lock(TRunLock::TRun::Tool);
        QCOMPARE(lock.Take(folder, "Z3120417"), TRunLock::TResult::Taken);
        work.ReadOut();
        auto service = LoggedIn();
        QCOMPARE(TUploadPasses(*work.Device.Measurements(), *service, folder, work.Context).Run(), 0);
        QCOMPARE(Mode(folder), 0700);
        QCOMPARE(Mode(folder + "Z3120417"), 0700);
        const QStringList flac = QDir(folder + "Z3120417").entryList({"*.flac"}, QDir::Files);
        QCOMPARE(flac.size(), 1);
        QCOMPARE(Mode(folder + "Z3120417/" + flac[0]), 0600);
        QCOMPARE(Mode(folder + "Z3120417/" + TRunLock::FileName()), 0600);
        QCOMPARE(Mode(folder + TSentJournal::FileName()), 0600);
        QCOMPARE(Mode(folder + TSentJournal::LockName()), 0600);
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
        QVERIFY(QDir().mkpath(work.Folder + "Z3120417"));
        const QString kept = work.Folder + "Z3120417/kept.flac";
        const QString other = work.Folder + "Z3120417/notes.txt";
        const QString users = work.Folder + "mine.flac";
        for (const QString& path : {kept, other, users}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TSentJournal journal(work.Folder);
        const TSentJournal::TEntry own{"Z3120417", 0x1000000, "2024-03-11T07:42:10", QByteArray(16, '\1')};
        const TSentJournal::TEntry foreign{"Z9999999", 0x1000000, "2024-01-02T03:04:05", QByteArray(16, '\2')};
        journal.Add(own);
        journal.Add(foreign);

        TListRead(work.Device, work.Context).Run();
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
        QVERIFY(QFile::exists(users));
        TSentJournal after(work.Folder);
        QCOMPARE(after.Contains(own), !cleared);
        QVERIFY(after.Contains(foreign));
    }
};

QTEST_MAIN(TestMeasureWork)
#include "tst_MeasureWork.moc"
