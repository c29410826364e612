// The update's work without a window: the release from the local service over HTTP, the
// registrator emulator over a pseudo-terminal, the firmware through the real bsl and the
// emulator's bootloader; the MENU prompts answered by holding and releasing the emulator's button.
#include "UpdateWorld.h"
#include "DeviceUpdate.h"
#include "EventLog.h"
#include "KeptRelease.h"
#include "MemoryMap.h"
#include "SentJournal.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "TestSupport.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"

#include <QFile>
#include <QtTest>

namespace {
using TResult = TDeviceUpdate::TResult;
using TMenu = TUpdateReport::TMenu;

const QString kMenuError = "Ошибка программатора: Нет связи с загрузчиком прибора";
}

class TestDeviceUpdate : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim service;
    std::unique_ptr<TSimPort> port;
    std::unique_ptr<TDevice> device;
    std::unique_ptr<TServiceWrapper> wrapper;
    std::unique_ptr<QTemporaryDir> data;
    TEventLog log;
    QStringList prompts;
    QStringList report;   // stages, progress and status lines in order
    bool holdMenu = true;

    void SetDeviceVersions(quint16 firmware, quint16 image) { ::SetDeviceVersions(*port, firmware, image); }
    quint16 DeviceWord(quint32 address) { return ::DeviceWord(*port, address); }
    QStringList Rows(int kind) const
    {
        QStringList texts;
        for (const TEventRow& row : log.Rows())
            if (row.Kind == kind)
                texts << row.Text;
        return texts;
    }
    std::unique_ptr<TDeviceUpdate> Update(TServiceWrapper* through)
    {
        auto update = std::make_unique<TDeviceUpdate>(device.get(), through, log);
        update->KeepFolder = data->path() + "/";
        update->Report.OnMenu = [this](TMenu menu) {
            prompts << (menu == TMenu::Hold ? "hold" : "release");
            QVERIFY(!device->IsOpen());
            port->Sim->SetMenuHeld(menu == TMenu::Hold && holdMenu);
        };
        update->Report.OnStage = [this](TUpdateReport::TStage stage) { report << QString("stage %1").arg(int(stage)); };
        update->Report.OnProgress = [this](int done, int total) { report << QString("progress %1/%2").arg(done).arg(total); };
        update->Report.OnStatus = [this](const QString& text) { report << text; };
        return update;
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!service.Start().isEmpty());
        TIniImager::SetProgrammerPath(BSL_PATH);
    }

    void init()
    {
        port = SeedUpdateWorld(service);
        device = std::make_unique<TDevice>(port->Path);
        device->RaiseErrors = true;
        device->Open();
        wrapper = std::make_unique<TServiceWrapper>(service.WsdlAddress().toString());
        data = std::make_unique<QTemporaryDir>();
        log.Clear();
        prompts.clear();
        report.clear();
        holdMenu = true;
    }

    void cleanup()
    {
        device.reset();
        port.reset();
    }

    // What a run does to the device and what it tells: its result, the MENU prompts, the rows of
    // its log by kind and the versions the device reports afterwards.
    void run_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("release");   // the service's; empty: its default
        QTest::addColumn<bool>("holdMenu");
        QTest::addColumn<QString>("fault");     // the service operation that fails
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("firmwareAfter");
        QTest::addColumn<int>("imageAfter");

        const QString release = ServSim::DefaultReleaseText("2.5", "3.2");
        const QStringList both{"hold", "release"};
        const auto row = [](const char* name) { return &QTest::newRow(name); };
        *row("nothing to update") << 0x0302 << 0x0205 << QString() << true << QString() << int(TResult::NotNeeded)
                                  << QStringList() << QStringList() << QStringList() << 0x0302 << 0x0205;
        *row("image only") << 0x0302 << 0x0104 << QString() << true << QString() << int(TResult::Updated) << QStringList()
                           << QStringList() << QStringList() << 0x0302 << 0x0205;
        *row("firmware and image") << 0x0203 << 0x0105 << QString() << true << QString() << int(TResult::Updated) << both
                                   << QStringList() << QStringList() << 0x0302 << 0x0205;
        *row("MENU not held") << 0x0203 << 0x0105 << QString() << false << QString() << int(TResult::Failed)
                              << QStringList{"hold"} << QStringList() << QStringList{"Ошибка при программировании прибора.", kMenuError}
                              << 0x0203 << 0x0105;
        // The seeded device holds measurements the service has not accepted: the order to erase
        // them is passed over with a warning, and the rest of the release is applied.
        QString measures = release;
        measures.replace("[COMMANDS]\r\n", "[COMMANDS]\r\nMEASURES=CLEAR\r\n");
        *row("release keeps unsent measurements")
            << 0x0302 << 0x0104 << measures << true << QString() << int(TResult::Updated) << QStringList()
            << QStringList{"Память измерений прибора не очищена (MEASURES=CLEAR): не все измерения приняты веб-службой."}
            << QStringList() << 0x0302 << 0x0205;
        QString broken = release;
        broken.replace("13312,2=0502", "13312,2=05");
        *row("broken image line") << 0x0203 << 0x0105 << broken << true << QString() << int(TResult::Failed) << QStringList()
                                  << QStringList() << QStringList{"Device image convert error"} << 0x0203 << 0x0105;
        // A firmware run that did not give the device the release's firmware ends the run: neither
        // the image nor the commands reach the device.
        const QString versionWord = "@1000\r\n02 03\r\n";
        QString other = release;
        other.replace(versionWord, "@1000\r\n01 01\r\n");
        *row("firmware of another version than declared")
            << 0x0203 << 0x0105 << other << true << QString() << int(TResult::Failed) << QStringList() << QStringList()
            << QStringList{"Прошивка в файле обновления имеет версию 1.1, а не объявленную версию 3.2."} << 0x0203 << 0x0105;
        QString unversioned = release;
        unversioned.remove(versionWord);
        *row("device reports another version afterwards")
            << 0x0203 << 0x0105 << unversioned << true << QString() << int(TResult::Failed) << both
            << QStringList{"В программе прибора нет слова версии по адресу 1000"}
            << QStringList{"Ошибка при программировании прибора.", "После прошивки прибор сообщает версию ПО без номера вместо 3.2."}
            << 0xABCD << 0x0105;
        // A release too large for any device is refused before anything is written: one the
        // service's answer can carry by the release's bound, a larger one already by the answer's.
        *row("above the release's bound")
            << 0x0203 << 0x0105 << ServSim::PaddedReleaseText("2.5", "3.2", 5 * 1024 * 1024) << true << QString()
            << int(TResult::Failed) << QStringList() << QStringList()
            << QStringList{"Файл обновления слишком велик: 5242880 байт, допустимо не более 4194304."} << 0x0203 << 0x0105;
        *row("above the answer's bound") << 0x0203 << 0x0105 << ServSim::PaddedReleaseText("2.5", "3.2", 9 * 1024 * 1024)
                                         << true << QString() << int(TResult::ServiceLost) << QStringList() << QStringList()
                                         << QStringList() << 0x0203 << 0x0105;
        for (const char* operation : {"GetLastFirmwareVersion", "GetLastFirmware"})
            *row(operation) << 0x0203 << 0x0105 << QString() << true << QString(operation) << int(TResult::ServiceLost)
                            << QStringList() << QStringList() << QStringList() << 0x0203 << 0x0105;
    }
    void run()
    {
        QFETCH(int, firmware);
        QFETCH(int, image);
        QFETCH(QString, release);
        QFETCH(QString, fault);
        QFETCH(int, result);
        QFETCH(bool, holdMenu);
        this->holdMenu = holdMenu;
        SetDeviceVersions(quint16(firmware), quint16(image));
        if (!release.isEmpty())
            service.model().SetReleaseText(release);
        if (!fault.isEmpty())
            service.ScriptFault(fault);
        const auto update = Update(wrapper.get());
        QCOMPARE(int(update->Run()), result);
        QTEST(prompts, "prompts");
        QTEST(Rows(mkWarning), "warnings");
        QTEST(Rows(mkError), "errors");
        QCOMPARE(update->Error().isEmpty(), result == int(TResult::Updated) || result == int(TResult::NotNeeded));
        QVERIFY(device->IsOpen());
        QTEST(int(DeviceWord(Dev::VERSION)), "firmwareAfter");
        QTEST(int(DeviceWord(Dev::FL_VERSION)), "imageAfter");
        QCOMPARE(Rows(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."), result == int(TResult::Updated));
        QCOMPARE(Rows(mkInfo).contains("Обновление ПО не требуется."), result == int(TResult::NotNeeded));
    }

    // The rows of a whole run and what the caller is shown meanwhile, in order.
    void firmwareAndImageReport()
    {
        port->Sim->WithDevice([](RegSim::Registrator& d) { d.SetAlarmFlags(3); });
        const auto update = Update(wrapper.get());
        QCOMPARE(update->Run(), TResult::Updated);
        const QStringList info = Rows(mkInfo);
        QStringList expected{"СТАРТ ПРОШИВКИ.",
                             "Будет установлена прошивка 3.2 и образ 2.5 (в приборе сейчас прошивка 2.3 и образ 1.5).",
                             "Связь с загрузчиком прибора...", "Стирание памяти программы прибора...",
                             "Запись программы в прибор...", "Проверка записанного...", "Программирование прибора закончено успешно.",
                             "Запись FLASH образа....", "Запись FLASH образа [10000], 1024 байт...", "Запись FLASH образа [3400], 2 байт...",
                             "Запись FLASH образа закончена.", "Выполнена команда: ALARM, параметры: CLEAR",
                             "Выполнена команда: SETTIME, параметры: NOW", "Команды выполнены.", "ПРОШИВКА ЗАВЕРШЕНА."};
        QStringList seen;
        for (const QString& text : info)
            if (expected.contains(text))
                seen << text;
        QCOMPARE(seen, expected);
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(0));
        // The programmer's blocks and the image's addresses are the rows for support alone.
        int details = 0;
        for (const TEventRow& row : log.Rows()) {
            const bool detail = row.Text.startsWith("Блок ") || row.Text.startsWith("Готово: блоков")
                                || row.Text.startsWith("Запись FLASH образа [");
            QVERIFY2(row.Detail == detail, qPrintable(row.Text));
            details += detail;
        }
        QVERIFY(details > 3);

        // The firmware's progress starts at 0 of its lines and counts each line; the lines for the
        // owner are shown as they come; the image's progress counts the release's lines, its
        // status the share of the blocks written; each part ends in its stage.
        QCOMPARE(report.first(), QString("progress 0/%1").arg(TUpdateReport::ProgrammerLines));
        const int written = int(report.indexOf(QString("stage %1").arg(int(TUpdateReport::TStage::FirmwareWritten))));
        const int imageStart = int(report.indexOf(QString("stage %1").arg(int(TUpdateReport::TStage::ImageStarted))));
        const int imageDone = int(report.indexOf(QString("stage %1").arg(int(TUpdateReport::TStage::ImageWritten))));
        QVERIFY(written > 0 && written < imageStart && imageStart < imageDone);
        int lines = 0;
        for (int i = 1; i < written; ++i) {
            if (report[i].startsWith("progress"))
                QCOMPARE(report[i], QString("progress %1/%2").arg(++lines).arg(TUpdateReport::ProgrammerLines));
            else
                QVERIFY2(!report[i].startsWith("Блок "), qPrintable(report[i]));
        }
        QCOMPARE(lines, int(info.indexOf("Программирование прибора закончено успешно.") - info.indexOf("Связь с загрузчиком прибора...")));
        QVERIFY(report.contains("Запись программы в прибор..."));
        QCOMPARE(report.mid(imageStart).filter("Запись образа: "), QStringList({"Запись образа: 50 %", "Запись образа: 100 %"}));
        QVERIFY(report.mid(imageStart - 1, 1).value(0).startsWith("progress 0/"));
    }

    // The release and its marker stay from before the programmer runs until the device reports
    // the new firmware: a cut run leaves what a recovery needs.
    void keptRelease_data()
    {
        QTest::addColumn<bool>("holdMenu");
        QTest::addColumn<QString>("keepFolder");
        QTest::newRow("confirmed") << true << "data";
        QTest::newRow("not confirmed") << false << "data";
        QTest::newRow("nowhere to keep") << false << "";
    }
    void keptRelease()
    {
        QFETCH(bool, holdMenu);
        QFETCH(QString, keepFolder);
        this->holdMenu = holdMenu;
        const auto update = Update(wrapper.get());
        if (keepFolder.isEmpty())
            update->KeepFolder.clear();
        QCOMPARE(update->Run(), holdMenu ? TResult::Updated : TResult::Failed);
        const TKeptRelease kept(data->path() + "/", "Z3120417");
        const std::optional<TKeptRelease::TMarker> marker = kept.Marker();
        // In the device's own folder, where no other device's update reaches it.
        QCOMPARE(QFile::exists(data->path() + "/Z3120417/" + TKeptRelease::MarkerName()), bool(marker));
        QCOMPARE(bool(marker), !holdMenu && !keepFolder.isEmpty());
        QCOMPARE(kept.ReleaseText().isEmpty(), !marker);
        if (marker) {
            QCOMPARE(marker->Serial, QString("Z3120417"));
            QCOMPARE(marker->OldVersion, quint16(0x0203));
            QCOMPARE(marker->NewVersion, quint16(0x0302));
            QCOMPARE(kept.ReleaseText(), service.model().ReleaseText());
            QCOMPARE(update->Error(), QString("BSL: Synchronization failed"));
        }
    }

    // A release's order to erase the measurements, when the service has accepted them all, goes
    // through the memory clear: with the memory go the measurement files kept in the device's
    // folder and the device's entries of the sent journal. What else the folders hold stays: the
    // user's own recording in the data folder, another device's files and entries.
    void releaseErasesWithWhatIsKept()
    {
        SetDeviceVersions(0x0302, 0x0104);
        const int stored = port->Sim->WithDevice([](RegSim::Registrator& d) {
            for (const RegSim::MeasurementInfo& m : d.Measurements())
                d.WriteU16(m.address + RegSim::Map::Header::STATE, msSent);
            return int(d.ReadU32(Dev::STORED));
        });
        QVERIFY(stored > 0);
        const QString folder = data->path() + "/";
        const QString ownFolder = folder + "Z3120417/";
        const QString otherFolder = folder + "Z9999999/";
        for (const QString& path : {ownFolder + "Анна Петрова_11.03.2024_07.42.10.flac",
                                    ownFolder + "Сергей Волков_11.03.2024_19.05.33.flac", ownFolder + "notes.txt",
                                    otherFolder + "Анна Петрова_11.03.2024_07.42.10.flac", folder + "own recording.flac"}) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("fLaC") == 4);
        }
        const TSentJournal::TEntry own{"Z3120417", 0x1000000, "2024-03-11T07:42:10", QByteArray(16, '\1')};
        const TSentJournal::TEntry foreign{"Z9999999", 0x1000000, "2024-01-02T03:04:05", QByteArray(16, '\2')};
        TSentJournal(folder).Add(own);
        TSentJournal(folder).Add(foreign);
        QString release = ServSim::DefaultReleaseText("2.5", "3.2");
        release.replace("[COMMANDS]\r\n", "[COMMANDS]\r\nMEASURES=CLEAR\r\n");
        service.model().SetReleaseText(release);

        const auto update = Update(wrapper.get());
        QCOMPARE(update->Run(), TResult::Updated);
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.ReadU32(Dev::STORED); }), 0u);
        QCOMPARE(QDir(ownFolder).entryList(QDir::Files), QStringList({"notes.txt"}));
        QCOMPARE(QDir(otherFolder).entryList(QDir::Files), QStringList({"Анна Петрова_11.03.2024_07.42.10.flac"}));
        QVERIFY(QFile::exists(folder + "own recording.flac"));
        TSentJournal after(folder);
        QVERIFY(!after.Contains(own));
        QVERIFY(after.Contains(foreign));
        QCOMPARE(Rows(mkWarning), QStringList());
        const QStringList info = Rows(mkInfo);
        QVERIFY(info.indexOf("Память прибора очищена.") >= 0);
        QVERIFY(info.indexOf("Память прибора очищена.") < info.indexOf("Выполнена команда: MEASURES, параметры: CLEAR"));
    }

    // The kept release cannot be deleted after a good firmware run: a warning, and the rest of
    // the release (the image, the commands) still goes to the device, which has its new firmware.
    void keptReleaseThatStays()
    {
        port->Sim->WithDevice([](RegSim::Registrator& d) { d.SetAlarmFlags(3); });
        const auto update = Update(wrapper.get());
        const auto menu = update->Report.OnMenu;
        const QString marker = data->path() + "/Z3120417/" + TKeptRelease::MarkerName();
        update->Report.OnMenu = [&, menu](TMenu shown) {
            menu(shown);
            // Something the program cannot remove takes the marker's place.
            if (shown == TMenu::Hold)
                QVERIFY(QFile::remove(marker) && QDir().mkpath(marker + "/held"));
        };
        QCOMPARE(update->Run(), TResult::Updated);
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0205));
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(0));
        const QStringList warnings = Rows(mkWarning);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].startsWith("Не удалось удалить файл " + marker + ": "), qPrintable(warnings[0]));
        QVERIFY(Rows(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."));
        QCOMPARE(Rows(mkError), QStringList());
    }

    // The cable pulled after the firmware went in: the run names what the device has and what it
    // lacks, the release stays kept for it, and the next connection writes the rest, also when
    // the service's versions alone would call for nothing more.
    void cutAfterTheFirmware_data()
    {
        QTest::addColumn<TCutAt>("at");
        QTest::addColumn<int>("imageAfterCut");
        QTest::addColumn<bool>("dueByVersions");   // after the cut, without the kept release
        QTest::newRow("before the image") << TCutAt::Image << 0x0105 << true;
        QTest::newRow("before the commands") << TCutAt::Commands << 0x0205 << false;
    }
    void cutAfterTheFirmware()
    {
        QFETCH(TCutAt, at);
        device.reset();
        port.reset();   // its bridge goes with it, before the new one comes
        port = SeedUpdateWorld(service, CutUpdate(at));
        port->Sim->WithDevice([](RegSim::Registrator& d) { d.SetAlarmFlags(3); });
        device = std::make_unique<TDevice>(port->Path);
        device->RaiseErrors = true;
        device->Open();
        const QString folder = data->path() + "/";
        {
            const auto update = Update(wrapper.get());
            QCOMPARE(update->Run(), TResult::Failed);
                QCOMPARE(update->Cut(), CutUpdateText(at));
            QCOMPARE(Rows(mkWarning), QStringList{CutUpdateText(at)});
            QCOMPARE(log.Rows().last().Text, CutUpdateText(at));
            QVERIFY(!Rows(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."));
        }
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QTEST(int(DeviceWord(Dev::FL_VERSION)), "imageAfterCut");
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(3));
        QVERIFY(TKeptRelease(folder, "Z3120417").Marker());

        // The owner plugs the cable in again.
        device.reset();
        port->Reconnect();
        device = std::make_unique<TDevice>(port->Path);
        device->RaiseErrors = true;
        device->Open();
        QTEST(TDeviceUpdate::Due(device.get(), "3.2", "2.5"), "dueByVersions");
        QVERIFY(TDeviceUpdate::Due(device.get(), "3.2", "2.5", folder));
        log.Clear();
        prompts.clear();
        const auto again = Update(wrapper.get());
        QCOMPARE(again->Run(), TResult::Updated);
        QCOMPARE(again->Cut(), QString());
        QCOMPARE(prompts, QStringList());   // the firmware is not written twice
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0205));
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(0));
        QVERIFY(Rows(mkInfo).contains("Выполнена команда: ALARM, параметры: CLEAR"));
        QVERIFY(Rows(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."));
        QCOMPARE(Rows(mkError), QStringList());
        // Finished: nothing is kept, and nothing more is due.
        QVERIFY(!TKeptRelease(folder, "Z3120417").Marker());
        QVERIFY(!TDeviceUpdate::Due(device.get(), "3.2", "2.5", folder));
    }

    // Without a service nothing is asked of the device.
    void noService()
    {
        port->Sim->HangUp();
        const auto update = Update(nullptr);
        QCOMPARE(update->Run(), TResult::ServiceLost);
        QVERIFY(log.Rows().isEmpty());
    }

    // A device that fails before the release is applied ends the run with the failure; the
    // caller goes back to the device search.
    void deviceFailsBeforeTheRelease()
    {
        port->Sim->HangUp();
        const auto update = Update(wrapper.get());
        QVERIFY_THROWS_EXCEPTION(EException, update->Run());
        QVERIFY(!update->Error().isEmpty());
        QVERIFY(log.Rows().isEmpty());
    }

    // The port removed while the owner is asked to hold MENU: the programmer is not started, and
    // the run fails with one row that names what failed.
    void portGoneAtTheHoldPrompt()
    {
        SetDeviceVersions(0x0203, 0x0105);
        const auto update = Update(wrapper.get());
        const auto answer = update->Report.OnMenu;
        update->Report.OnMenu = [this, answer](TMenu menu) {
            answer(menu);
            if (menu == TMenu::Hold)
                device->PortGone();
        };
        QCOMPARE(update->Run(), TResult::Failed);
        QCOMPARE(prompts, QStringList{"hold"});
        QCOMPARE(Rows(mkError), QStringList{"Передача прибора программе прошивки: [Device Error] Устройство не найдено."});
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
    }

    // A release the caller holds is applied whatever the device's versions: its newer parts
    // are written, its commands run.
    void applyHeldRelease_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("image");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<int>("imageAfter");
        QTest::newRow("older device") << 0x0203 << 0x0105 << QStringList{"hold", "release"} << 0x0205;
        QTest::newRow("current device: only the commands") << 0x0302 << 0x0205 << QStringList() << 0x0205;
    }
    void applyHeldRelease()
    {
        QFETCH(int, firmware);
        QFETCH(int, image);
        SetDeviceVersions(quint16(firmware), quint16(image));
        port->Sim->WithDevice([](RegSim::Registrator& d) { d.SetAlarmFlags(3); });
        const auto update = Update(nullptr);
        QCOMPARE(update->Apply(ServSim::DefaultReleaseText("2.5", "3.2")), TResult::Updated);
        QTEST(prompts, "prompts");
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QTEST(int(DeviceWord(Dev::FL_VERSION)), "imageAfter");
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(0));
        QVERIFY(Rows(mkInfo).contains("Выполнена команда: ALARM, параметры: CLEAR"));
    }

    // Whether the device is older than what is offered; the emulated device has firmware 2.3
    // and image 1.5.
    void due_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("due");
        QTest::newRow("newer firmware") << "2.4" << "1.5" << true;
        QTest::newRow("newer image") << "2.3" << "1.6" << true;
        QTest::newRow("patch") << "PATCH" << "1.5" << true;
        QTest::newRow("older offer") << "2.2" << "1.4" << false;
        QTest::newRow("current") << "2.3" << "1.5" << false;
    }
    void due()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, image);
        QTEST(TDeviceUpdate::Due(device.get(), firmware, image), "due");
    }
};

QTEST_MAIN(TestDeviceUpdate)
#include "tst_DeviceUpdate.moc"
