// Release files: the section layout and its quirks, image lines, the CLEAR line, commands, and
// what reaches the device, first on a device in memory, then on the emulator over a
// pseudo-terminal.
#include "../device/SimPort.h"
#include "MemoryImageDevice.h"
#include "MemoryMap.h"
#include "TestSupport.h"

#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"

#include <QtTest>

namespace {
// Feeds release texts to TIniImager and checks what it parses, which events it raises and what
// ends up in the device. Small releases come from the helper functions, larger runs share the
// Standard text, and the `_data` slots supply the rows that the slot of the same name fetches by
// column name. Parse only fills the imager's versions and line lists; WriteImage and RunCommands
// act on those lists, so they need Parse first, while Apply takes the text and does the whole run.
// Each test builds its own device and imager, so no state passes from one row to the next.
const QString Standard = "[IMAGE]\r\n"
                         "VERSION=1.6\r\n"
                         "; image 1.6\r\n"
                         "13312,2=0601\r\n"
                         "8192,4=0A0B0C0D\r\n"
                         "CLEAR=USERS\r\n"
                         "[COMMANDS]\r\n"
                         "ALARM=CLEAR\r\n"
                         "[FIRMWARE]\r\n"
                         "VERSION=3.2\r\n"
                         "@1000\r\n"
                         "02 03\r\n"
                         "q\r\n";

// Folds a list into one text so that a row can state its expectation as a single string. An empty
// list and a list holding one empty line both come out as "".
QString Joined(const QStringList& lines) { return lines.join('|'); }

// A release whose image holds the one given line, offered as newer than the device's image.
QString ImageRelease(const QString& line)
{
    return "[IMAGE]\r\nVERSION=9.0\r\n" + line + "\r\n[FIRMWARE]\r\nVERSION=0.0\r\n";
}

// With no [FIRMWARE] section the parsed command lines start with the [COMMANDS] header itself;
// having no equals sign, it is passed over when the commands run.
QString CommandRelease(const QStringList& commands) { return "[COMMANDS]\r\n" + commands.join("\r\n") + "\r\n"; }
}

