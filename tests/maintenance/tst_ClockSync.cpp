// The clock work without a window: the registrator emulator over a pseudo-terminal, time servers
// on loopback (chronyd and scripted ones), the rows in an event log of its own.
#include "SimPort.h"
#include "TestSupport.h"
#include "TimeServers.h"

#include "ClockSync.h"
#include "log/WorkContext.h"
#include "EventLog.h"
#include "Exception.h"
#include "uDevice.h"

#include <QtTest>
#include <optional>

#include <ctime>

namespace {
const QString kSkipped = QStringLiteral("Синхронизация времени пропущена");
const QString kServer = QStringLiteral("Сервер времени ");
const QString kSynced = QStringLiteral("Часы синхронизированы: ");
const QDate kOldDate(2001, 2, 3);

QDateTime Utc(const QString& text) { return QDateTime::fromString(text, Qt::ISODate).toUTC(); }

void SetZone(const QByteArray& zone)
{
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

TFakeTimeServer::TScript Answering(const QDateTime& utc)
{
    return [utc](const QByteArray& request) {
        TSntpReply reply;
        reply.transmit = utc;
        return QList<QByteArray>{reply.Bytes(request)};
    };
}

TFakeTimeServer::TScript Silent()
{
    return [](const QByteArray&) { return QList<QByteArray>(); };
}
}

class TestClockSync : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TSimPort> port;
    std::unique_ptr<TDevice> device;
    TEventLog log;

    QStringList Rows() const
    {
        QStringList rows;
        for (const TEventRow& row : log.Rows())
            rows << TEventLog::KindText(row.Kind) + ": " + row.Text;
        return rows;
    }
    QDateTime DeviceClock() { return port->Sim->WithDevice([](RegSim::Registrator& d) { return d.Clock(); }); }
    quint8 Alarm() { return port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }); }

