// A firmware update cut short at each stage of the programming, each way it happens (the cable
// pulled, the programmer killed, MENU let go before the bootloader started): the release and its
// marker stay in the data folder, and recovery with the kept release brings the emulated device
// to the release's version without losing a card or a measurement.
#include "../device/SimPort.h"
#include "TestSupport.h"

#include "EventLog.h"
#include "KeptRelease.h"
#include "UpdateRecovery.h"
#include "UpdateReport.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"
#include "uMapVariable.h"

#include <QtTest>

namespace {
// Two blocks for the programmer: its frames are the sync (1), the erase (2), the writes (3, 4),
// the reads back (5, 6) and the run (7).
const QString Release = "[FIRMWARE]\r\nVERSION=3.2\r\n@1000\r\n02 03\r\n@F000\r\n31 32 33 34\r\nq\r\n";
constexpr quint16 OldVersion = 0x0203;
constexpr quint16 NewVersion = 0x0302;

enum class TCut { MenuLetGo, CablePulled, ProgrammerKilled };

// The MENU button as the owner holds it: pressed when asked to, let go when told to.
void HoldMenuAsAsked(TIniImager& imager, TSimPort& port, bool holds)
{
    imager.OnFirmwareStart = [&port, holds](TIniImager*) { port.Sim->SetMenuHeld(holds); };
    imager.OnProgramming = [&port](TIniImager*) { port.Sim->SetMenuHeld(false); };
}

// The same owner, as a recovery asks.
TUpdateReport HoldingMenu(TSimPort& port, bool holds)
{
    TUpdateReport report;
    report.OnMenu = [&port, holds](TUpdateReport::TMenu menu) { port.Sim->SetMenuHeld(menu == TUpdateReport::TMenu::Hold && holds); };
    return report;
}

bool Answers(const QString& path)
{
    TDevice probe(path);
    probe.RaiseErrors = true;
    try {
        probe.Open();
        TMapVariable::ReadValue(&probe, Dev::VERSION, 2);
        return true;
    } catch (const EException&) {
        return false;
    }
}
}
Q_DECLARE_METATYPE(TCut)

class TestUpdateRecovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp(0.01);
        TIniImager::SetProgrammerPath(BSL_PATH);
    }

    void cutUpdateIsRecovered_data()
    {
        QTest::addColumn<TCut>("cut");
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("firmwareLeft");
        QTest::newRow("MENU let go before the sync") << TCut::MenuLetGo << 0 << true;
        QTest::newRow("cable pulled at the sync") << TCut::CablePulled << 1 << true;
        QTest::newRow("cable pulled after the erase") << TCut::CablePulled << 3 << false;
        QTest::newRow("programmer killed after the erase") << TCut::ProgrammerKilled << 3 << false;
        QTest::newRow("cable pulled in the write") << TCut::CablePulled << 4 << false;
        QTest::newRow("programmer killed in the write") << TCut::ProgrammerKilled << 4 << false;
        QTest::newRow("cable pulled before the run") << TCut::CablePulled << 7 << false;
        QTest::newRow("programmer killed before the run") << TCut::ProgrammerKilled << 7 << false;
    }
    void cutUpdateIsRecovered()
    {
        QFETCH(TCut, cut);
        QFETCH(int, frame);
        QFETCH(bool, firmwareLeft);
        RegSim::Options options;
        (cut == TCut::CablePulled ? options.bootHangUpAtFrame : options.bootSilentAtFrame) = frame;
        TSimPort port(options);
        port.Sim->Device().WriteU16(Dev::VERSION, OldVersion);
        const int cards = port.Sim->Device().CardCount();
        const auto measurements = port.Sim->Device().Measurements();
        QVERIFY(cards > 0 && !measurements.isEmpty());
        QTemporaryDir data;
        TKeptRelease kept(data.path() + '/');

        // The update, cut short.
        {
            TDevice device(port.Path);
            device.RaiseErrors = true;
            device.Open();
            TIniImager imager(&device);
            imager.KeepRelease(&kept, device.SerialNumber().remove(QChar('\0')));
            HoldMenuAsAsked(imager, port, cut != TCut::MenuLetGo);
            QVERIFY_THROWS_EXCEPTION(EException, imager.Apply(Release));
        }
        port.Sim->SetMenuHeld(false);   // the failure shown, the owner lets go
        const std::optional<TKeptRelease::TMarker> marker = kept.Marker();
        QVERIFY(marker);
        QCOMPARE(marker->Serial, QString("Z3120417"));
        QCOMPARE(marker->OldVersion, OldVersion);
        QCOMPARE(marker->NewVersion, NewVersion);
        QVERIFY(marker->Time.isValid());
        QCOMPARE(kept.ReleaseText(), Release);
        if (cut == TCut::CablePulled)
            port.Reconnect();   // the owner plugs the cable in again
        QCOMPARE(Answers(port.Path), firmwareLeft);

        // Recovery: MENU held as the port opens, the kept release flashed, the version read back.
        {
            TDevice device(port.Path);
            device.RaiseErrors = true;
            device.Open();
            TUpdateRecovery recovery(data.path() + '/');
            QVERIFY(recovery.Needed(device) != firmwareLeft);
            TEventLog log;
            QVERIFY2(recovery.Run(&device, HoldingMenu(port, true), log), qPrintable(recovery.Error()));
            QCOMPARE(log.Rows().last().Text, QString("Прибор восстановлен, версия встроенного ПО 3.2."));
            QCOMPARE(TMapVariable::ReadValue(&device, Dev::VERSION, 2), qint64(NewVersion));
        }
        QVERIFY(!kept.Marker());
        QVERIFY(kept.ReleaseText().isEmpty());
        QCOMPARE(port.Sim->Device().CardCount(), cards);
        QCOMPARE(port.Sim->Device().Measurements().size(), measurements.size());
        for (int i = 0; i < measurements.size(); ++i)
            QCOMPARE(port.Sim->Device().Measurements()[i].address, measurements[i].address);
    }

    // A recovery that cannot end well says why, in its result and its last row, and keeps
    // whatever release there is for the next try.
    void recoveryFails_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("holdMenu");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("row");
        QTest::newRow("no release kept") << false << true << "Файл обновления не сохранен." << "Файл обновления не сохранен.";
        QTest::newRow("MENU not held") << true << false << "BSL: Synchronization failed"
                                       << "Ошибка программатора: Нет связи с загрузчиком прибора";
    }
    void recoveryFails()
    {
        QFETCH(bool, kept);
        QFETCH(bool, holdMenu);
        TSimPort port;
        port.Sim->Device().SetFirmwareErased(true);
        QTemporaryDir data;
        TKeptRelease keeping(data.path() + '/');
        if (kept)
            keeping.Keep({"Z3120417", OldVersion, NewVersion, QDateTime::currentDateTimeUtc()}, Release);
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        TUpdateRecovery recovery(data.path() + '/');
        TEventLog log;
        QVERIFY(!recovery.Run(&device, HoldingMenu(port, holdMenu), log));
        QTEST(recovery.Error(), "error");
        QCOMPARE(log.Rows().last().Kind, int(mkError));
        QTEST(log.Rows().last().Text, "row");
        QCOMPARE(keeping.ReleaseText(), kept ? Release : QString());
        QCOMPARE(bool(keeping.Marker()), kept);
        QVERIFY(port.Sim->Device().FirmwareErased());
    }

    // A release the data folder cannot take is never flashed: without it a cut run could not be
    // undone.
    void releaseNotKeptMeansNoProgramming()
    {
        TSimPort port;
        port.Sim->Device().WriteU16(Dev::VERSION, OldVersion);
        QTemporaryDir data;
        QFile blocker(data.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TKeptRelease kept(data.filePath("file") + "/inside/");
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        TIniImager imager(&device);
        imager.KeepRelease(&kept, "Z3120417");
        bool programmerAsked = false;
        imager.OnFirmwareStart = [&](TIniImager*) { programmerAsked = true; };
        QVERIFY_THROWS_EXCEPTION(EException, imager.Apply(Release));
        QVERIFY(!programmerAsked);
        QCOMPARE(TMapVariable::ReadValue(&device, Dev::VERSION, 2), qint64(OldVersion));
    }

    void recoveryNeedsAFirmware()
    {
        TSimPort port;
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        TIniImager imager(&device, TIniImager::TDeviceState::FirmwareSilent);
        bool programmerAsked = false;
        imager.OnFirmwareStart = [&](TIniImager*) { programmerAsked = true; };
        QVERIFY_THROWS_EXCEPTION(EConvertError, imager.Recover("[IMAGE]\r\nVERSION=1.1\r\n"));
        QVERIFY(!programmerAsked);
    }
};

QTEST_MAIN(TestUpdateRecovery)
#include "tst_UpdateRecovery.moc"
