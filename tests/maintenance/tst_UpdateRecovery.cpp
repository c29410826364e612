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

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <utility>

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

// The seeded registrator (Z3120417), its firmware not answering, recovered with the release the
// data folder keeps, which is the one kept for serial.
void RecoverSilentDevice(const QString& folder, const QString& serial)
{
    TSimPort port;
    port.Sim->Device().SetFirmwareErased(true);
    TDevice device(port.Path);
    device.RaiseErrors = true;
    device.Open();
    TUpdateRecovery recovery(folder);
    QVERIFY(recovery.Needed(device));
    QCOMPARE(recovery.Serial(), serial);
    QCOMPARE(recovery.NewVersion(), QString("3.2"));
    TEventLog log;
    QVERIFY2(recovery.Run(&device, HoldingMenu(port, true), log), qPrintable(recovery.Error()));
    QCOMPARE(TMapVariable::ReadValue(&device, Dev::VERSION, 2), qint64(NewVersion));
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
        TKeptRelease kept(data.path() + '/', "Z3120417");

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
        TKeptRelease keeping(data.path() + '/', "Z3120417");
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
        TKeptRelease kept(data.filePath("file") + "/inside/", "Z3120417");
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

    // One device's update keeps and lets go of its own release only: a second device updated
    // after the first one's update was cut short leaves the first one's release for its
    // recovery.
    void keptReleasePerDevice()
    {
        QTemporaryDir data;
        const QString folder = data.path() + '/';
        TKeptRelease first(folder, "Z3120417");
        first.Keep({"Z3120417", OldVersion, NewVersion, QDateTime::currentDateTimeUtc().addSecs(-60)}, Release);
        {
            TSimPort other;
            other.Sim->Device().Write(Dev::SN, QByteArray("Z3120418"));
            other.Sim->Device().WriteU16(Dev::VERSION, OldVersion);
            TDevice device(other.Path);
            device.RaiseErrors = true;
            device.Open();
            TKeptRelease second(folder, "Z3120418");
            TIniImager imager(&device);
            imager.KeepRelease(&second, "Z3120418");
            HoldMenuAsAsked(imager, other, true);
            imager.Apply(Release);
            QCOMPARE(TMapVariable::ReadValue(&device, Dev::VERSION, 2), qint64(NewVersion));
            QVERIFY(!second.Marker());
        }
        QVERIFY(first.Marker());
        QCOMPARE(first.Marker()->Serial, QString("Z3120417"));
        QCOMPARE(first.ReleaseText(), Release);

        // The first device, whose firmware does not answer, is recovered with it.
        RecoverSilentDevice(folder, "Z3120417");
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!first.Marker());
        QVERIFY(first.ReleaseText().isEmpty());
    }

    // An earlier version kept the release directly in the data folder: it is still found for a
    // recovery, and goes once the device its marker names answers again; one kept for another
    // device stays for that device.
    void earlierVersionsRelease_data()
    {
        QTest::addColumn<QString>("serial");   // the marker's
        QTest::addColumn<bool>("dropped");
        QTest::newRow("kept for the recovered device") << "Z3120417" << true;
        QTest::newRow("kept for another device") << "Z3120418" << false;
    }
    void earlierVersionsRelease()
    {
        QFETCH(QString, serial);
        QFETCH(bool, dropped);
        QTemporaryDir data;
        const QString folder = data.path() + '/';
        for (const auto& [name, text] : {std::pair{TKeptRelease::MarkerName(),
                                                   "serial=" + serial + "\nold=2.3\nnew=3.2\ntime=2026-01-02T03:04:05Z\n"},
                                         std::pair{TKeptRelease::ReleaseName(), Release}}) {
            QFile file(folder + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        }
        RecoverSilentDevice(folder, serial);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(QFile::exists(folder + TKeptRelease::MarkerName()), !dropped);
        QCOMPARE(QFile::exists(folder + TKeptRelease::ReleaseName()), !dropped);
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
