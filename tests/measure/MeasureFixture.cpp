/*
 * Builds simulated registrator contents and drives the main window over them. Signal makes the
 * samples, Measurement wraps them and LayOut puts them into the device along with two cards.
 * TWizard then opens that device through a simulated port, and tests move it with Next and read
 * back its current step and log. DataReads and Writes count commands in the recorded exchanges.
 */
#include "MeasureFixture.h"

#include "uDevice.h"
#include "uMeasure.h"
#include "uMeaCommentFrame.h"
#include "uMeaListFrame.h"
#include "uMeaReport.h"
#include "uMeasureFrame.h"
#include "uSyncFrame.h"
#include "uUploadFrame.h"

#include "TestSupport.h"

#include <QTest>
#include <cmath>

namespace Fixture {

// Both channels start as sines around 2048, within 1448 to 2648 and 1648 to 2448, and the chosen
// kind then overrides some or all values. The result depends only on kind and blocks, so a test
// can call this again to get the expected samples.
QVector<quint16> Signal(TSignal kind, quint32 blocks)
{
    // 128 frames of two 16-bit channels fill 512 bytes, the block size DataReads counts with.
    const int frames = int(blocks) * 128;
    QVector<quint16> samples(frames * 2);
    for (int f = 0; f < frames; ++f) {
        quint16 c1 = quint16(2048 + std::lround(600 * std::sin(f / 25.0)));
        quint16 c2 = quint16(2048 + std::lround(400 * std::sin(f / 11.0)));
        switch (kind) {
        case TSignal::Good: break;
        // A sawtooth from 2000 to 2059, repeating every 60 frames.
        case TSignal::FlatChannel1: c1 = quint16(2000 + f % 60); break;
        case TSignal::BothClipped:
            c1 = f % 50 == 0 ? 4095 : c1;
            c2 = f % 50 == 1 ? 3 : c2;
            break;
        case TSignal::FlatAndClipped:
            c1 = 5;
            c2 = 4090;
            break;
        case TSignal::OneClipped: c1 = f % 50 == 0 ? 4095 : c1; break;
        // One frame in 100 per channel, at different positions so the two never coincide. The
        // share is exactly 1% when the frame count is a multiple of 100: 25 blocks give 3200
        // frames and 32 such values in each channel.
        case TSignal::ExactPercent:
            c1 = f % 100 == 0 ? 4095 : c1;
            c2 = f % 100 == 7 ? 4081 : c2;
            break;
        }
        samples[2 * f] = c1;
        samples[2 * f + 1] = c2;
    }
    return samples;
}

RegSim::NewMeasurement Measurement(const QByteArray& card, const QDateTime& start, int seconds, TSignal signal,
                                   quint16 state)
{
    RegSim::NewMeasurement m;
    m.cardNumber = card;
    m.start = start;
    m.samples = Signal(signal, RegSim::Registrator::BlocksFor(seconds));
    m.state = state;
    return m;
}

// Clears the device first, so nothing from an earlier layout remains. The serial number is padded
// with zeros to 16 bytes, and DeviceFiles names its folder after the same serial.
void LayOut(RegSim::Registrator& device, const QList<RegSim::NewMeasurement>& measurements)
{
    device.Clear();
    device.Write(0x200, QByteArray("Z3120417") + QByteArray(8, '\0'));
    device.WriteU32(0x4600, 1);
    device.WriteU32(0x4400, 1000);
    device.AddCard(10452, QString("Анна Петрова"));
    device.AddCard(10453, QString("Сергей Волков"));
    for (const RegSim::NewMeasurement& m : measurements)
        device.AddMeasurement(m);
}

// Built once on first use and shared by reference. Each entry creates a new frame for the window
// passed in; steps that need no behaviour of their own get a plain TOrdFrame.
const TStepTable& Steps()
{
    static const TStepTable steps = {
        {TStep::DeviceSearch, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},
        {TStep::ServiceCheck, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},
        {TStep::MeasurementList, [](TfrmMain* m) -> TOrdFrame* { return new TMeaListFrame(m); }},
        {TStep::ReadOut, [](TfrmMain* m) -> TOrdFrame* { return new TMeasureFrame(m); }},
        {TStep::Upload, [](TfrmMain* m) -> TOrdFrame* { return new TUploadFrame(m); }},
        {TStep::CardWrite, [](TfrmMain* m) -> TOrdFrame* { return new TSyncFrame(m); }},
        {TStep::Clock, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},
        {TStep::Goodbye, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},
        {TStep::Comment, [](TfrmMain* m) -> TOrdFrame* { return new TMeaCommentFrame(m); }},
        {TStep::Report, [](TfrmMain* m) -> TOrdFrame* { return new TMeaReportFrame(m); }},
    };
    return steps;
}

namespace {
// Bytes 1 to 4 hold the address, low byte first: 80 00 02 01 00 gives 0x00010200. The command must
// have at least five bytes. Going through quint8 keeps bytes of 0x80 and above from being
// sign-extended.
quint32 SelectedAddress(const QByteArray& command)
{
    return quint32(quint8(command[1])) | (quint32(quint8(command[2])) << 8) | (quint32(quint8(command[3])) << 16)
           | (quint32(quint8(command[4])) << 24);
}
}

// Replaces the characters that would break a file name or split it into folders: "a:b c/d" becomes
// "a.b_c_d".
QString FileStem(const QDateTime& start)
{
    return MeasureDateTimeText(start).replace(':', '.').replace(' ', '_').replace('/', '_').replace('\\', '_');
}

// The folder must already end in a slash, as TWizard's constructor makes it.
QString DeviceFiles(const QString& dataFolder) { return dataFolder + "Z3120417/"; }

QString TWizard::Files() const { return DeviceFiles(Main->DataFolder); }

int DataReads(const QList<RegSim::Exchange>& exchanges, quint32 headerAddress, quint32 blocks)
{
    int reads = 0;
    for (const RegSim::Exchange& e : exchanges)
        if (e.command.size() == 5 && quint8(e.command[0]) == 0x80) {
            const quint32 address = SelectedAddress(e.command);
            // Leaves out the header's own address and includes the last block: with a header at
            // 0x10000 and 2 blocks, 0x10200 and 0x10400 count. A block read twice counts twice.
            reads += address > headerAddress && address <= headerAddress + 512 * blocks;
        }
    return reads;
}

int Writes(const QList<RegSim::Exchange>& exchanges)
{
    int writes = 0;
    for (const RegSim::Exchange& e : exchanges)
        writes += !e.command.isEmpty() && (quint8(e.command[0]) == 0x83 || quint8(e.command[0]) == 0x84);
    return writes;
}

TWizard::TWizard(TSimPort& port) : Main(std::make_unique<TfrmMain>(Steps(), &Watcher))
{
    Main->DataFolder = Data.path() + "/";
    Main->TheDevice = new TDevice(port.Path);
    // Set before Open, so it already applies while the port is being opened.
    Main->TheDevice->RaiseErrors = true;
    Main->TheDevice->Open();
    Main->TheDevice->LoadCards();
    Main->show();
}

// A failed QVERIFY returns only from this method, so the calling test carries on unless it checks
// for the failure itself.
void TWizard::Next()
{
    Main->CurrentFrame->PressNext();
    QVERIFY(WaitForWork(*Main));
}

TWizard::~TWizard()
{
    // Work still running may use the device, so it has to end before the device is released.
    WaitForWork(*Main);
    if (Main->TheDevice)
        TDevice::Release(Main->TheDevice);
}

QStringList TWizard::LogTexts() const
{
    QStringList texts;
    for (int i = 0; i < Main->Events.Rows().size(); ++i)
        texts << Main->Events.Rows()[i].Text;
    return texts;
}

TStep TWizard::Current() const
{
    // The null check keeps a step without a frame from matching when there is no current frame
    // either. If nothing matches, the result is -1, which is none of the listed steps.
    for (TStep step : {TStep::DeviceSearch, TStep::ServiceCheck, TStep::MeasurementList, TStep::ReadOut, TStep::Upload, TStep::CardWrite, TStep::Clock, TStep::Goodbye, TStep::Comment, TStep::Report})
        if (Main->Frame(step) && Main->Frame(step) == Main->CurrentFrame)
            return step;
    return TStep(-1);
}
}