private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void init()
    {
        port = std::make_unique<TSimPort>();
        port->Sim->WithDevice([](RegSim::Registrator& d) {
            d.SetClock(QDateTime(kOldDate, QTime(4, 5, 6)));
            d.SetAlarmFlags(3);
        });
        device = std::make_unique<TDevice>(port->Path);
        device->RaiseErrors = true;
        device->Open();
        QVERIFY(device->IsOpen());
        log.Clear();
    }

    void cleanup()
    {
        device.reset();
        port.reset();
    }

    // chronyd serves this computer's clock: the device then shows the local wall clock, its
    // alarm is cleared, and the rows name the server and the time set.
    void chronydAnswers()
    {
        TChronyd chronyd;
        QVERIFY2(chronyd.Error().isEmpty(), qPrintable(chronyd.Error()));
        TWorkContext work(log);
        TClockSync sync(device.get(), work);
        QDateTime shown;
        sync.OnTime = [&](TSNTPClient*, const QDateTime&, const QDateTime& local) { shown = local; };
        QVERIFY(sync.Run({chronyd.Server(), "127.0.0.1:" + QString::number(SpareUdpPort())}));
        QCOMPARE(Rows(), QStringList({"Инфо: " + kServer + chronyd.Server(), "Инфо: " + kSynced + TClockSync::DateTimeText(shown)}));
        const QDateTime clock = DeviceClock();
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY2(std::abs(QDateTime(clock.date(), clock.time()).secsTo(QDateTime(now.date(), now.time()))) <= 3,
                 qPrintable(clock.toString(Qt::ISODate)));
        QCOMPARE(Alarm(), quint8(0));
    }

    // The servers are asked in order until one answers; the rest are not asked.
    void serversInOrder_data()
    {
        QTest::addColumn<QStringList>("script");   // per server: "answers", "silent" or a bad name
        QTest::addColumn<bool>("set");
        QTest::newRow("two fail, then the third answers") << QStringList{"silent", "no..such..host", "answers", "silent"} << true;
        QTest::newRow("a bad port fails like a server that is not there") << QStringList{"host:0", "answers"} << true;
        QTest::newRow("none answers") << QStringList{"silent", "silent", "no..such..host"} << false;
    }
    void serversInOrder()
    {
        QFETCH(QStringList, script);
        QFETCH(bool, set);
        const QDateTime utc = Utc("2026-03-10T09:08:07Z");
        TFakeTimeServer answering(Answering(utc));
        TFakeTimeServer silent(Silent());
        QStringList servers;
        QStringList expected;
        bool answered = false;
        int silentAsked = 0;
        for (const QString& entry : script) {
            const QString server = entry == "answers" ? answering.Server() : entry == "silent" ? silent.Server() : entry;
            servers << server;
            if (answered)
                continue;
            silentAsked += entry == "silent" ? 1 : 0;
            expected << "Инфо: " + kServer + server;
            answered = entry == "answers";
            expected << (answered ? "Инфо: " + kSynced + TClockSync::DateTimeText(utc.toLocalTime()) : "Ошибка: " + kSkipped);
        }
        TWorkContext work(log);
        TClockSync sync(device.get(), work);
        int failures = 0;
        sync.OnError = [&](TSNTPClient*, int, const QString&) { ++failures; };
        // A silent server holds the run for a query's whole time: three seconds here, which the
        // answering server, on this computer, never needs.
        std::optional<TestSupport::TShortTimeouts> shorter;
        if (silentAsked > 0)
            shorter.emplace(0.3);
        QCOMPARE(sync.Run(servers), set);
        const QStringList rows = Rows();
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) {
            // The time set is that of the answer, give or take the seconds of the exchange.
            const QString& want = expected[i];
            QVERIFY2(rows[i] == want || (want.contains(kSynced) && rows[i].startsWith("Инфо: " + kSynced)), qPrintable(rows[i]));
        }
        QCOMPARE(failures, int(expected.count(QString("Ошибка: ") + kSkipped)));
        QCOMPARE(silent.Requests().size(), silentAsked);
        if (set) {
            const QDateTime local = utc.toLocalTime();
            QCOMPARE(DeviceClock().date(), local.date());
            QVERIFY(std::abs(DeviceClock().time().secsTo(local.time())) <= 2);
            QCOMPARE(Alarm(), quint8(0));
        } else {
            QCOMPARE(DeviceClock().date(), kOldDate);   // left alone
            QCOMPARE(Alarm(), quint8(3));
        }
    }

    // The server's UTC goes into the device as the wall clock of the computer's zone on that date.
    void daylightSaving_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QDateTime>("wall");
        const auto wall = [](const QString& text) { return QDateTime::fromString(text, Qt::ISODate); };
        QTest::newRow("Berlin, winter") << QByteArray("Europe/Berlin") << Utc("2026-01-20T10:00:00Z")
                                        << wall("2026-01-20T11:00:00");
        QTest::newRow("Berlin, summer") << QByteArray("Europe/Berlin") << Utc("2026-07-20T10:00:00Z")
                                        << wall("2026-07-20T12:00:00");
        QTest::newRow("Berlin, the night of the change") << QByteArray("Europe/Berlin")
                                                         << Utc("2026-03-29T01:30:00Z") << wall("2026-03-29T03:30:00");
        QTest::newRow("Moscow, summer") << QByteArray("Europe/Moscow") << Utc("2026-07-20T21:30:00Z")
                                        << wall("2026-07-21T00:30:00");
    }
    void daylightSaving()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, utc);
        QFETCH(QDateTime, wall);
        const QByteArray saved = qgetenv("TZ");
        SetZone(zone);
        TFakeTimeServer server(Answering(utc));
        TWorkContext work(log);
        TClockSync sync(device.get(), work);
        const bool set = sync.Run({server.Server()});
        const QDateTime clock = DeviceClock();
        const QString logged = log.Rows().value(1).Text;
        SetZone(saved);
        QVERIFY(set);
        QCOMPARE(clock.date(), wall.date());
        QVERIFY2(std::abs(clock.time().secsTo(wall.time())) <= 2, qPrintable(clock.toString(Qt::ISODate)));
        QVERIFY2(logged.contains(wall.time().toString("mm:ss")), qPrintable(logged));
    }

    // The device's clock holds the years 2000 to 2099 of the wall clock: a server's time outside
    // them counts as no answer and the clock is left alone, never written a century off.
    void yearsTheDeviceClockHolds_data()
    {
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<bool>("taken");
        QTest::newRow("1970: a server whose clock was never set") << Utc("1970-01-01T00:00:00Z") << false;
        QTest::newRow("1999") << Utc("1999-12-30T12:00:00Z") << false;
        QTest::newRow("2000") << Utc("2000-01-02T12:00:00Z") << true;
        QTest::newRow("2099") << Utc("2099-12-30T12:00:00Z") << true;
        QTest::newRow("2100: would read as 2000") << Utc("2100-01-02T12:00:00Z") << false;
    }
    void yearsTheDeviceClockHolds()
    {
        QFETCH(QDateTime, utc);
        QFETCH(bool, taken);
        TFakeTimeServer server(Answering(utc));
        TWorkContext work(log);
        TClockSync sync(device.get(), work);
        QCOMPARE(sync.Run({server.Server()}), taken);
        QCOMPARE(Rows().contains("Ошибка: " + kSkipped), !taken);
        QCOMPARE(DeviceClock().date(), taken ? utc.toLocalTime().date() : kOldDate);
    }

    // The device is lost while its clock is written: the run ends with the failure, and no
    // further server is asked.
    void deviceLostWhileSettingTheClock()
    {
        TFakeTimeServer server(Answering(Utc("2026-03-10T09:08:07Z")));
        port->Sim->HangUp();
        TWorkContext work(log);
        TClockSync sync(device.get(), work);
        QVERIFY_THROWS_EXCEPTION(EException, sync.Run({server.Server(), server.Server()}));
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(Rows(), QStringList{"Инфо: " + kServer + server.Server()});
    }
};

QTEST_MAIN(TestClockSync)
#include "tst_ClockSync.moc"
