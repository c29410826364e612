// The cable pulled while the device works: the device is released from inside its own running
// operation (as the main window's removal handling does from a trace handler). The operation
// must fail with the program's exception and the object go only once it has unwound. Run it
// under AddressSanitizer (ZORVEL3_ASAN) to see that nothing is touched after it is freed.
#include "SimPort.h"
#include "TestSupport.h"

#include "Exception.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uMeasure.h"

#include <QBuffer>
#include <QPointer>
#include <QtTest>

class TestDeviceRelease : public QObject {
    Q_OBJECT
private slots:
    // The commit pause is waited in slices, with the caller's wait between them, only when it
    // lasts several of the device's idle intervals: 40 ms here.
    void initTestCase() { TestSupport::IsolateAndSpeedUp(0.2); }

    void releaseFromTraceDuringRead_data()
    {
        QTest::addColumn<QString>("traceLine");
        QTest::addColumn<int>("atCount");
        QTest::addColumn<int>("blocksKept");
        // The third block's data arrives, then its status read finds the port closed.
        QTest::newRow("data of a block") << "set READ" << 3 << 2;
        // The sixth block's last status: the block is kept, the next command fails.
        QTest::newRow("status between blocks") << "$F0" << 12 << 6;
    }
    void releaseFromTraceDuringRead()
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
        // The failure names the read that the release cut.
        const QString readFailure = "Чтение " + m->Title() + ": [Device Error] Устройство не найдено.";
        int disconnects = 0;
        holder->OnDisconnected = [&](TDevice*) { ++disconnects; };
        holder->TraceEnabled = true;
        int seen = 0;
        holder->OnTrace = [&](QObject*, bool, const QString& text) {
            if (text.startsWith(traceLine) && ++seen == atCount) {
                TDevice::Release(holder);
                QVERIFY(!holder);
                QVERIFY(watch); // still alive inside its own operation
            }
        };
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        bool failed = false;
        try {
            m->ReadData(stream); // m is freed with the device while this unwinds
        } catch (const EException& e) {
            failed = true;
            QCOMPARE(e.Message(), readFailure);
        }
        QVERIFY(failed);
        QVERIFY(!watch);
        QCOMPARE(disconnects, 1);
        QCOMPARE(stream.size(), qint64(512 * blocksKept));
    }

    void releaseFromIdleDuringBlockRead()
    {
        // The window's pending events run between the pieces of a block (TIdle); a
        // removal handled there releases the device as from a trace handler, and the scope that
        // set the idle handler ends after the device has gone.
        TSimPort port;
        TDevice* holder = new TDevice(port.Path);
        QPointer<TDevice> watch(holder);
        holder->RaiseErrors = true;
        holder->Open();
        holder->ReloadMeasurements();
        TMeasure* m = holder->Measurements()->Items(0);
        const QString readFailure = "Чтение " + m->Title() + ": [Device Error] Устройство не найдено.";
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        bool failed = false;
        int idles = 0;
        {
            const TDevice::TIdle idle(holder, [] { QCoreApplication::processEvents(); });
            holder->OnIdle = [&] {
                if (++idles == 1) {
                    TDevice::Release(holder);
                    QVERIFY(watch);
                }
            };
            try {
                m->ReadData(stream);
            } catch (const EException& e) {
                failed = true;
                QCOMPARE(e.Message(), readFailure);
            }
        }
        QCOMPARE(idles, 1);
        QVERIFY(failed);
        QVERIFY(!watch);
        QVERIFY(stream.size() < qint64(512) * 2930);
    }

    void waitRunsThroughTheCommitPause()
    {
        // The device needs a fixed pause after each commit; the caller's wait keeps running in
        // it, and a removal handled there fails the write.
        TSimPort port;
        TDevice* holder = new TDevice(port.Path);
        QPointer<TDevice> watch(holder);
        holder->RaiseErrors = true;
        holder->Open();
        const int committed = port.Sim->CommandCount() + 4;   // RAM address, the byte, address, commit
        int idlesAfterCommit = 0;
        bool failed = false;
        {
            const TDevice::TIdle idle(holder, [] {});
            holder->OnIdle = [&] {
                if (port.Sim->CommandCount() == committed && ++idlesAfterCommit == 2)
                    TDevice::Release(holder);
            };
            const char byte = 0x5A;
            try {
                holder->WriteBlock(Dev::USER0, &byte, 1);
            } catch (const EException&) {
                failed = true;
            }
        }
        QVERIFY2(idlesAfterCommit >= 2, qPrintable(QString::number(idlesAfterCommit)));
        QVERIFY(failed);
        QVERIFY(!watch);
        QCOMPARE(port.Sim->CommandCount(), committed);
    }

    void releaseAtLastTraceStillFails()
    {
        // The release comes with the very last status byte: no exchange is left to fail, yet
        // the operation must not look successful.
        TSimPort port;
        TDevice* holder = new TDevice(port.Path);
        QPointer<TDevice> watch(holder);
        holder->RaiseErrors = true;
        holder->TraceEnabled = true;
        holder->Open();
        int statuses = 0;
        holder->OnTrace = [&](QObject*, bool, const QString& text) {
            if (text == "$F0" && ++statuses == 2)
                TDevice::Release(holder);
        };
        char buffer[4];
        QVERIFY_THROWS_EXCEPTION(EException, holder->ReadBlock(Dev::MAX_TIME, buffer, 4));
        QVERIFY(!watch);
        QCOMPARE(port.Sim->CommandCount(), 2);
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
};

QTEST_MAIN(TestDeviceRelease)
#include "tst_DeviceRelease.moc"
