// The SNTP client against chronyd on loopback and against a scripted server: the time and the
// offset of a good reply, the replies it must ignore, the ones that end a query, the failures it
// reports, and the timestamp arithmetic.
#include "TimeServers.h"
#include "TestSupport.h"

#include "Clock.h"
#include "Exception.h"
#include "uSNTP.h"

#include <QLocale>
#include <QTimer>
#include <QtTest>
#include <optional>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {
const double kClockScale = 0.05;

struct TOutcome {
    QList<QDateTime> times;
    QList<int> codes;
    QStringList messages;
    bool offThread = false;
};

// One query of the client at the server, with what its events reported.
TOutcome Ask(TSNTPClient& client, const QString& host, quint16 port)
{
    TOutcome outcome;
    client.Host = host;
    client.Port = port;
    client.OnTime = [&](TSNTPClient* sender, const QDateTime& time) {
        outcome.offThread = outcome.offThread || QThread::currentThread() != qApp->thread() || sender != &client;
        outcome.times << time;
    };
    client.OnError = [&](TSNTPClient* sender, int code, const QString& message) {
        outcome.offThread = outcome.offThread || QThread::currentThread() != qApp->thread() || sender != &client;
        outcome.codes << code;
        outcome.messages << message;
    };
    client.Query();
    return outcome;
}

QDateTime Utc(const QString& text) { return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC(); }

void SetZone(const QByteArray& zone)
{
    qputenv("TZ", zone);
    tzset();
}
}

Q_DECLARE_METATYPE(QList<TSntpReply>)

class TestSNTPClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(kClockScale); }

    void defaults()
    {
        TSNTPClient client;
        QCOMPARE(client.Port, quint16(123));
        QVERIFY(!client.Host.isEmpty());
        QCOMPARE(client.Difference(), 0.0);
        QVERIFY(client.aSecsDiffDisp().isEmpty());
    }

    // A real server: chronyd gives the request's transmit value back, so its answer is taken.
    void chronydAnswers()
    {
        TChronyd chronyd;
        QVERIFY2(chronyd.Error().isEmpty(), qPrintable(chronyd.Error()));
        TSNTPClient client;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const TOutcome outcome = Ask(client, "127.0.0.1", chronyd.Port());
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(outcome.codes, QList<int>());
        QCOMPARE(outcome.times.size(), 1);
        QVERIFY(!outcome.offThread);
        const QDateTime time = outcome.times.first();
        QCOMPARE(time.timeSpec(), Qt::UTC);
        // chronyd serves the system clock, which it never changes here.
        QVERIFY2(time >= before.addMSecs(-50) && time <= after.addMSecs(50), qPrintable(time.toString(Qt::ISODateWithMs)));
        QVERIFY(std::abs(client.Difference() * 86400) < 0.5);
        const QString shown = client.aSecsDiffDisp();
        const QString point = QLocale::system().decimalPoint();
        QVERIFY2(QRegularExpression("^-?\\d+" + QRegularExpression::escape(point) + "\\d{3}$").match(shown).hasMatch(),
                 qPrintable(shown));
        // A second query starts from cleared results and asks again.
        const TOutcome again = Ask(client, "localhost", chronyd.Port());
        QCOMPARE(again.times.size(), 1);
        QVERIFY(again.times.first() >= time);
    }

    // What the client sends: 48 bytes, version 4 in client mode, a value of its own in the
    // transmit field, new for every request, every other field zero.
    void request()
    {
        TFakeTimeServer server([](const QByteArray&) { return QList<QByteArray>(); });
        TSNTPClient client;
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        client.Query();
        client.Query();
        QCOMPARE(server.Requests().size(), 2);
        for (const QByteArray& request : server.Requests()) {
            QCOMPARE(request.size(), 48);
            QCOMPARE(quint8(request[0]), quint8(0x23));
            QCOMPARE(request.mid(1, 39), QByteArray(39, '\0'));
            QVERIFY(request.mid(40) != QByteArray(8, '\0'));
        }
        QVERIFY(server.Requests().first().mid(40) != server.Requests().last().mid(40));
    }

    // Replies that are no time are dropped and the client keeps waiting: a good one after them
    // still counts, and without one the query fails with -1 once the waits are used up.
    void invalidRepliesIgnored_data()
    {
        QTest::addColumn<QList<TSntpReply>>("replies");
        QTest::addColumn<bool>("answered");
        const QDateTime t = Utc("2026-03-01T10:20:30.250Z");
        TSntpReply good;
        good.transmit = t;
        TSntpReply stratum0 = good;
        stratum0.stratum = 0;
        TSntpReply stratum16 = good;
        stratum16.stratum = 16;
        TSntpReply clientMode = good;
        clientMode.head = 0x23;
        TSntpReply broadcastMode = good;
        broadcastMode.head = 0x25;
        TSntpReply zeroTransmit;
        zeroTransmit.receive = t;
        TSntpReply unsynchronised = good;
        unsynchronised.head = 0xE4;   // leap indicator 3: the server's clock is not set
        // A responder that gives nothing back, or another request's value: no answer to this one.
        TSntpReply zeroOriginate = good;
        zeroOriginate.originate = QByteArray(8, '\0');
        zeroOriginate.transmit = Utc("2031-01-01T00:00:00.000Z");
        TSntpReply foreignOriginate = good;
        foreignOriginate.originate = TSNTPClient::WriteTimestamp(t.addSecs(-1000));
        QTest::newRow("stratum 0") << QList<TSntpReply>{stratum0} << false;
        QTest::newRow("stratum 16") << QList<TSntpReply>{stratum16} << false;
        QTest::newRow("client mode") << QList<TSntpReply>{clientMode} << false;
        QTest::newRow("broadcast mode") << QList<TSntpReply>{broadcastMode} << false;
        QTest::newRow("zero transmit seconds") << QList<TSntpReply>{zeroTransmit} << false;
        QTest::newRow("leap indicator 3") << QList<TSntpReply>{unsynchronised} << false;
        QTest::newRow("zero originate") << QList<TSntpReply>{zeroOriginate} << false;
        QTest::newRow("originate of another request") << QList<TSntpReply>{foreignOriginate} << false;
        QTest::newRow("stratum 15 is a time") << QList<TSntpReply>{[&] { auto r = good; r.stratum = 15; return r; }()}
                                              << true;
        QTest::newRow("bad replies, then a good one")
            << QList<TSntpReply>{stratum0, clientMode, zeroTransmit, unsynchronised, zeroOriginate, foreignOriginate, good}
            << true;
    }
    void invalidRepliesIgnored()
    {
        QFETCH(QList<TSntpReply>, replies);
        QFETCH(bool, answered);
        TFakeTimeServer server([&](const QByteArray& request) {
            QList<QByteArray> datagrams;
            for (const TSntpReply& reply : replies)
                datagrams << reply.Bytes(request);
            return datagrams;
        });
        TSNTPClient client;
        // Without a time the query waits its whole time: shortened, as nothing is to come.
        std::optional<TestSupport::TShortTimeouts> shorter;
        if (!answered)
            shorter.emplace(kClockScale);
        const TOutcome outcome = Ask(client, "127.0.0.1", server.Port());
        QCOMPARE(server.Requests().size(), 1);
        if (answered) {
            QCOMPARE(outcome.times, QList<QDateTime>{replies.last().transmit});
            QCOMPARE(outcome.codes, QList<int>());
        } else {
            QCOMPARE(outcome.times, QList<QDateTime>());
            QCOMPARE(outcome.codes, QList<int>{-1});
            QCOMPARE(client.Difference(), 0.0);
            QVERIFY(client.aSecsDiffDisp().isEmpty());
        }
    }

    // A short or empty datagram ends the query without a time and without an error.
    void shortDatagramEndsQuery_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("47 bytes") << 47;
        QTest::newRow("1 byte") << 1;
        QTest::newRow("empty") << 0;
    }
    void shortDatagramEndsQuery()
    {
        QFETCH(int, size);
        TSntpReply shortReply;
        shortReply.transmit = QDateTime::currentDateTimeUtc();
        shortReply.size = size;
        TSntpReply good;
        good.transmit = QDateTime::currentDateTimeUtc();
        TFakeTimeServer server(
            [&](const QByteArray& request) { return QList<QByteArray>{shortReply.Bytes(request), good.Bytes(request)}; });
        TSNTPClient client;
        const TOutcome outcome = Ask(client, "127.0.0.1", server.Port());
        QCOMPARE(outcome.times, QList<QDateTime>());
        QCOMPARE(outcome.codes, QList<int>());
        QVERIFY(client.aSecsDiffDisp().isEmpty());
    }

    // The offset: ((receive - send) + (transmit - arrival)) / 2, the request's moment of sending
    // being the client's own.
    void offset()
    {
        TFakeTimeServer server([&](const QByteArray& request) {
            TSntpReply reply;
            reply.receive = reply.transmit = QDateTime::currentDateTimeUtc().addSecs(100);
            return QList<QByteArray>{reply.Bytes(request)};
        });
        TSNTPClient client;
        const TOutcome outcome = Ask(client, "127.0.0.1", server.Port());
        QCOMPARE(outcome.times.size(), 1);
        const double seconds = client.Difference() * 86400;
        QVERIFY2(std::abs(seconds - 100.0) < 0.5, qPrintable(QString::number(seconds)));
        QLocale locale = QLocale::system();
        QVERIFY2(std::abs(locale.toDouble(client.aSecsDiffDisp()) - seconds) < 0.0006, qPrintable(client.aSecsDiffDisp()));
    }

    // A server that answers with a stream of replies that are no time holds the query no longer
    // than a silent one: the query ends when its time is up, before the stream's good reply.
    void streamOfInvalidRepliesEndsInTime()
    {
        // A query's 10 s take 2 s here; the stream, a reply every 20 ms, lasts three times longer.
        const TestSupport::TShortTimeouts shorter(0.2);
        TSntpReply invalid;
        invalid.stratum = 0;
        invalid.transmit = Utc("2026-03-01T10:20:30.250Z");
        TSntpReply good;
        good.transmit = invalid.transmit;
        TFakeTimeServer server(
            [&](const QByteArray& request) { return QList<QByteArray>(300, invalid.Bytes(request)) << good.Bytes(request); },
            0, 20);
        TSNTPClient client;
        const TOutcome outcome = Ask(client, "127.0.0.1", server.Port());
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(outcome.times, QList<QDateTime>());
        QCOMPARE(outcome.codes, QList<int>{-1});
    }

    // Nobody answers: -1 after the waits; a port the system reports closed: its error number.
    void noAnswer_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<int>("code");
        QTest::newRow("silent server") << true << -1;
        QTest::newRow("closed port") << false << int(ECONNREFUSED);
    }
    void noAnswer()
    {
        QFETCH(bool, listening);
        QFETCH(int, code);
        std::unique_ptr<TFakeTimeServer> server;
        quint16 port = SpareUdpPort();
        if (listening) {
            server = std::make_unique<TFakeTimeServer>([](const QByteArray&) { return QList<QByteArray>(); });
            port = server->Port();
        }
        TSNTPClient client;
        const TestSupport::TShortTimeouts shorter(kClockScale);
        const TOutcome outcome = Ask(client, "127.0.0.1", port);
        QCOMPARE(outcome.times, QList<QDateTime>());
        QCOMPARE(outcome.codes, QList<int>{code});
        QCOMPARE(outcome.messages.first().isEmpty(), code < 0);
        QVERIFY(!outcome.offThread);
    }

    void unresolvableName()
    {
        TSNTPClient client;
        // An empty label: the resolver refuses the name without asking any name server.
        const TOutcome outcome = Ask(client, "no..such..host", 123);
        QCOMPARE(outcome.times, QList<QDateTime>());
        QCOMPARE(outcome.codes, QList<int>{-1});
        QCOMPARE(outcome.messages, QStringList{QString()});
    }

    void resolveHost_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "" << "0.0.0.0";
        QTest::newRow("name") << "localhost" << "127.0.0.1";
        QTest::newRow("address") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("three parts") << "10.1.2" << "";
        QTest::newRow("part above 255") << "10.1.2.300" << "";
        QTest::newRow("digit, then a name") << "1time.example" << "";
        QTest::newRow("unresolvable name") << "no..such..host" << "";
    }
    void resolveHost()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QCOMPARE(TSNTPClient::ResolveHost(text), address);
    }

    // The handlers run on the caller's thread while it keeps processing its events; what they
    // throw leaves Query, and the client can query again afterwards.
    void handlersOnCallerThread()
    {
        TSntpReply reply;
        reply.transmit = Utc("2026-05-05T05:05:05.500Z");
        TFakeTimeServer server([&](const QByteArray& request) { return QList<QByteArray>{reply.Bytes(request)}; }, 100);
        TSNTPClient client;
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        bool timerRan = false;
        QTimer::singleShot(0, [&] { timerRan = true; });
        client.OnTime = [](TSNTPClient*, const QDateTime&) { throw EException("device lost"); };
        try {
            client.Query();
            QFAIL("the handler's exception did not leave Query");
        } catch (const EException& e) {
            QCOMPARE(e.Message(), QString("device lost"));
        }
        QVERIFY(timerRan);
        QList<QDateTime> times;
        client.OnTime = [&](TSNTPClient*, const QDateTime& time) { times << time; };
        client.Query();
        QCOMPARE(times, QList<QDateTime>{reply.transmit});
    }

    void fraction_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<quint32>("fraction");
        QTest::newRow("0") << 0 << 0u;
        QTest::newRow("500: tie to even") << 500 << 2147483648u;
        QTest::newRow("250") << 250 << 1073741824u;    // 1073741823.75
        QTest::newRow("1") << 1 << 4294967u;           // 4294967.295
        QTest::newRow("999") << 999 << 4290672328u;    // 4290672327.705
    }
    void fraction()
    {
        QFETCH(int, ms);
        QFETCH(quint32, fraction);
        QCOMPARE(TSNTPClient::EncodeFraction(ms), fraction);
        const QByteArray bytes = TSNTPClient::WriteTimestamp(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
        QCOMPARE(quint32(quint8(bytes[4])) << 24 | quint32(quint8(bytes[5])) << 16 | quint32(quint8(bytes[6])) << 8
                     | quint8(bytes[7]),
                 fraction);
    }

    // Timestamps go out and come back as the same instant, also past the end of the first era
    // of 2^32 seconds (2036-02-07 06:28:16 UTC).
    void timestamps_data()
    {
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QByteArray>("seconds");
        QTest::newRow("1970") << Utc("1970-01-01T00:00:00.000Z") << QByteArray::fromHex("83aa7e80");
        QTest::newRow("2026") << Utc("2026-12-15T04:30:00.500Z") << QByteArray::fromHex("eecb40c8");
        QTest::newRow("last second of the era") << Utc("2036-02-07T06:28:15.000Z") << QByteArray::fromHex("ffffffff");
        QTest::newRow("2040") << Utc("2040-01-01T00:00:00.000Z") << QByteArray::fromHex("0754fd00");
    }
    void timestamps()
    {
        QFETCH(QDateTime, utc);
        QFETCH(QByteArray, seconds);
        const QByteArray bytes = TSNTPClient::WriteTimestamp(utc);
        QCOMPARE(bytes.left(4).toHex(), seconds.toHex());
        QCOMPARE(TSNTPClient::FromSecondsSince1900(TSNTPClient::ReadTimestamp(bytes.constData())), utc);
    }

    // The wall clock of the zone for the date: daylight saving where the zone has it.
    void utcToLocal_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QDateTime>("wall");
        const auto wall = [](const QString& text) { return QDateTime::fromString(text, Qt::ISODate); };
        QTest::newRow("Berlin, winter") << QByteArray("Europe/Berlin") << Utc("2026-01-15T12:00:00.000Z")
                                        << wall("2026-01-15T13:00:00");
        QTest::newRow("Berlin, summer") << QByteArray("Europe/Berlin") << Utc("2026-07-15T12:00:00.000Z")
                                        << wall("2026-07-15T14:00:00");
        QTest::newRow("New York, winter") << QByteArray("America/New_York") << Utc("2026-01-15T12:00:00.000Z")
                                          << wall("2026-01-15T07:00:00");
        QTest::newRow("New York, summer") << QByteArray("America/New_York") << Utc("2026-07-15T12:00:00.000Z")
                                          << wall("2026-07-15T08:00:00");
        QTest::newRow("Moscow, no daylight saving") << QByteArray("Europe/Moscow") << Utc("2026-07-15T12:00:00.000Z")
                                                    << wall("2026-07-15T15:00:00");
    }
    void utcToLocal()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, utc);
        QFETCH(QDateTime, wall);
        const QByteArray saved = qgetenv("TZ");
        SetZone(zone);
        const QDateTime local = TSNTPClient::UtcToLocal(utc);
        SetZone(saved);
        QCOMPARE(local.date(), wall.date());
        QCOMPARE(local.time(), wall.time());
        QCOMPARE(TSNTPClient::UtcToLocal(QDateTime()), QDateTime());
    }
};

QTEST_MAIN(TestSNTPClient)
#include "tst_SNTPClient.moc"