class TestIniImager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(0.01); }

    void sectionLayouts_data()
    {
        // Only the text is input, the other columns are what Parse must leave in the imager.
        // Versions are words with the major number in the high byte: 1.6 gives 0x0106 and 3.2
        // gives 0x0302.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("imageVersion");
        QTest::addColumn<int>("firmwareVersion");
        QTest::addColumn<QString>("imageLines");
        QTest::addColumn<QString>("commandLines");
        QTest::addColumn<QString>("firmwareLines");

        // The image lines run on to the [FIRMWARE] header and so take in the [COMMANDS] header and
        // its commands, and the command lines end with the [FIRMWARE] header. Code that walks
        // these lists has to pass over such lines.
        QTest::newRow("all three") << Standard << 0x0106 << 0x0302
                                   << "; image 1.6|13312,2=0601|8192,4=0A0B0C0D|CLEAR=USERS|[COMMANDS]|ALARM=CLEAR"
                                   << "ALARM=CLEAR|[FIRMWARE]" << "@1000|02 03|q";
        // The expectations are those of the first row: the kind of line break must leave no trace
        // in the lines.
        QString lf = Standard;
        lf.replace("\r\n", "\n");
        QTest::newRow("LF line ends") << lf << 0x0106 << 0x0302
                                      << "; image 1.6|13312,2=0601|8192,4=0A0B0C0D|CLEAR=USERS|[COMMANDS]|ALARM=CLEAR"
                                      << "ALARM=CLEAR|[FIRMWARE]" << "@1000|02 03|q";
        QString cr = Standard;
        cr.replace("\r\n", "\r");
        QTest::newRow("CR line ends") << cr << 0x0106 << 0x0302
                                      << "; image 1.6|13312,2=0601|8192,4=0A0B0C0D|CLEAR=USERS|[COMMANDS]|ALARM=CLEAR"
                                      << "ALARM=CLEAR|[FIRMWARE]" << "@1000|02 03|q";
        // Headers are matched in any case but stay in the lists as they were spelled, hence
        // [Commands] and [firmware] in the expected lines.
        QTest::newRow("headers in any case")
            << "[image]\r\nversion=1.1\r\n1,1=00\r\n[Commands]\r\nUSERS=CLEAR\r\n[firmware]\r\nVERSION=2.0\r\n@4000\r\n"
            << 0x0101 << 0x0200 << "1,1=00|[Commands]|USERS=CLEAR" << "USERS=CLEAR|[firmware]" << "@4000";
        // The image version stays 0 and no image line is taken although the [IMAGE] section is
        // complete, because the section is only read when a [FIRMWARE] header follows.
        QTest::newRow("image and commands, no firmware: no image, commands run")
            << "[IMAGE]\r\nVERSION=1.1\r\n1,1=00\r\n[COMMANDS]\r\nALARM=CLEAR\r\nSETTIME=NOW\r\n"
            << 0 << 0 << "" << "[COMMANDS]|ALARM=CLEAR|SETTIME=NOW" << "";
        QTest::newRow("commands only")
            << "[COMMANDS]\r\nALARM=CLEAR\r\n" << 0 << 0 << "" << "[COMMANDS]|ALARM=CLEAR" << "";
        // PATCH in place of a number gives 0xFFFF, the highest version a word can hold. The blanks
        // before @4000 are dropped and those after it kept, and the empty line after q leaves no
        // entry.
        QTest::newRow("firmware only")
            << "[FIRMWARE]\r\nVERSION=PATCH\r\n  @4000  \r\n00 01\r\nq\r\n\r\n" << 0 << 0xFFFF << "" << "" << "@4000  |00 01|q";
        // The number is still read from the lower-case key, but no firmware lines are taken. The
        // image section differs: its lower-case version= in the row above does yield lines.
        QTest::newRow("firmware value spelled in lower case is not found")
            << "[FIRMWARE]\r\nversion=3.0\r\n@4000\r\n" << 0 << 0x0300 << "" << "" << "";
        // Without a VERSION line the image is dropped as a whole: version 0 and no lines, while
        // the firmware beside it is read as usual.
        QTest::newRow("image without a version line")
            << "[IMAGE]\r\n1,1=00\r\n[FIRMWARE]\r\nVERSION=3.0\r\n@4000\r\n" << 0 << 0x0300 << "" << "" << "@4000";
        QTest::newRow("empty") << "" << 0 << 0 << "" << "" << "";
    }
    void sectionLayouts()
    {
        QFETCH(QString, text);
        TMemoryImageDevice device;
        TIniImager imager(&device);
        // Rows that expect version 0 would fail if a value set here outlived the parsing.
        imager.SetServerVersions("7.7", "7.7");   // Parse starts both anew
        imager.Parse(text);
        QTEST(int(imager.ImageVersion), "imageVersion");
        QTEST(int(imager.FirmwareVersion), "firmwareVersion");
        QTEST(Joined(imager.ImageLines), "imageLines");
        QTEST(Joined(imager.CommandLines), "commandLines");
        QTEST(Joined(imager.FirmwareLines), "firmwareLines");
        // Parsing alone must not touch the device, not even to ask for its versions or open its
        // port.
        QVERIFY(device.Operations.isEmpty());
    }

    void imageLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("writes");   // "address size" in hex and decimal; "error: ..." otherwise
        // Addresses in a release are decimal unless they start with $, the device's log is in hex:
        // 8192 is 0x2000.
        QTest::newRow("4 bytes at 8192") << "8192,4=0A0B0C0D" << "write 2000 4";
        QTest::newRow("lower-case hex, $ address") << "$2000,2=0a0b" << "write 2000 2";
        // Decoding stops at the first character that is not a hex digit. 0A0B already gives the
        // two bytes promised, so the rest does no harm.
        QTest::newRow("garbage after the bytes ends them") << "16,2=0A0Bzz" << "write 10 2";
        QTest::newRow("size mismatch") << "8192,4=0A0B0C" << "error: Device image convert error";
        // Three digits cannot make the two bytes promised, so the block is refused rather than
        // padded.
        QTest::newRow("odd digit") << "8192,2=0A0" << "error: Device image convert error";
        // Two digits make a byte, so 8192 digits are 4096 bytes, the largest block that is taken.
        QTest::newRow("4096 bytes") << "0,4096=" + QString(8192, '7') << "write 0 4096";
        // Here size and data agree, so it is the limit that refuses the block; in the next row the
        // size is within the limit and the surplus byte refuses it.
        QTest::newRow("4097 bytes") << "0,4097=" + QString(8194, '7') << "error: Device image convert error";
        QTest::newRow("4097 bytes given as 4096") << "0,4096=" + QString(8194, '7') << "error: Device image convert error";
        QTest::newRow("bad address") << "x1,1=00" << "error: \"x1\" не является целым числом";
        QTest::newRow("bad size") << "1,1a=00" << "error: \"1a\" не является целым числом";
        QTest::newRow("comment") << ";8192,4=0A0B0C0D" << "";
        // A semicolon makes the whole line a comment wherever it stands, so the block before it is
        // not written either.
        QTest::newRow("semicolon anywhere") << "8192,4=0A0B0C0D ; old" << "";
        // An image line is a block only with both a comma in its name and an equals sign. Other
        // lines are passed over without an error.
        QTest::newRow("no comma in the name") << "8192=0A" << "";
        QTest::newRow("no equals sign") << "8192,4" << "";
        // The measurement memory (from DATA0 on) is never a release's: a block there, or one
        // reaching into it, refuses the whole release before anything is written.
        const QString inMeasurements = "error: Блок образа \"%1\" попадает в память измерений прибора (адреса от "
                                       "1000000 и выше): файл обновления отклонён.";
        QTest::newRow("a card slot") << "$800000,2=0102" << "write 800000 2";
        // The end is exclusive: 0xFFFFFE + 2 = 0x1000000, so the last byte written is 0xFFFFFF and
        // the block still fits.
        QTest::newRow("the last bytes before DATA0") << "$FFFFFE,2=0102" << "write fffffe 2";
        QTest::newRow("a block at DATA0") << "$1000000,2=0102" << inMeasurements.arg("$1000000,2");
        // One byte further, 0xFFFFFF + 2 = 0x1000001, and the second byte would land on DATA0.
        QTest::newRow("a block reaching into DATA0") << "$FFFFFF,2=0102" << inMeasurements.arg("$FFFFFF,2");
        // 16777216 is 0x1000000. The start address alone refuses the block, even with no bytes to
        // write.
        QTest::newRow("an empty block at DATA0") << "16777216,0=" << inMeasurements.arg("16777216,0");
        QTest::newRow("a block past the measurement memory") << "$5000000,1=00" << inMeasurements.arg("$5000000,1");
        // In 32 bits 0xFFFFFFFF + 2 wraps to 1, so a check of the end address alone would let this
        // block pass.
        QTest::newRow("an address that wraps") << "$FFFFFFFF,2=0102" << inMeasurements.arg("$FFFFFFFF,2");
        // Taken as an unsigned 32-bit address, -2 is 0xFFFFFFFE, far above DATA0. The message
        // quotes the name as the release spells it.
        QTest::newRow("a negative address") << "-2,2=0102" << inMeasurements.arg("-2,2");
        // The line break inside the text makes two image lines. The first is valid and must still
        // not be written, so all blocks have to be checked before the first write.
        QTest::newRow("a good block, then one in the measurements")
            << "8192,4=0A0B0C0D\r\n$1000200,2=0102" << inMeasurements.arg("$1000200,2");
    }
    void imageLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, writes);
        TMemoryImageDevice device;
        TIniImager imager(&device);
        QList<int> indexes;
        imager.OnImageBlock = [&](TIniImager*, int index, int, quint32) { indexes << index; };
        // The prefix only marks the row as a refusal; mid(7) below cuts off its seven characters
        // and leaves the exact message.
        if (writes.startsWith("error: ")) {
            try {
                imager.Apply(ImageRelease(line));
                QFAIL("the release was taken");
            } catch (const EConvertError& e) {
                QCOMPARE(e.Message(), writes.mid(7));
            }
            QVERIFY(device.Operations.isEmpty());
            return;
        }
        imager.Apply(ImageRelease(line));
        QCOMPARE(device.Operations.join(';'), writes);
        // A line that is passed over raises no block event, and the one block has index 0, its
        // place in ImageLines.
        QCOMPARE(indexes, writes.isEmpty() ? QList<int>() : QList<int>{0});
    }

    void imageWrittenInOrderWithEvents()
    {
        TMemoryImageDevice device;
        TIniImager imager(&device);
        QStringList events;
        // The count is that of all image lines, not of blocks. Standard gives 6: a comment, two
        // blocks, the CLEAR line, the [COMMANDS] header and one command.
        imager.OnImageStart = [&](TIniImager* sender, int count) {
            QCOMPARE(sender, &imager);
            events << QString("start %1").arg(count);
        };
        imager.OnImageBlock = [&](TIniImager*, int index, int size, quint32 address) {
            events << QString("block %1 %2 %3").arg(index).arg(size).arg(address);
        };
        imager.OnImageDone = [&](TIniImager*) { events << "done"; };
        // Parse and WriteImage without Apply: the ALARM=CLEAR that the image lines take in must
        // not run as a command here, so the device's log shows no cleared alarm.
        imager.Parse(Standard);
        imager.WriteImage();
        // The image's version word last.
        QCOMPARE(events, QStringList({"start 6", "block 2 4 8192", "block 1 2 13312", "done"}));
        // 13312 is 0x3400, the version word. It stands first in the release and is written after
        // the other block, and the CLEAR line is carried out once the blocks are written.
        QCOMPARE(device.Operations, QStringList({"write 2000 4", "write 3400 2", "clear cards"}));
        // The bytes 06 01 are stored low byte first and so read back as 0x0106, the 1.6 of the
        // release.
        QCOMPARE(device.ReadWord(Dev::FL_VERSION), quint16(0x0106));
    }

    void clearWords_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("operations");
        QTest::newRow("users and measures") << "CLEAR=USERS,MEASURES" << "clear cards;clear measurements";
        // The operations come in a fixed order, not that of the words. ALARM in a CLEAR line also
        // sets the clock, which the command ALARM=CLEAR does not.
        QTest::newRow("any case, any order") << "clear=alarm users" << "clear cards;clear alarm;set clock";
        QTest::newRow("nothing known") << "CLEAR=CARDS" << "";
        QTest::newRow("commented out") << ";CLEAR=USERS" << "";
    }
    void clearWords()
    {
        QFETCH(QString, line);
        TMemoryImageDevice device;
        TIniImager imager(&device);
        imager.Parse(ImageRelease(line));
        imager.WriteImage();
        QTEST(device.Operations.join(';'), "operations");
    }

    void commands_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("operations");
        QTest::addColumn<QString>("reported");
        QTest::newRow("USERS=CLEAR") << QStringList{"USERS=CLEAR"} << "clear cards" << "USERS=CLEAR";
        QTest::newRow("users=clear") << QStringList{"users=clear"} << "clear cards" << "users=clear";
        // The name is compared with its blank, so "USERS " is not USERS: the command does nothing
        // but is still reported.
        QTest::newRow("blanks are kept") << QStringList{"USERS = CLEAR"} << "" << "USERS = CLEAR";
        QTest::newRow("measures, alarm") << QStringList{"Measures=Clear", "ALARM=clear"}
                                         << "clear measurements;clear alarm" << "Measures=Clear|ALARM=clear";
        QTest::newRow("settime now") << QStringList{"SETTIME=now"} << "set clock" << "SETTIME=now";
        // Unknown commands are reported like the others, so a report does not prove that anything
        // was done.
        QTest::newRow("unknown name and value") << QStringList{"FOO=BAR", "USERS=KEEP"} << "" << "FOO=BAR|USERS=KEEP";
        // A semicolon before the equals sign drops the line, one after it belongs to the value,
        // unlike in image lines, where it makes a comment anywhere.
        QTest::newRow("comments") << QStringList{";USERS=CLEAR", "A;B=C", "A=B;C"} << "" << "A=B;C";
        QTest::newRow("no equals sign") << QStringList{"USERS"} << "" << "";
    }
    void commands()
    {
        QFETCH(QStringList, lines);
        TMemoryImageDevice device;
        TIniImager imager(&device);
        QStringList reported;
        // Each command resets the flag, so it is true at the end only if OnCommandsDone came after
        // the last of them. It has to come even when no command was found.
        bool doneLast = false;
        imager.OnCommand = [&](TIniImager*, const QString& name, const QString& value) {
            reported << name + "=" + value;
            doneLast = false;
        };
        imager.OnCommandsDone = [&](TIniImager*) { doneLast = true; };
        imager.Parse(CommandRelease(lines));
        imager.RunCommands();
        QTEST(device.Operations.join(';'), "operations");
        QTEST(reported.join('|'), "reported");
        QVERIFY(doneLast);
    }

    void setTimeValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QDateTime>("time");   // invalid: conversion error
        QTest::newRow("ISO") << "2026-03-01T10:20:30" << QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30));
        const QDateTime local(QDate(2025, 12, 31), QTime(23, 59, 0));
        // The text is made with the locale of the machine the test runs on. The seconds are 0
        // because a short format usually leaves them out.
        QTest::newRow("user's short format") << QLocale().toString(local, QLocale::ShortFormat) << local;
        QTest::newRow("no date") << "tomorrow" << QDateTime();
    }
    void setTimeValues()
    {
        QFETCH(QString, value);
        QFETCH(QDateTime, time);
        TMemoryImageDevice device;
        TIniImager imager(&device);
        if (!time.isValid()) {
            // Refused while parsing: nothing reaches the device, not even the commands before it.
            QVERIFY_THROWS_EXCEPTION(EConvertError, imager.Apply(CommandRelease({"USERS=CLEAR", "SETTIME=" + value})));
            QVERIFY(device.Operations.isEmpty());
            return;
        }
        imager.Apply(CommandRelease({"SETTIME=" + value}));
        QCOMPARE(device.Clocks.size(), 1);
        // Date and time of day are compared apart, so that the clock reading counts and not the
        // time zone the QDateTime carries.
        QCOMPARE(device.Clocks[0].date(), time.date());
        QCOMPARE(device.Clocks[0].time(), time.time());
    }

    void applyOrderAndVersions_data()
    {
        QTest::addColumn<int>("deviceImage");
        QTest::addColumn<int>("deviceFirmware");
        QTest::addColumn<QString>("events");
        // Only the device's image version differs between the rows: 0x0105 is below the release's
        // 0x0106. The commands run in both, whether an image was written or not.
        QTest::newRow("image older") << 0x0105 << 0x0302 << "start|image|commands|done";
        QTest::newRow("image current") << 0x0106 << 0x0302 << "start|commands|done";
    }
    void applyOrderAndVersions()
    {
        QFETCH(int, deviceImage);
        QFETCH(int, deviceFirmware);
        TMemoryImageDevice device;
        device.SetWord(Dev::FL_VERSION, quint16(deviceImage));
        device.SetWord(Dev::VERSION, quint16(deviceFirmware));
        TIniImager imager(&device);
        QStringList events;
        imager.OnStart = [&](TIniImager*) { events << "start"; };
        imager.OnImageStart = [&](TIniImager*, int) { events << "image"; };
        // The device already has firmware 3.2, as in the release, so this event must not come. The
        // handler is there to make an unwanted run show up in the list.
        imager.OnFirmwareStart = [&](TIniImager*) { events << "firmware"; };
        imager.OnCommandsDone = [&](TIniImager*) { events << "commands"; };
        imager.OnDone = [&](TIniImager*) { events << "done"; };
        imager.Apply(Standard);
        QTEST(events.join('|'), "events");
    }

    // The same release on the emulator: blocks, the CLEAR line and the commands reach it.
    void appliedOnTheEmulator()
    {
        TSimPort port;
        // Firmware equal to the release's keeps the programmer out of the run, an image one
        // version behind has the blocks written, and the alarm flags are set so that clearing them
        // can be seen.
        port.Sim->WithDevice([](RegSim::Registrator& d) {
            d.WriteU16(Dev::VERSION, 0x0302);
            d.WriteU16(Dev::FL_VERSION, 0x0105);
            d.SetAlarmFlags(3);
        });
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        TIniImager imager(&device);
        // Without cards at the start, the count of 0 checked at the end would prove nothing.
        QVERIFY(port.Sim->WithDevice([](RegSim::Registrator& d) { return d.CardCount(); }) > 0);
        imager.Apply(Standard);
        // A failed QCOMPARE returns from this lambda only; the test is still recorded as failed.
        port.Sim->WithDevice([](RegSim::Registrator& d) {
            QCOMPARE(d.ReadU16(Dev::FL_VERSION), quint16(0x0106));
            QCOMPARE(d.Read(0x2000, 4).toHex(), QByteArray("0a0b0c0d"));
            QCOMPARE(d.CardCount(), 0);
            QCOMPARE(d.AlarmFlags(), quint8(0));
        });
    }

    // The release may order the measurements erased; the device keeps them while one of them is
    // not accepted by the service or cannot be read. The cards are cleared all the same.
    void measurementsErasedOnlyWhenAllAccepted_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("stored");   // "sent": every measurement accepted; "open": one is not;
                                               // "unreadable": every readable one accepted, one header damaged
        QTest::addColumn<bool>("erased");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QString>("reported");
        const QString command = CommandRelease({"USERS=CLEAR", "MEASURES=CLEAR"});
        const QString commandKept = "Память измерений прибора не очищена (MEASURES=CLEAR): не все измерения приняты веб-службой.";
        // A command that is carried out is reported through OnCommand. One that is held back goes
        // to OnSkipped instead, so the rows below lack MEASURES=CLEAR among the reported.
        QTest::newRow("command, all accepted") << command << "sent" << true << QStringList() << "USERS=CLEAR|MEASURES=CLEAR";
        QTest::newRow("command, one open") << command << "open" << false << QStringList{commandKept} << "USERS=CLEAR";
        QTest::newRow("command, one unreadable") << command << "unreadable" << false << QStringList{commandKept} << "USERS=CLEAR";
        const QString image = ImageRelease("CLEAR=USERS,MEASURES");
        const QString imageKept =
            "Память измерений прибора не очищена (CLEAR=USERS,MEASURES): не все измерения приняты веб-службой.";
        // The CLEAR line of an image is not a command, so nothing is reported even when it is
        // carried out.
        QTest::newRow("image CLEAR line, all accepted") << image << "sent" << true << QStringList() << "";
        QTest::newRow("image CLEAR line, one open") << image << "open" << false << QStringList{imageKept} << "";
        QTest::newRow("image CLEAR line, one unreadable") << image << "unreadable" << false << QStringList{imageKept} << "";
    }
    void measurementsErasedOnlyWhenAllAccepted()
    {
        QFETCH(QString, stored);
        QFETCH(bool, erased);
        TSimPort port;
        const int count = port.Sim->WithDevice([&](RegSim::Registrator& d) {
            const QList<RegSim::MeasurementInfo> all = d.Measurements();
            // Marks the measurements as accepted; in the "open" rows the first one is left as the
            // emulator made it.
            for (int i = 0; i < all.size(); ++i)
                if (stored != "open" || i != 0)
                    d.WriteU16(all[i].address + RegSim::Map::Header::STATE, msSent);
            // Done after the marking, so that the damaged header is the only thing that can hold
            // the erasing back.
            if (stored == "unreadable")
                d.SpoilHeaderClock(int(all.size()) - 1);
            return int(all.size());
        });
        // With a single measurement, "one is not accepted" would be the same as "none is".
        QVERIFY(count > 1);
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        TIniImager imager(&device);
        QStringList skipped, reported;
        imager.OnSkipped = [&](TIniImager*, const QString& text) { skipped << text; };
        imager.OnCommand = [&](TIniImager*, const QString& name, const QString& value) { reported << name + "=" + value; };
        QFETCH(QString, release);
        imager.Apply(release);
        QTEST(skipped, "skipped");
        QTEST(reported.join('|'), "reported");
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            QCOMPARE(d.CardCount(), 0);
            // Either everything is erased or the stored count is untouched; there is no partial
            // erasing.
            QCOMPARE(int(d.ReadU32(Dev::STORED)), erased ? 0 : count);
        });
    }

    // The cable pulled at every point of the image's write: wherever it is cut, the device
    // reports the new image version only when the whole image is in its memory, so that an
    // image cut short is written again on the next run.
    void imageCutShortKeepsItsOldVersion()
    {
        struct TRun {
            qint64 bytesBefore = 0;   // sent before the image, a lower bound (the emulator counts
                                      // a little after the program has read them)
            qint64 bytesSent = 0;
            bool newVersion = false;
            bool wholeImage = false;
        };
        // One complete run on a fresh emulator whose line is cut after the given number of bytes;
        // -1 lets it run to the end.
        const auto run = [](qint64 hangUpAfter) {
            RegSim::Options options;
            options.hangUpAfterBytes = hangUpAfter;
            TSimPort port(options);
            port.Sim->WithDevice([](RegSim::Registrator& d) {
                d.WriteU16(Dev::VERSION, 0x0302);
                d.WriteU16(Dev::FL_VERSION, 0x0105);
            });
            TDevice device(port.Path);
            device.RaiseErrors = true;
            TRun result;
            // A cut line is expected to throw. What counts is the memory left behind, so the error
            // is dropped and the results are read after it.
            try {
                device.Open();
                TIniImager imager(&device);
                result.bytesBefore = port.Sim->BytesSent();
                imager.Apply(Standard);
            } catch (const EException&) {
            }
            result.bytesSent = port.Sim->BytesSent();
            // The memory is read directly below, not through WithDevice, so the emulator is
            // stopped first.
            port.Sim->Stop();
            result.newVersion = port.Sim->Device().ReadU16(Dev::FL_VERSION) == 0x0106;
            result.wholeImage = port.Sim->Device().Read(0x2000, 4) == QByteArray::fromHex("0a0b0c0d");
            return result;
        };
        // The uncut run gives the range of cuts and shows that the release does arrive whole when
        // nothing interferes.
        const TRun whole = run(-1);
        QVERIFY(whole.newVersion && whole.wholeImage);
        // Every byte position gets its own run. Starting from a lower bound costs a few cuts too
        // early but misses none in the image.
        for (qint64 cut = whole.bytesBefore; cut < whole.bytesSent; ++cut) {
            const TRun cutShort = run(cut);
            // The one forbidden outcome is a new version without the block at 0x2000. An old
            // version over a complete block is fine, as the image is then written again.
            QVERIFY2(!cutShort.newVersion || cutShort.wholeImage,
                     qPrintable(QString("new version over an old image, cut after %1 bytes").arg(cut)));
        }
    }

    void brokenReleaseWritesNothingToTheEmulator()
    {
        TSimPort port;
        // The older image version makes the release due, so only the broken block can keep it from
        // being written.
        port.Sim->WithDevice([](RegSim::Registrator& d) { d.WriteU16(Dev::FL_VERSION, 0x0105); });
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        TIniImager imager(&device);
        // Drops the traffic of opening the port, so that what is counted below comes from Apply
        // alone.
        port.Sim->ClearExchanges();
        QString broken = Standard;
        // Four bytes promised and three given. The valid version block before this line must not
        // reach the device either.
        broken.replace("8192,4=0A0B0C0D", "8192,4=0A0B0C");
        QVERIFY_THROWS_EXCEPTION(EConvertError, imager.Apply(broken));
        // No exchange at all, not even a query, so the whole release is checked before the device
        // is first addressed.
        QVERIFY(port.Sim->Exchanges().isEmpty());
        QCOMPARE(port.Sim->WithDevice([](RegSim::Registrator& d) { return d.ReadU16(Dev::FL_VERSION); }), quint16(0x0105));
    }
};

QTEST_MAIN(TestIniImager)
#include "tst_IniImager.moc"
