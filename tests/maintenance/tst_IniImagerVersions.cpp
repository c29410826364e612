// Version texts of the release and the service, the device's own versions read over the
// emulator's pseudo-terminal, and the update decision made from both.
#include "../device/SimPort.h"
#include "TestSupport.h"

#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"

#include <QtTest>

// Checks how TIniImager turns version texts into 16-bit numbers with the major part in the high
// byte, and how it decides from them whether a device needs updating. The parsing tests are tables
// of text and expected number, where an out-of-range expectation means that EConvertError must be
// thrown. The device tests put version words into the emulated registrator, open a TDevice on its
// port and build the imager on that. The offered versions have to be set before the decision is
// asked for.
class TestIniImagerVersions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::IsolateAndSpeedUp(); }

    void parseVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version"); // -1: conversion error
        QTest::newRow("major.minor") << "1.2" << 0x0102;
        // The minor part is a number, not a decimal fraction: 2 * 256 + 10 = 522 is above 2 * 256
        // + 9 = 521, so 2.10 counts as newer than 2.9.
        QTest::newRow("2.10 above 2.9") << "2.10" << 522;
        QTest::newRow("2.9") << "2.9" << 521;
        QTest::newRow("PATCH") << "PATCH" << 0xFFFF;
        QTest::newRow("patch lower case") << "Patch" << 0xFFFF;
        QTest::newRow("no dot") << "12" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("hex with dollar") << "$1.$0A" << 0x010A;
        QTest::newRow("hex with 0x") << "0x2.0X1f" << 0x021F;
        QTest::newRow("leading blanks and sign") << "  +3. 4" << 0x0304;
        // 257 * 256 + 1 is 0x10101, and the low 16 bits kept of it are 0x0101.
        QTest::newRow("kept to 16 bits") << "257.1" << 0x0101;
        // The minor is added with its sign: 256 - 1 = 255, which takes one from the major byte.
        QTest::newRow("negative minor wraps") << "1.-1" << 0x00FF;
        // The text is split at the first dot, which leaves "2.3" as the minor, and that is no
        // integer.
        QTest::newRow("three parts") << "1.2.3" << -1;
        QTest::newRow("letters") << "1.a" << -1;
        QTest::newRow("trailing blank") << "1.2 " << -1;
        QTest::newRow("empty minor") << "1." << -1;
        QTest::newRow("empty major") << ".1" << -1;
        QTest::newRow("sign only") << "-.1" << -1;
        // 2147483648 is 2^31, one above the largest 32-bit signed value.
        QTest::newRow("decimal overflow") << "1.2147483648" << -1;
        QTest::newRow("non-ASCII digit") << "1.\u0663" << -1;
    }
    void parseVersion()
    {
        QFETCH(QString, text);
        QFETCH(int, version);
        if (version < 0) {
            QVERIFY_THROWS_EXCEPTION(EConvertError, TIniImager::ParseVersion(text));
            return;
        }
        QCOMPARE(int(TIniImager::ParseVersion(text)), version);
    }

    void parseInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value"); // out of the 32-bit range: conversion error
        // 2^40 lies outside the 32-bit range, so it cannot be mistaken for a real result and sends
        // the row down the exception branch.
        const qint64 bad = qint64(1) << 40;
        QTest::newRow("decimal") << "8192" << qint64(8192);
        QTest::newRow("negative") << "-5" << qint64(-5);
        QTest::newRow("lowest") << "-2147483648" << qint64(-2147483647 - 1);
        // Eight hex digits are taken as a 32-bit pattern, so all ones reads as -1; a ninth digit
        // is refused.
        QTest::newRow("hex full pattern") << "$FFFFFFFF" << qint64(-1);
        QTest::newRow("hex too long") << "$100000000" << bad;
        QTest::newRow("hex digit in decimal") << "1F" << bad;
        QTest::newRow("blank") << " " << bad;
        QTest::newRow("prefix only") << "0x" << bad;
    }
    void parseInteger()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        if (value > 0x7FFFFFFF) {
            QVERIFY_THROWS_EXCEPTION(EConvertError, TIniImager::ParseInteger(text));
            return;
        }
        QCOMPARE(qint64(TIniImager::ParseInteger(text)), value);
    }

    void deviceVersionsAndDecision_data()
    {
        QTest::addColumn<int>("deviceFirmware");
        QTest::addColumn<int>("deviceImage");
        QTest::addColumn<QString>("offeredFirmware");
        QTest::addColumn<QString>("offeredImage");
        QTest::addColumn<int>("readFirmware");
        QTest::addColumn<bool>("needsUpdate");
        QTest::newRow("both current") << 0x0209 << 0x0103 << "2.9" << "1.3" << 0x0209 << false;
        QTest::newRow("device newer") << 0x020A << 0x0104 << "2.9" << "1.3" << 0x020A << false;
        QTest::newRow("firmware older, 2.9 < 2.10") << 0x0209 << 0x0103 << "2.10" << "1.3" << 0x0209 << true;
        QTest::newRow("image older") << 0x0209 << 0x0102 << "2.9" << "1.3" << 0x0209 << true;
        // 0xABCD in the version word counts as no version and is read as 0, so even the offered
        // 0.1 (0x0001) is newer.
        QTest::newRow("unversioned firmware reads 0") << 0xABCD << 0x0103 << "0.1" << "1.3" << 0 << true;
        QTest::newRow("PATCH beats 0xFFFE") << 0xFFFE << 0x0103 << "PATCH" << "1.3" << 0xFFFE << true;
        QTest::newRow("PATCH equals 0xFFFF") << 0xFFFF << 0x0103 << "PATCH" << "1.3" << 0xFFFF << false;
        // 127.255 is 0x7FFF, just below 0x8000. Compared as signed numbers the device's 0x8000
        // would be negative and an update would wrongly be due.
        QTest::newRow("high bit unsigned") << 0x8000 << 0x0103 << "127.255" << "1.3" << 0x8000 << false;
    }
    void deviceVersionsAndDecision()
    {
        QFETCH(int, deviceFirmware);
        QFETCH(int, deviceImage);
        QFETCH(QString, offeredFirmware);
        QFETCH(QString, offeredImage);
        QFETCH(int, readFirmware);
        QFETCH(bool, needsUpdate);

        TSimPort port;
        // The words must be in the emulator before the imager is created, because its constructor
        // reads them.
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            d.WriteU16(Dev::VERSION, quint16(deviceFirmware));
            d.WriteU16(Dev::FL_VERSION, quint16(deviceImage));
        });
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();

        TIniImager imager(&device);
        QCOMPARE(int(imager.DeviceFirmwareVersion), readFirmware);
        QCOMPARE(int(imager.DeviceImageVersion), deviceImage);
        imager.SetServerVersions(offeredFirmware, offeredImage);
        QCOMPARE(imager.NeedsUpdate(), needsUpdate);
    }

    void bothOfferedVersionsAreParsed()
    {
        TSimPort port;
        TDevice device(port.Path);
        device.RaiseErrors = true;
        device.Open();
        TIniImager imager(&device);
        imager.SetServerVersions("3.1", "0x1.2");
        QCOMPARE(int(imager.FirmwareVersion), 0x0301);
        QCOMPARE(int(imager.ImageVersion), 0x0102);
        // The firmware text is valid here, so the exception can come only from the image text.
        QVERIFY_THROWS_EXCEPTION(EConvertError, imager.SetServerVersions("3.1", "1.x"));
    }

    void closedDeviceFailsCreation()
    {
        TSimPort port;
        TDevice device(port.Path);
        device.RaiseErrors = true;
        QVERIFY_THROWS_EXCEPTION(EException, TIniImager imager(&device));
    }
};

QTEST_MAIN(TestIniImagerVersions)
#include "tst_IniImagerVersions.moc"
