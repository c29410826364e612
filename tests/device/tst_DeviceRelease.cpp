// The cable pulled while the device works: the removal notice, handled on the window's thread
// while work on another thread has the device, cuts it off. The work's operation fails with the
// program's exception at its next exchange, named by the innermost named operation, and the
// device is released on its home thread once the work has unwound. Run it under AddressSanitizer
// (ZORVEL3_ASAN) to see that nothing is touched after it is freed.
#include "SimPort.h"
#include "TestSupport.h"

#include "Exception.h"
#include "WorkThread.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uMeasure.h"

#include <QBuffer>
#include <QPointer>
#include <QThread>
#include <QtTest>
#include <optional>

namespace {
// Runs work with the device on a work thread, as the wizard does, and gives back what it threw
// (null when nothing); none when it did not end.
std::optional<std::exception_ptr> OnWorkThread(TDevice* device, const std::function<void()>& work)
{
    TWorkThread worker;
    std::optional<std::exception_ptr> ended;
    QThread* const home = device->thread();
    device->MoveToThread(worker.Thread());
    worker.Run(
        [device, home, work] {
            const TDevice::TGoesBack back(device, home);
            work();
        },
        [&ended](std::exception_ptr failure) { ended = failure; });
    if (!QTest::qWaitFor([&ended] { return ended.has_value(); }, TestSupport::BailOutMs))
        return std::nullopt;
    return ended;
}

// The message of the device failure the work ended with; empty when it ended otherwise.
QString DeviceFailure(const std::optional<std::exception_ptr>& ended)
{
    if (!ended || !*ended)
        return QString();
    try {
        std::rethrow_exception(*ended);
    } catch (const EException& e) {
        return e.Message();
    } catch (...) {
        return QString();
    }
}
}

class TestDeviceRelease : public QObject {
    Q_OBJECT
private slots:
    // The commit pause is waited in slices, with the caller's wait between them, only when it
    // lasts several of the device's idle intervals: 40 ms here.
    void initTestCase() { TestSupport::IsolateAndSpeedUp(0.2); }

    void portGoneDuringRead_data()
    {
        QTest::addColumn<QString>("traceLine");
        QTest::addColumn<int>("atCount");
        QTest::addColumn<int>("blocksKept");
        // The third block's data arrives, then its status read finds the device cut off.
        QTest::newRow("data of a block") << "set READ" << 3 << 2;
        // The sixth block's last status: the block is kept, the next command fails.
        QTest::newRow("status between blocks") << "$F0" << 12 << 6;
    }
    void portGoneDuringRead()
    {
        QFETCH(QString, traceLine);
        QFETCH(int, atCount);
        QFETCH(int, blocksKept);
        TSimPort port;
        TDevice* holder = new TDevice(port.Path);
        QPointer<TDevice> watch(holder);
        holder->RaiseErrors = true;
        holder->Open();
        holder->ReloadMeasurements();
        TMeasure* m = holder->Measurements()->Items(0);
        // The failure names the read that the removal cut.
        const QString readFailure = "Чтение " + m->Title() + ": [Device Error] Устройство не найдено.";
        int disconnects = 0;
        holder->OnDisconnected = [&](TDevice*) { ++disconnects; };
        holder->TraceEnabled = true;
        int seen = 0;
        holder->OnTrace = [&](QObject*, bool, const QString& text) {
            if (text.startsWith(traceLine) && ++seen == atCount)
                RemovalNotice(holder);
        };
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        const auto ended = OnWorkThread(holder, [&] { m->ReadData(stream); });
        QVERIFY(ended);
        QCOMPARE(DeviceFailure(ended), readFailure);
        QCOMPARE(seen, atCount);
        QCOMPARE(stream.size(), qint64(512 * blocksKept));
        QVERIFY(watch);
        QCOMPARE(disconnects, 0);

        // The window lets it go once the work has unwound: the link's end is told once.
        QCOMPARE(holder->thread(), QThread::currentThread());
        TDevice::Release(holder, TDevice::TRelease::Lost);
        QVERIFY(!watch);
        QCOMPARE(disconnects, 1);
        // The registrator that is still there is found again by the next search.
        TDevice again(port.Path);
        again.RaiseErrors = true;
        again.Open();
        QVERIFY(again.IsOpen());
        QVERIFY(!again.SerialNumber().isEmpty());
    }

    void waitRunsThroughTheCommitPause()
    {
        // The device needs a fixed pause after each commit; the caller's wait keeps running in
        // it, and a removal handled there fails the write before its next piece goes out.
        TSimPort port;
        TDevice* holder = new TDevice(port.Path);
        holder->RaiseErrors = true;
        holder->Open();
        // RAM address, the first piece's bytes, address, commit.
        const int committed = port.Sim->CommandCount() + 1 + Dev::RAM_SIZE + 2;
        int idlesAfterCommit = 0;
        const QByteArray bytes(Dev::RAM_SIZE + 1, char(0x5A));
        const auto ended = OnWorkThread(holder, [&] {
            const TDevice::TIdle idle(holder, [] {});
            holder->OnIdle = [&] {
                if (port.Sim->CommandCount() == committed && ++idlesAfterCommit == 2)
                    RemovalNotice(holder);
            };
            holder->WriteBlock(Dev::USER0, bytes.constData(), quint16(bytes.size()));
        });
        QVERIFY(ended);
        QVERIFY2(idlesAfterCommit >= 2, qPrintable(QString::number(idlesAfterCommit)));
        QCOMPARE(DeviceFailure(ended), QString("[Device Error] Устройство не найдено."));
        QCOMPARE(port.Sim->CommandCount(), committed);
        TDevice::Release(holder, TDevice::TRelease::Lost);
    }

