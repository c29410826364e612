// The command protocol against the registrator emulator over a pseudo-terminal: the exact bytes
// on the wire, the status and timeout errors, opening, closing and the trace lines.
#include "SimPort.h"
#include "TestSupport.h"

#include "Exception.h"
#include "SerialPort.h"
#include "SystemText.h"
#include "uDevice.h"
#include "uDeviceConst.h"

#include <QElapsedTimer>
#include <QtTest>
#include <cstring>
#include <functional>

namespace {
// One call of OnError, copied out of the handler so that the tests can check the number, the order
// and the text of the reports after the operation has returned.
struct TErrorSeen {
    quint8 Code;
    QString Message;
};

// Commands of the exchange, each with the length of its answer.
QStringList Commands(const TSimPort& port)
{
    QStringList lines;
    // The answer's length counts the status byte that closes a read, so a 512-byte block shows as
    // /513, and an address command, answered by its status alone, as /1.
    for (const RegSim::Exchange& e : port.Sim->Exchanges())
        lines << QString::fromLatin1(e.command.toHex(' ')) + QString(" /%1").arg(e.answer.size());
    return lines;
}
}

class TestDeviceProtocol : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void readsOnTheWire()
    {
        TSimPort port;
        TDevice device(port.Path);
        // With errors raised, a failed exchange ends the test at once. Otherwise it would go to
        // OnError, which is not set here, and could show only later as wrong bytes.
        device.RaiseErrors = true;
        device.Open();
        QVERIFY(device.IsOpen());

        char buffer[2048];
        port.Sim->ClearExchanges();
        device.ReadBlock(Dev::MAX_TIME, buffer, 4);
        // Command 80 carries the address low byte first, so 00 44 00 00 is 0x4400. The count after
        // 81 is low byte first too, and the data come before the closing f0: 90 01 00 00 is 0x190,
        // or 400.
        QCOMPARE(port.Wire(), QStringList({"80 00 44 00 00 -> f0", "81 04 00 -> 90 01 00 00 f0"}));
        QCOMPARE(QByteArray(buffer, 4), QByteArray::fromHex("90010000"));

        port.Sim->ClearExchanges();
        device.ReadBlock(Dev::DATA0, buffer, 512); // one block, not 512
        QCOMPARE(Commands(port), QStringList({"80 00 00 00 01 /1", "81 01 00 /513"}));

        port.Sim->ClearExchanges();
        device.ReadBlock(Dev::USER0, buffer, 2048);
        // At USER0 and DATA0 the count is in blocks of 512 bytes, at the low addresses in bytes.
        // The same 81 04 00 that brought 4 data bytes from MAX_TIME brings 4 × 512 = 2048 here, so
        // the length of an answer depends on the address set before it.
        QCOMPARE(Commands(port), QStringList({"80 00 00 80 00 /1", "81 04 00 /2049"}));
        // The card's number is text at offset 1536 of the record, closed by a zero byte. The
        // length 6 is given so that this zero is compared too; without it the QByteArray would end
        // before it.
        QCOMPARE(QByteArray(buffer + 1536, 6), QByteArray("10452\0", 6));

        port.Sim->ClearExchanges();
        QCOMPARE(device.SerialNumber(), QString("Z3120417"));
        QCOMPARE(Commands(port), QStringList({"80 00 02 00 00 /1", "81 10 00 /17"}));
        QCOMPARE(device.SerialNumber(), QString("Z3120417"));
        QCOMPARE(port.Sim->Exchanges().size(), 2); // the second call reads nothing
    }

    void writesOnTheWire()
    {
        TSimPort port;
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();

        port.Sim->ClearExchanges();
        const char five = 5;
        device.WriteBlock(Dev::CUR_USER, &five, 1);
        // A write goes through the memory at address 0: the bytes are put there, one per 83
        // command, then the target address is set and 84 commits them. The second address has to
        // come between the bytes and the commit, because 84 carries no address of its own.
        QCOMPARE(port.Wire(), QStringList({"80 00 00 00 00 -> f0", "83 05 -> f0", "80 00 30 00 00 -> f0", "84 -> f0"}));
        QCOMPARE(port.Sim->Device().ReadU8(Dev::CUR_USER), quint8(5));

        // 700 bytes: a 512-byte piece, then 188 bytes committed at address + 512.
        QByteArray data(700, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 + 3);
        const quint32 address = Dev::USER0 + 4 * Dev::USER_SIZE;
        port.Sim->ClearExchanges();
        device.WriteBlock(address, data.constData(), quint16(data.size()));
        const QStringList wire = port.Wire();
        // Each piece takes one command to go to address 0, one per byte, one for the target and
        // one for the commit: 515 for 512 bytes, 191 for 188, 706 together. The second piece
        // therefore starts at index 515 and its bytes run from 516 to 703.
        QCOMPARE(wire.size(), 1 + 512 + 2 + 1 + 188 + 2);
        QCOMPARE(wire[0], QString("80 00 00 00 00 -> f0"));
        QCOMPARE(wire[1], QString("83 03 -> f0"));
        QCOMPARE(wire[513], QString("80 00 20 80 00 -> f0"));
        QCOMPARE(wire[514], QString("84 -> f0"));
        QCOMPARE(wire[515], QString("80 00 00 00 00 -> f0"));
        // data[512] is 512 × 7 + 3 = 3587, which leaves 3 in a byte. The cast to quint8 keeps
        // values from 128 up from turning negative, and the width of 2 filled with '0' gives "03"
        // and not "3".
        QCOMPARE(wire[516], QString("83 %1 -> f0").arg(quint8(data[512]), 2, 16, QChar('0')));
        QCOMPARE(wire[704], QString("80 00 22 80 00 -> f0"));
        QCOMPARE(wire[705], QString("84 -> f0"));
        QCOMPARE(port.Sim->Device().Read(address, 700), data);

        port.Sim->ClearExchanges();
        device.SetClock(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        // The clock's seven bytes go straight to its own address: there is no pass through address
        // 0 and no 84 at the end, unlike the two writes above.
        QCOMPARE(port.Wire(), QStringList({"80 00 20 00 00 -> f0", "83 00 -> f0", "83 00 -> f0", "83 00 -> f0",
                                           "83 06 -> f0", "83 01 -> f0", "83 81 -> f0", "83 00 -> f0"}));
        QCOMPARE(port.Sim->Device().Clock().date(), QDate(2000, 1, 1));

        port.Sim->ClearExchanges();
        device.ClearAlarm();
        QCOMPARE(port.Wire(), QStringList({"85 00 -> f0"}));
        device.ClearMeasurements();
        QCOMPARE(port.Sim->Device().ReadU32(Dev::STORED), 0u);
    }

    void statusErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("FD") << 0xFD << " [hFD] Недопустимый адрес при операциях обмена данными.";
        QTest::newRow("FA") << 0xFA
                            << " [hFA] Команда выполнена неуспешно. Ошибка зафиксирована, но неизвестна. "
                               "(Нераспознанная ошибка).";
        QTest::newRow("FC") << 0xFC << " [hFC] Попытка записи в защищенный раздел.";
        QTest::newRow("FE") << 0xFE << " [hFE] Принятая команда неизвестна (нераспознанная, ошибочная команда).";
        QTest::newRow("FF") << 0xFF << " [hFF] Недопустимая команда (недопустима в текущем состоянии аппарата).";
        // A status without a text of its own is still an error: the message is empty, yet the
        // exception is raised and OnError is called. Code that tells a failure by a non-empty
        // message would miss this row and the next.
        QTest::newRow("00") << 0x00 << "";
        QTest::newRow("F5") << 0xF5 << "";
    }
    void statusErrors()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        RegSim::Options options;
        // The replaced status is that of the first command, which sets the address. Both halves of
        // the test thus fail before the read command, and the command count shows what each does
        // next.
        options.statusAtCommand = 1;
        options.statusByte = quint8(status);
        {
            // Raising: the first error ends the operation with exactly the message.
            TSimPort port(options);
            TDevice device(port.Path);
            device.RaiseErrors = true;
            device.Open();
            char buffer[4];
            try {
                device.ReadBlock(Dev::MAX_TIME, buffer, 4);
                // QFAIL records the failure and returns from the test; it does not throw, so the
                // catch below does not see it.
                QFAIL("no exception");
            } catch (const EException& e) {
                QCOMPARE(e.Message(), message);
            }
            QCOMPARE(port.Sim->CommandCount(), 1);
        }
        {
            // Not raising: OnError hears it and the operation goes on to its end.
            TSimPort port(options);
            TDevice device(port.Path);
            QList<TErrorSeen> seen;
            device.OnError = [&](TDevice*, quint8 code, const QString& text) { seen.append({code, text}); };
            device.Open();
            char buffer[4];
            device.ReadBlock(Dev::MAX_TIME, buffer, 4);
            QCOMPARE(seen.size(), 1);
            QCOMPARE(int(seen[0].Code), status);
            QCOMPARE(seen[0].Message, message);
            // The read command went out although the address was refused, so a caller that does
            // not raise has to heed OnError before it uses the buffer.
            QCOMPARE(port.Sim->CommandCount(), 2);
        }
    }

    void noAnswer()
    {
        RegSim::Options options;
        options.noAnswerFromCommand = 1;
        TSimPort port(options);
        TDevice device(port.Path);
        // A named object, so that it lives until the test returns and spans the ClearAlarm calls
        // as well; a temporary would be gone after this line.
        const TestSupport::TShortTimeouts nothingAnswers;
        device.Open();
        QList<TErrorSeen> seen;
        device.OnError = [&](TDevice*, quint8 code, const QString& text) { seen.append({code, text}); };
        char buffer[4];
        device.ReadBlock(Dev::MAX_TIME, buffer, 4);
        // Each missing status byte is reported twice (no byte, then byte 0), the missing data once.
        QList<int> codes;
        for (const TErrorSeen& e : seen)
            codes << e.Code;
        // 5 and 0 belong to the status of the address, 0x12 to the four data bytes, the last 5 and
        // 0 to the status after them. Since nothing is raised, the read runs through all three
        // waits.
        QCOMPARE(codes, QList<int>({5, 0, 0x12, 5, 0}));
        QCOMPARE(seen[0].Message, QString("[Device ADDRESS Error] Ошибка записи адреса"));
        QCOMPARE(seen[2].Message, QString("[Device ReadFlashBlock] Error write READ data"));

        device.RaiseErrors = true;
        // The missing status of ClearAlarm is raised with the same text as the missing address
        // status above, so the text does not tell which command went unanswered. This call checks
        // the type, the next one the words.
        QVERIFY_THROWS_EXCEPTION(EException, device.ClearAlarm());
        try {
            device.ClearAlarm();
        } catch (const EException& e) {
            QCOMPARE(e.Message(), QString("[Device ADDRESS Error] Ошибка записи адреса"));
        }
    }

    // A device that goes silent during a read, at the real timeouts: the read gives up after the
    // status timeout when its first byte does not come (not after 500 ms per byte requested), and
    // after the gap between two bytes once bytes have flowed; a read that keeps flowing at line
    // speed is not cut short however long it takes.
    void silentDeviceAtTheRealTimeouts_data()
    {
        QTest::addColumn<int>("noAnswerFrom");   // the command from which nothing comes back
        QTest::addColumn<qint64>("silentAfter");   // bytes sent before the device falls silent
        QTest::addColumn<quint32>("address");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("received");   // -1: the read succeeds
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("belowMs");
        // The address is answered, the read is not. At 500 ms for each of the 16 bytes the wait
        // would take 8000 ms, which the upper bound of 4500 rules out.
        QTest::newRow("silent after the read command") << 2 << qint64(-1) << Dev::SN << 16 << 0 << 1500 << 4500;
        // The limit counts all bytes sent: the first is the status of the address command, which
        // leaves 100 of the 512 data bytes.
        QTest::newRow("silent in the middle of a block") << 0 << qint64(1 + 100) << Dev::DATA0 << 512 << 100 << 500
                                                         << 1400;
        QTest::newRow("64 blocks at line speed") << 0 << qint64(-1) << Dev::DATA0 << 64 * 512 << -1 << 1500 << 60000;
    }
    void silentDeviceAtTheRealTimeouts()
    {
        QFETCH(int, noAnswerFrom);
        QFETCH(qint64, silentAfter);
        QFETCH(quint32, address);
        QFETCH(int, size);
        QFETCH(int, received);
        QFETCH(int, atLeastMs);
        QFETCH(int, belowMs);
        RegSim::Options options;
        options.throttle = true;
        options.noAnswerFromCommand = noAnswerFrom;
        options.silentAfterBytes = silentAfter;
        TSimPort port(options);
        QStringList traced;   // outlives the device, whose destructor still traces its closing
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        QVERIFY(device.IsOpen());
        QByteArray buffer(size, '\0');
        device.TraceEnabled = true;
        device.OnTrace = [&](QObject*, bool, const QString& text) { traced << text; };

        QElapsedTimer elapsed;
        elapsed.start();
        QString error;
        try {
            // The longest row asks for 64 × 512 = 32768 bytes, which fits quint16. A row of 128
            // blocks would be 65536 and wrap to 0.
            device.ReadBlock(address, buffer.data(), quint16(size));
        } catch (const EException& e) {
            error = e.Message();
        }
        const qint64 ms = elapsed.elapsed();

        QVERIFY2(ms >= atLeastMs && ms < belowMs, qPrintable(QString::number(ms)));
        if (received < 0) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // The last line traced is the status after the data, which shows that the read ran to
            // its proper end.
            QCOMPARE(traced.last(), QString("$F0"));
            return;
        }
        QCOMPARE(error, QString("[Device ReadFlashBlock] Error write READ data"));
        const QByteArray sent = port.Sim->Exchanges().last().answer;
        QCOMPARE(sent.size(), received);
        // What arrived before the silence stays at the front of the buffer, although the read
        // failed.
        QCOMPARE(buffer.left(received), sent);
    }

    void openAndClose()
    {
        TSimPort port;
        QStringList events;
        const auto attach = [&](TDevice& d) {
            d.OnConnected = [&](TDevice*) { events << "connected"; };
            d.OnDisconnected = [&](TDevice*) { events << "disconnected"; };
            d.OnTrace = [&](QObject*, bool isError, const QString& text) {
                // Inside a lambda QVERIFY returns from the lambda alone: a failure is recorded,
                // the line is not added and the test goes on.
                QVERIFY(!isError);
                events << text;
            };
        };
        {
            TDevice never(port.Path);
            attach(never);
            never.Close();
            // Closing a device that was never opened still tells both the handler and the trace,
            // the handler first.
            QCOMPARE(events, QStringList({"disconnected", "Порт закрыт [" + port.Path + "]"}));
        }
        // This comes after the scope of never, so whatever its destructor reported is dropped as
        // well.
        events.clear();
        TDevice device(port.Path);
        attach(device);
        device.RaiseErrors = true;
        device.Open();
        QCOMPARE(events, QStringList({"connected", "Связь с прибором успешно установлена. Порт [" + port.Path + "]"}));

        // Opened without sharing: a second link to the same port finds no device.
        TDevice second(port.Path);
        second.RaiseErrors = true;
        try {
            second.Open();
            QFAIL("opened twice");
        } catch (const EException& e) {
            QCOMPARE(e.Message(), QString("[Device Error] Устройство не найдено."));
        }
        QVERIFY(!second.IsOpen());

        // Opening again closes first.
        events.clear();
        device.Open();
        QCOMPARE(events.first(), QString("disconnected"));
        QVERIFY(device.IsOpen());
    }

    void openFailures()
    {
        TSimPort port;
        TDevice missing("/dev/no-such-registrator");
        QList<TErrorSeen> seen;
        missing.OnError = [&](TDevice*, quint8 code, const QString& text) { seen.append({code, text}); };
        missing.Open();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Code, quint8(0));
        QCOMPARE(seen[0].Message, QString("[Device Error] Устройство не найдено."));
        QVERIFY(!missing.IsOpen());

        // A port that is no bridge stays closed without a report; the next command fails with
        // the system's error for a port that is not open.
        BridgePorts::Install(std::make_unique<TFixedPortList>(QStringList{port.Path}),
                             std::make_unique<TNamedBridgeCheck>(QStringList()));
        // The list now offers the path, but the bridge check is given no names, so the port is
        // turned down. This differs from the missing path above, where an error is reported.
        TDevice foreign(port.Path);
        foreign.RaiseErrors = true;
        bool connected = false;
        foreign.OnConnected = [&](TDevice*) { connected = true; };
        foreign.Open();
        QVERIFY(!foreign.IsOpen());
        QVERIFY(!connected);
        try {
            foreign.ClearAlarm();
            QFAIL("a closed port answered");
        } catch (const EException& e) {
            QCOMPARE(e.Message(), SystemText::OfCode(EBADF));
        }
        QCOMPARE(port.Sim->CommandCount(), 0);
    }

    // The real platform calls on a port that is no CP210x: not listed, not accepted.
    void realBridgeCallsRejectAPseudoTerminal()
    {
        TSimPort port;
        TQtSerialPort serial;
        // The port has to open first; otherwise the refusal below could be due to a closed port
        // and would say nothing about a pseudo-terminal.
        QCOMPARE(serial.Open(port.Path), TPortOpenResult::Opened);
        QVERIFY(!TSysfsBridgeCheck().IsBridge(serial));
        QVERIFY(!TUsbBridgePortList().Ports().contains(port.Path));
    }

    void traceLines()
    {
        TSimPort port;
        QStringList lines; // outlives the device, whose destructor still traces its closing
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.OnTrace = [&](QObject* sender, bool, const QString& text) {
            QCOMPARE(sender, &device);
            lines << text;
        };
        device.Open();
        // Opening is traced even while TraceEnabled is off. Its line is dropped so that the check
        // below speaks of the read alone.
        lines.clear();
        char buffer[512];
        device.ReadBlock(Dev::DATA0, buffer, 512);
        QVERIFY(lines.isEmpty()); // per-exchange lines only when enabled

        device.TraceEnabled = true;
        device.ReadBlock(Dev::DATA0, buffer, 512);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QString("$F0"));
        QVERIFY(lines[1].startsWith("set READ {512 bytes} --> $"));
        // The text before the first dollar sign is 25 characters long and each byte takes four,
        // its space included: 25 + 512 × 4 = 2073. The mid(25) below skips the same prefix.
        QCOMPARE(lines[1].size(), 2073);
        QCOMPARE(lines[1].mid(25), HexText(buffer, 512));
        QCOMPARE(lines[2], QString("$F0"));

        lines.clear();
        device.SetClock(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        QCOMPARE(lines.last(), QString("set WRITE {7 bytes} --> $00 $00 $00 $06 $01 $81 $00 "));
        // One status line for the address, one for each of the seven bytes, and the summary after
        // them: 1 + 7 + 1.
        QCOMPARE(lines.size(), 9);
    }
};

QTEST_MAIN(TestDeviceProtocol)
#include "tst_DeviceProtocol.moc"
