// zorvel3-tool release show and device update as a user runs them: the tool as its own process,
// the registrator emulator over a pseudo-terminal, the flash programmer found beside the tool.
#include "../device/SimPort.h"
#include "Model.h"
#include "TestSupport.h"
#include "uDeviceConst.h"

#include <QProcess>
#include <QtTest>

namespace {
// This and the release prompt are looked for letter by letter in the tool's output. If the tool's
// wording changes without them, RunHoldingMenu neither holds the button nor sends Enter.
const QString kHoldMenu = "Нажмите кнопку \"МЕНЮ\" на приборе и удерживайте ее нажатой до следующего сообщения. "
                            "Не отключайте прибор, пока программа не сообщит об окончании процедуры.";
const QString kReleaseMenu = "Кнопку \"МЕНЮ\" на приборе можете отпустить. Ожидайте окончания процедуры.";

// Returns the file's path, or an empty one if the file cannot be opened or written. The name is
// fixed, so a second call with the same directory replaces the first file. The file is opened
// without text translation, which keeps the \r\n line ends as given.
QString WriteFile(const QTemporaryDir& dir, const QString& text)
{
    const QString path = dir.filePath("release.ini");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return {};
    return path;
}

// Runs the tool as its user would: MENU held when asked, then Enter; let go when told, unless
// the user forgets to. Returns the standard output.
QString RunHoldingMenu(QProcess& tool, TSimPort& port, const QStringList& args, bool letGo = true)
{
    // The process belongs to the caller, who reads the exit code and the standard error from it
    // after the return. An empty result can also mean that the tool did not start.
    tool.start(ZORVEL3_TOOL, args);
    if (!tool.waitForStarted())
        return {};
    QString output;
    // Output may still be waiting when the process has ended, so the loop goes on until that is
    // read too.
    while (tool.state() != QProcess::NotRunning || tool.bytesAvailable()) {
        // The short wait keeps the loop turning while the tool is silent; a timeout is no failure
        // here.
        tool.waitForReadyRead(100);
        output += QString::fromUtf8(tool.readAllStandardOutput());
        // The output is collected from the start, so the hold prompt stays in it for good. Without
        // the check for the release prompt, letting the button go would make this condition true
        // again and the button would be pressed a second time.
        if (output.contains(kHoldMenu) && !port.Sim->MenuHeld() && !output.contains(kReleaseMenu)) {
            // The button goes down before Enter is sent, because Enter tells the tool to go on and
            // talk to the bootloader.
            port.Sim->SetMenuHeld(true);
            tool.write("\n");
        }
        if (letGo && output.contains(kReleaseMenu))
            port.Sim->SetMenuHeld(false);
    }
    // A run with letGo false, or one that failed before the release prompt, would otherwise leave
    // the button held for the next run on the same port.
    port.Sim->SetMenuHeld(false);   // the run is over, whatever it said
    return output;
}
}