    // Once its port went away, the device sends nothing more and is not opened again, whether
    // its errors are raised or reported.
    void cutOffDeviceGoesNoFurther_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("raiseErrors");
        QTest::newRow("exchange, errors raised") << "exchange" << true;
        QTest::newRow("exchange, errors reported") << "exchange" << false;
        QTest::newRow("open again") << "open" << true;
    }
    void cutOffDeviceGoesNoFurther()
    {
        QFETCH(QString, action);
        QFETCH(bool, raiseErrors);
        TSimPort port;
        TDevice device(port.Path);
        device.Open();
        device.RaiseErrors = raiseErrors;
        QStringList reported;
        device.OnError = [&](TDevice*, quint8, const QString& message) { reported << message; };
        const int commands = port.Sim->CommandCount();
        device.PortGone();
        QString error;
        try {
            char buffer[4];
            if (action == "exchange")
                device.ReadBlock(Dev::MAX_TIME, buffer, 4);
            else
                device.Open();
        } catch (const EException& e) {
            error = e.Message();
        }
        QCOMPARE(error, QString("[Device Error] Устройство не найдено."));
        QCOMPARE(port.Sim->CommandCount(), commands);
        QCOMPARE(device.IsOpen(), action == "exchange");
        QVERIFY(reported.isEmpty());
    }

    void releaseWhileIdle()
    {
        TSimPort port;
        TDevice* holder = new TDevice(port.Path);
        QPointer<TDevice> watch(holder);
        holder->Open();
        int disconnects = 0;
        holder->OnDisconnected = [&](TDevice*) { ++disconnects; };
        TDevice::Release(holder);
        QVERIFY(!holder);
        QVERIFY(!watch);
        QCOMPARE(disconnects, 1);
        TDevice::Release(holder); // none: nothing happens
    }

    // The cable pulled before an operation: its error says which operation failed.
    void cutOperationIsNamed_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        QTest::newRow("card write") << "cards" << "Запись карт";
        QTest::newRow("erase") << "erase" << "Очистка памяти измерений";
        QTest::newRow("clock write") << "clock" << "Запись часов прибора";
        QTest::newRow("header write-back") << "header" << "Запись заголовка измерения";
        QTest::newRow("measurement read") << "read" << "Чтение измерения";
    }
    void cutOperationIsNamed()
    {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        TSimPort port;
        TDevice* holder = new TDevice(port.Path);
        holder->RaiseErrors = true;
        holder->Open();
        holder->ReloadMeasurements();
        holder->LoadCards();
        TMeasure* m = holder->Measurements()->Items(0);
        // The measurement's operations name it as well.
        const QString expected = name + (name.endsWith("измерения") ? m->Title().mid(QString("измерения").size()) : "");
        port.Sim->HangUp();
        QString error;
        try {
            if (operation == "cards")
                holder->WriteCards();
            else if (operation == "erase")
                holder->ClearMeasurements();
            else if (operation == "clock")
                holder->SetClock(QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
            else if (operation == "header")
                m->WriteHeader();
            else {
                QBuffer stream;
                stream.open(QIODevice::WriteOnly);
                m->ReadData(stream);
            }
        } catch (const EException& e) {
            error = e.Message();
        }
        QVERIFY2(error.startsWith(expected + ": "), qPrintable(error));
        // Something of the failure itself follows the name.
        QVERIFY(error.size() > expected.size() + 2);
        TDevice::Release(holder);
    }

    void nodeGoneMidRead()
    {
        // The device node disappears under a read: the read fails with the program's exception.
        RegSim::Options options;
        options.hangUpAfterBytes = 600;
        TSimPort port(options);
        TDevice* holder = new TDevice(port.Path);
        holder->RaiseErrors = true;
        holder->Open();
        char buffer[2048];
        QVERIFY_THROWS_EXCEPTION(EException, holder->ReadBlock(Dev::USER0, buffer, 2048));
        TDevice::Release(holder);
        QVERIFY(!holder);
    }

private:
    // The removal notice as the window's thread handles it while work has the device; the work
    // goes on once it has been handled.
    void RemovalNotice(TDevice* device)
    {
        QMetaObject::invokeMethod(this, [device] { device->PortGone(); }, Qt::BlockingQueuedConnection);
    }
};

QTEST_MAIN(TestDeviceRelease)
#include "tst_DeviceRelease.moc"