// Runs the built tool as a separate process and judges it by its exit code, its two output streams
// and the state left in the emulated device. The release show cases need only a file. The update
// and recover cases start an emulator first, prepare its version words and go mostly through
// RunHoldingMenu, which plays the user at the button. Each test makes its own port and directory,
// so none depends on what another left behind.
class TestReleaseTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void releaseShow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode");
        // Whole lines that must appear, on standard output for exit code 0 and on standard error
        // otherwise.
        QTest::addColumn<QStringList>("output");
        QTest::newRow("service release") << ServSim::DefaultReleaseText("2.5", "3.2") << 0
                                         << QStringList{"Версия образа: 2.5 (0x0205)", "Версия прошивки: 3.2 (0x0302)",
                                                        "Блоки образа: 2", "  0x3400\t2 байт", "  0x10000\t1024 байт",
                                                        "Команды: 2", "  ALARM=CLEAR", "  SETTIME=NOW"};
        // The CLEAR words are given in lower case and in the other order: the tool prints them in
        // its own order and in capitals. Empty sections are accepted and shown as zero counts.
        QTest::newRow("CLEAR words, no firmware")
            << "[IMAGE]\r\nVERSION=1.0\r\nCLEAR=measures,users\r\n[COMMANDS]\r\n[FIRMWARE]\r\n" << 0
            << QStringList{"Блоки образа: 0", "CLEAR: USERS MEASURES", "Команды: 0", "Программатор: 0 байт, 0 строк"};
        // The line declares 4 bytes at 8192 but carries the hex digits of 3.
        QTest::newRow("size mismatch") << "[IMAGE]\r\nVERSION=1.0\r\n8192,4=0A0B0C\r\n[FIRMWARE]\r\n" << 1
                                       << QStringList{"Device image convert error"};
        // The version is split at the first dot, so the message names "2.3", the part that failed,
        // and not the whole text.
        QTest::newRow("bad version") << "[FIRMWARE]\r\nVERSION=1.2.3\r\n" << 1 << QStringList{"\"2.3\" не является целым числом"};
        QString otherFirmware = ServSim::DefaultReleaseText("2.5", "3.2");
        // The bytes at 1000 are the version word, low byte first: 02 03 is 0x0302, or 3.2. Putting
        // 01 01 there makes the program 1.1 while the VERSION line still says 3.2. If the default
        // text changes so that nothing is replaced, the release stays valid and this row fails.
        otherFirmware.replace("@1000\r\n02 03\r\n", "@1000\r\n01 01\r\n");
        QTest::newRow("firmware of another version than declared")
            << otherFirmware << 1 << QStringList{"Прошивка в файле обновления имеет версию 1.1, а не объявленную версию 3.2."};
        // 4 * 1024 * 1024 = 4194304 bytes is the largest size accepted; the next row is one byte
        // longer and is refused.
        QTest::newRow("release at the size bound") << ServSim::PaddedReleaseText("2.5", "3.2", 4 * 1024 * 1024) << 0
                                                   << QStringList{"Версия образа: 2.5 (0x0205)", "Блоки образа: 2"};
        QTest::newRow("release above the size bound")
            << ServSim::PaddedReleaseText("2.5", "3.2", 4 * 1024 * 1024 + 1) << 1
            << QStringList{"Файл обновления слишком велик: 4194305 байт, допустимо не более 4194304."};
        // 8194 hex digits are exactly the 4097 bytes declared, so the refusal is for the length
        // and not for a mismatch as in the row above.
        QTest::newRow("4097-byte line") << "[IMAGE]\r\nVERSION=1.0\r\n0,4097=" + QString(8194, 'F') + "\r\n[FIRMWARE]\r\n" << 1
                                        << QStringList{"Device image convert error"};
    }
    void releaseShow()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, output);
        QTemporaryDir dir;
        QProcess tool;
        tool.start(ZORVEL3_TOOL, {"release", "show", WriteFile(dir, text)});
        QVERIFY(tool.waitForFinished(30000));
        QTEST(tool.exitCode(), "exitCode");
        // The stream follows the actual exit code, which has just been checked against the row.
        const QStringList lines = QString::fromUtf8(tool.exitCode() == 0 ? tool.readAllStandardOutput() : tool.readAllStandardError())
                                      .split('\n');
        // The list is searched for equal lines, so leading blanks and tabs count, but the order of
        // the lines does not.
        for (const QString& line : output)
            QVERIFY2(lines.contains(line), qPrintable(lines.join(" | ")));
    }

    void missingFile()
    {
        QProcess tool;
        tool.start(ZORVEL3_TOOL, {"release", "show", "/nonexistent/release.ini"});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 1);
        // The message has to begin with the path, so that the user sees which file was meant.
        QVERIFY(tool.readAllStandardError().startsWith("/nonexistent/release.ini: "));
    }

    // A file that carries no image, firmware or commands is no release: both commands say so,
    // with exit code 1, and the update reaches no device.
    void notARelease_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("command");
        const QStringList show = {"release", "show"};
        // The port does not exist, so an update that opened it before checking the file would
        // complain about the port and fail the check of the message below.
        const QStringList update = {"device", "update", "--port", "/dev/no-such-port"};
        QTest::newRow("show: plain text") << "hostname\n" << show;
        QTest::newRow("show: empty") << "" << show;
        QTest::newRow("show: FLAC header") << "fLaC\x7f\x01\x02" << show;
        // The block itself is well formed, 1 byte at 8192; without a VERSION line the section
        // still does not count as an image.
        QTest::newRow("show: an image section without a version") << "[IMAGE]\r\n8192,1=0A\r\n" << show;
        QTest::newRow("update: plain text") << "hostname\n" << update;
    }
    void notARelease()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, command);
        QTemporaryDir dir;
        const QString path = WriteFile(dir, text);
        QProcess tool;
        // The file goes last in both commands; for the update it follows the value of --port.
        tool.start(ZORVEL3_TOOL, command + QStringList{path});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 1);
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(err.startsWith(path + ": не является файлом обновления"), qPrintable(err));
        QVERIFY(tool.readAllStandardOutput().isEmpty());
    }

    // The user holds MENU when asked and presses Enter, and lets go when told.
    void deviceUpdateWithFirmware()
    {
        TSimPort port;
        // 0x0203 and 0x0105 are the versions 2.3 and 1.5 that the tool must name as the present
        // ones, and both are older than the release, so firmware and image are both written.
        port.Sim->WithDevice([](RegSim::Registrator& d) {
            d.WriteU16(Dev::VERSION, 0x0203);
            d.WriteU16(Dev::FL_VERSION, 0x0105);
        });
        QTemporaryDir dir;
        QProcess tool;
        const QString output = RunHoldingMenu(tool, port, {"device", "update", "--port", port.Path,
                                                           WriteFile(dir, ServSim::DefaultReleaseText("2.5", "3.2"))});
        const QString errors = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(tool.exitCode() == 0, qPrintable(output + errors));
        // Each text is looked for with its line end, so it must close a line, though something may
        // stand before it. The order of the lines is not checked.
        for (const char* line : {"СТАРТ ПРОШИВКИ.", "Будет установлена прошивка 3.2 и образ 2.5 (в приборе сейчас прошивка 2.3 и образ 1.5).",
                                    "Запись программы в прибор...", "Программирование прибора закончено успешно.",
                                    "Запись FLASH образа [3400], 2 байт...", "Выполнена команда: ALARM, параметры: CLEAR",
                                    "ПРОШИВКА ЗАВЕРШЕНА."})
            QVERIFY2(output.contains(QString(line) + "\n"), line);
        // The tool's own report is not enough: the version words are read from the emulator
        // itself.
        port.Sim->WithDevice([](RegSim::Registrator& d) {
            QCOMPARE(d.ReadU16(Dev::VERSION), quint16(0x0302));
            QCOMPARE(d.ReadU16(Dev::FL_VERSION), quint16(0x0205));
        });
    }

    // The cable pulled at the image's first block, after the firmware went in: the tool names
    // what the device has and what it lacks, and the same command again writes the rest.
    void deviceUpdateCutAfterTheFirmware()
    {
        RegSim::Options options;
        options.cut = {1, 0x84, 0x10000, 0x1FFFF, false};
        TSimPort port(options);
        port.Sim->WithDevice([](RegSim::Registrator& d) {
            d.WriteU16(Dev::VERSION, 0x0203);
            d.WriteU16(Dev::FL_VERSION, 0x0105);
            // The flags start above zero so that the zero at the end proves that the release's
            // ALARM=CLEAR command was carried out in the second run.
            d.SetAlarmFlags(3);
        });
        QTemporaryDir dir;
        const QString release = WriteFile(dir, ServSim::DefaultReleaseText("2.5", "3.2"));
        QProcess cut;
        const QString output = RunHoldingMenu(cut, port, {"device", "update", "--port", port.Path, release});
        QCOMPARE(cut.exitCode(), 1);
        QVERIFY2(output.contains("Предупреждение: Обновление прибора прервано: прошивка 3.2 записана, образ 2.5 не записан, "
                                 "команды файла обновления не выполнены. Чтобы завершить обновление, примените файл "
                                 "обновления к прибору снова.\n"),
                 qPrintable(output));
        // The firmware word is already the new 3.2, while the image word still holds the old 1.5.
        // This difference lets the second run skip the firmware and write just the image.
        QCOMPARE(port.Sim->Device().ReadU16(Dev::VERSION), quint16(0x0302));
        QCOMPARE(port.Sim->Device().ReadU16(Dev::FL_VERSION), quint16(0x0105));

        port.Reconnect();
        QProcess again;
        // No hold prompt is expected in this run, so the helper neither presses the button nor
        // sends Enter.
        const QString rest = RunHoldingMenu(again, port, {"device", "update", "--port", port.Path, release});
        QVERIFY2(again.exitCode() == 0, qPrintable(rest + again.readAllStandardError()));
        QVERIFY(!rest.contains(kHoldMenu));   // the firmware is not written twice
        port.Sim->WithDevice([](RegSim::Registrator& d) {
            QCOMPARE(d.ReadU16(Dev::VERSION), quint16(0x0302));
            QCOMPARE(d.ReadU16(Dev::FL_VERSION), quint16(0x0205));
            QCOMPARE(d.AlarmFlags(), quint8(0));
        });
    }

    void deviceUpdateWithoutTheButton()
    {
        TSimPort port;
        QTemporaryDir dir;
        QProcess tool;
        // Reading from the null device ends at once, so the tool does not wait for Enter and goes
        // on with the button not held. The bootloader then does not answer the synchronization.
        tool.setStandardInputFile(QProcess::nullDevice());
        tool.start(ZORVEL3_TOOL, {"device", "update", "--port", port.Path, WriteFile(dir, ServSim::DefaultReleaseText("2.5", "3.2"))});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 1);
        // The whole error stream is compared, so the tool may add nothing to this line; the
        // progress goes to standard output.
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()), QString("BSL: Synchronization failed\n"));
        QVERIFY(QString::fromUtf8(tool.readAllStandardOutput()).contains("Связь с загрузчиком прибора...\n"));
    }

    // A device left without firmware: update refuses it and names recover; recover brings it to
    // the release's version, with its cards and measurements as they were. A user who keeps MENU
    // held past the write finds the device silent: recover says what to do, and doing it works.
    void deviceRecover_data()
    {
        QTest::addColumn<int>("hangUpAt");   // the bootloader frame where an update was cut; 0: none
        QTest::addColumn<int>("silentAt");
        QTest::addColumn<bool>("menuHeldThrough");
        QTest::newRow("erased from the start") << 0 << 0 << false;
        QTest::newRow("update cut by the cable after the erase") << 3 << 0 << false;
        QTest::newRow("update's programmer killed in the write") << 0 << 4 << false;
        QTest::newRow("MENU still held after the write") << 0 << 0 << true;
    }
    void deviceRecover()
    {
        QFETCH(int, hangUpAt);
        QFETCH(int, silentAt);
        QFETCH(bool, menuHeldThrough);
        RegSim::Options options;
        options.bootHangUpAtFrame = hangUpAt;
        options.bootSilentAtFrame = silentAt;
        TSimPort port(options);
        port.Sim->Device().WriteU16(Dev::VERSION, 0x0203);
        // Rows without a cut start with the firmware already gone. In the other rows it has to be
        // present at first, because the interrupted update below is what removes it.
        port.Sim->Device().SetFirmwareErased(hangUpAt == 0 && silentAt == 0);
        // Counted before any run, so that the comparison at the end covers the interrupted update
        // as well as the recovery.
        const int cards = port.Sim->Device().CardCount();
        const int measurements = int(port.Sim->Device().Measurements().size());
        QTemporaryDir dir;
        const QString release = WriteFile(dir, ServSim::DefaultReleaseText("2.5", "3.2"));
        // This update is meant to fail: the emulator stops at the chosen frame and the tool must
        // report it with exit code 1.
        if (hangUpAt || silentAt) {
            QProcess update;
            RunHoldingMenu(update, port, {"device", "update", "--port", port.Path, release});
            QCOMPARE(update.exitCode(), 1);
            // After a pulled cable the port has to be connected again; when the bootloader just
            // fell silent the connection is still there.
            if (hangUpAt)
                port.Reconnect();
        }

        // Started without the helper, since the refusal must come before any prompt. An update
        // that waited for Enter here would run into the 30-second limit.
        QProcess refused;
        refused.start(ZORVEL3_TOOL, {"device", "update", "--port", port.Path, release});
        QVERIFY(refused.waitForFinished(30000));
        QCOMPARE(refused.exitCode(), 1);
        const QString why = QString::fromUtf8(refused.readAllStandardError());
        QVERIFY2(why.contains("Использование: zorvel3-tool device recover"), qPrintable(why));

        if (menuHeldThrough) {
            QProcess held;
            // With letGo false the button stays down after the release prompt, until the tool has
            // ended.
            RunHoldingMenu(held, port, {"device", "recover", "--port", port.Path, release}, false);
            QCOMPARE(held.exitCode(), 1);
            const QString advice = QString::fromUtf8(held.readAllStandardError());
            // The full advice is compared, and the test then follows it: the helper has let the
            // button go at its end, Reconnect stands for unplugging and plugging in, and the
            // command is run again below.
            QCOMPARE(advice, QString("Прошивка записана, но прибор после нее не отвечает.\n"
                                     "Отпустите кнопку \"МЕНЮ\", отключите прибор от USB-порта и подключите снова, "
                                     "затем повторите команду.\n"));
            port.Reconnect();
        }

        QProcess recover;
        // The same command serves for a device erased from the start, one cut during an update and
        // one left silent by the held button.
        const QString output = RunHoldingMenu(recover, port, {"device", "recover", "--port", port.Path, release});
        const QString errors = QString::fromUtf8(recover.readAllStandardError());
        QVERIFY2(recover.exitCode() == 0, qPrintable(output + errors));
        QVERIFY2(output.contains("Версия прошивки: 3.2 (0x0302)\n"), qPrintable(output));
        // The firmware must be present again and its version word must match the release, apart
        // from what the tool printed.
        QVERIFY(!port.Sim->Device().FirmwareErased());
        QCOMPARE(port.Sim->Device().ReadU16(Dev::VERSION), quint16(0x0302));
        QCOMPARE(port.Sim->Device().CardCount(), cards);
        QCOMPARE(int(port.Sim->Device().Measurements().size()), measurements);
    }
};

QTEST_MAIN(TestReleaseTool)
#include "tst_ReleaseTool.moc"
