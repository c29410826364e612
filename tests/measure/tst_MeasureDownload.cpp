// Step 10, the download into FLAC files, in the real main window against the registrator
// emulator: the duration limits, the signal checks, stored files kept or read again, names that
// coincide, states that are not downloaded, and the device pulled out in the middle. Every file
// written is decoded with libFLAC and compared with the emulator's samples.
#include "FlacProbe.h"
#include "MeasureFixture.h"
#include "TestSupport.h"

#include "Dispatch.h"
#include "Md5.h"
#include "uDevice.h"
#include "uMeasure.h"
#include "uMeasureFrame.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace Fixture;

namespace {
const QDateTime kStart(QDate(2024, 3, 11), QTime(7, 42, 10));

// The emulator's samples of one measurement, as bytes that compare directly with what DecodeFlac
// returns. The index counts in chain order and is not checked here.
QByteArray SamplesOf(RegSim::RegistratorSim& sim, int index)
{
    return sim.WithDevice([&](RegSim::Registrator& d) { return Pcm16(d.Samples(d.Measurements()[index])); });
}

RegSim::MeasurementInfo HeaderOf(RegSim::RegistratorSim& sim, int index)
{
    return sim.WithDevice([&](RegSim::Registrator& d) { return d.Measurements()[index]; });
}

// Copies the 16 digest bytes out, since the array they sit in dies with this function. The result
// has the form of the header's fileDigest.
QByteArray FileDigest(const QString& path)
{
    const Md5Digest digest = DigestOfFile(path);
    return QByteArray(reinterpret_cast<const char*>(digest.data()), 16);
}
}

// Drives the wizard through steps 9 and 10, then compares four records of the same download: the
// wizard's measurement list, the header in the device, the files in the data folder and the
// emulator's exchange record. Each test lays out its own port, device and window, so none depends
// on another's order; only the collected error boxes are shared, emptied before a test and checked
// to be empty after it.
class TestMeasureDownload : public QObject {
    Q_OBJECT
private:
    QStringList m_errorBoxes;

    // Steps 9 and 10 over what the device holds; clears the exchange record in between.
    void Download(TWizard& wizard, TSimPort& port)
    {
        // A failed check leaves only this helper, and the calling test goes on.
        QVERIFY(GoAndWait(*wizard.Main, TStep::MeasurementList));
        QCOMPARE(wizard.Main->NextStep, TStep::ReadOut);
        // Forgets the traffic of step 9, so that DataReads and Writes afterwards count step 10
        // alone.
        port.Sim->ClearExchanges();
        wizard.Next();
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        SetErrorBoxHandler([this](const QString& text) { m_errorBoxes << text; });
    }
    void init() { m_errorBoxes.clear(); }
    void cleanup() { QCOMPARE(m_errorBoxes, QStringList()); }

    void verdicts_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("read");
        const int good = int(TSignal::Good);
        QTest::newRow("350 s, the shortest") << 350 << good << 0 << 1 << true;
        QTest::newRow("400 s, the longest") << 400 << good << 0 << 1 << true;
        QTest::newRow("349 s") << 349 << good << 0 << 11 << false;
        QTest::newRow("401 s") << 401 << good << 0 << 11 << false;
        // State 1 does not spare a measurement the duration check: it turns to 11 with nothing
        // read.
        QTest::newRow("loaded once, too short now") << 349 << good << 1 << 11 << false;
        QTest::newRow("flat channel 1") << 375 << int(TSignal::FlatChannel1) << 0 << 12 << true;
        QTest::newRow("both channels clipped") << 375 << int(TSignal::BothClipped) << 0 << 13 << true;
        // Both faults fit this signal; 13 must come out, not 12.
        QTest::newRow("clipped and flat: noisy wins") << 375 << int(TSignal::FlatAndClipped) << 0 << 13 << true;
        QTest::newRow("one channel clipped") << 375 << int(TSignal::OneClipped) << 0 << 1 << true;
        // The limit itself passes: a share of exactly 1 % on both channels gives 1, while the 2 %
        // of BothClipped gives 13.
        QTest::newRow("exactly 1 % is not clipped") << 352 << int(TSignal::ExactPercent) << 0 << 1 << true;
        // States 2 and 12 settle the matter without a read, while the unknown state 5 is treated
        // like a new measurement.
        QTest::newRow("sent earlier") << 375 << good << 2 << 2 << false;
        QTest::newRow("rated bad earlier") << 375 << good << 12 << 12 << false;
        QTest::newRow("unknown state 5 is read afresh") << 375 << good << 5 << 1 << true;
    }
    void verdicts()
    {
        QFETCH(int, seconds);
        QFETCH(int, signal);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, read);
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            LayOut(d, {Measurement("10452", kStart, seconds, TSignal(signal), quint16(before))});
        });
        TWizard wizard(port);
        Download(wizard, port);
        QCOMPARE(wizard.Current(), TStep::ReadOut);
        // Report follows whatever the verdict was; a rejected measurement does not stop the
        // wizard.
        QCOMPARE(wizard.Main->NextStep, TStep::Report);

        const TMeasure* m = wizard.Main->TheDevice->Measurements()->Items(0);
        const QString name = wizard.Files() + "Анна Петрова_" + FileStem(kStart) + ".flac";
        // The name is set even for a measurement that gets no file.
        QCOMPARE(m->FileName, name);
        QCOMPARE(int(m->State()), after);
        const RegSim::MeasurementInfo header = HeaderOf(*port.Sim, 0);
        QCOMPARE(int(header.state), after);
        const QList<RegSim::Exchange> exchanges = port.Sim->Exchanges();
        // One addressing command per block: a measurement that is read costs exactly blockCount of
        // them, so a block read twice would show.
        QCOMPARE(DataReads(exchanges, header.address, header.blockCount), read ? int(header.blockCount) : 0);
        // The header is written only when the state changes: 0 to 1 writes, 2 to 2 does not.
        QCOMPARE(Writes(exchanges) > 0, after != before);

        // States 12 and 13 are given after the samples were read, yet no file is kept for them.
        const bool stored = after == 1;
        QCOMPARE(QFile::exists(name), stored);
        QCOMPARE(QDir(wizard.Files()).entryList(QDir::Files).size(), stored ? 1 : 0);
        if (stored) {
            // The header holds the digest of the finished FLAC file, not of the samples, so a
            // later run can check the file without reading the blocks again.
            QCOMPARE(header.fileDigest, FileDigest(name));
            const TFlacContent content = DecodeFlac(name);
            QVERIFY2(content.Ok, qPrintable(content.Error));
            QVERIFY(content.Samples == SamplesOf(*port.Sim, 0));
            QCOMPARE(content.Comments, QStringList({"title=" + MeasureDateTimeText(kStart), "artist=Анна Петрова",
                                                    "album=Z3120417", "tracknumber=10452"}));
            QCOMPARE(RunTool("flac", {"-t", "-s", name}), 0);
        }
        auto* frame = qobject_cast<TMeasureFrame*>(wizard.Main->CurrentFrame);
        QCOMPARE(frame->lbMainMessage->text(), QString("Передача измерений из прибора в компьютер завершена успешно."));
        QVERIFY(!frame->pBar->isVisible());
        QVERIFY(!wizard.Main->TheDevice->TraceEnabled);
        QVERIFY(wizard.LogTexts().contains("1 из 1, измерение Анна Петрова от " + MeasureDateTimeText(kStart)));
        QCOMPARE(wizard.LogTexts().last(), QString("Загрузка измерений из памяти прибора завершена."));
    }

    // A stored file with a matching digest costs no device traffic; a deleted or changed one is
    // read again and written anew, and the header, again at state 1, is not rewritten.
    void storedFileKeptOrReadAgain()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {Measurement("10453", kStart, 375)}); });
        TWizard wizard(port);
        Download(wizard, port);
        const QString name = wizard.Main->TheDevice->Measurements()->Items(0)->FileName;
        const QByteArray first = FileDigest(name);
        const RegSim::MeasurementInfo header = HeaderOf(*port.Sim, 0);
        QCOMPARE(header.state, quint16(1));

        Download(wizard, port);
        QCOMPARE(DataReads(port.Sim->Exchanges(), header.address, header.blockCount), 0);
        QCOMPARE(Writes(port.Sim->Exchanges()), 0);
        QCOMPARE(wizard.Main->TheDevice->Measurements()->Items(0)->State(), quint16(1));

        // The order matters: the run after the removal puts the file back, and only then is there
        // an intact file for the second change to lengthen by one byte.
        const std::function<void()> spoil[] = {
            [&] { QVERIFY(QFile::remove(name)); },
            [&] {
                QFile file(name);
                QVERIFY(file.open(QIODevice::Append));
                file.write("x");
            },
        };
        for (const auto& change : spoil) {
            change();
            Download(wizard, port);
            QCOMPARE(DataReads(port.Sim->Exchanges(), header.address, header.blockCount), int(header.blockCount));
            QCOMPARE(Writes(port.Sim->Exchanges()), 0);
            // The same samples and tags must encode to the same bytes. That keeps the digest in
            // the header valid and is why no header write is needed.
            QCOMPARE(FileDigest(name), first);
            QCOMPARE(HeaderOf(*port.Sim, 0).state, quint16(1));
        }
    }

    // Same card, same start: two files, neither replacing the other. A card number that names no
    // card: the name begins with "_" and the file has no artist.
    void namesThatCoincide()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            // The second differs from the first in length and signal, so files that were swapped
            // or overwritten would fail the comparison of samples.
            LayOut(d, {Measurement("10452", kStart, 375), Measurement("10452", kStart, 380, TSignal::OneClipped),
                       Measurement("777", kStart, 375)});
        });
        TWizard wizard(port);
        Download(wizard, port);
        const QString stem = FileStem(kStart);
        const QString folder = wizard.Files();
        const QStringList names = {folder + "Анна Петрова_" + stem + ".flac", folder + "Анна Петрова_" + stem + "_2.flac",
                                   folder + "_" + stem + ".flac"};
        TMeaList* list = wizard.Main->TheDevice->Measurements();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list->Items(i)->FileName, names[i]);
            QCOMPARE(list->Items(i)->State(), quint16(1));
            const TFlacContent content = DecodeFlac(names[i]);
            QVERIFY2(content.Ok, qPrintable(content.Error));
            QVERIFY(content.Samples == SamplesOf(*port.Sim, i));
            QCOMPARE(HeaderOf(*port.Sim, i).fileDigest, FileDigest(names[i]));
        }
        QCOMPARE(DecodeFlac(names[2]).Comments,
                 QStringList({"title=" + MeasureDateTimeText(kStart), "album=Z3120417", "tracknumber=777"}));
        TestSupport::SaveScreenshot(wizard.Main.get(), "step10-download-done");
    }

    // A data folder that cannot be made: nothing is read or written, and the wizard passes the
    // card write step over, so that the device memory is not erased.
    void folderCannotBeMade()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) { LayOut(d, {Measurement("10452", kStart, 375)}); });
        TWizard wizard(port);
        // A plain file stands where a folder would be needed, so no folder can be made beneath it,
        // whatever the user's rights.
        QFile blocker(wizard.Data.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        wizard.Main->DataFolder = blocker.fileName() + "/data/";
        Download(wizard, port);
        QCOMPARE(wizard.Current(), TStep::ReadOut);
        QCOMPARE(wizard.Main->NextStep, TStep::Clock);
        auto* frame = wizard.Main->CurrentFrame;
        QCOMPARE(frame->lbMainMessage->text(), QString("Невозможно создать каталог."));
        QVERIFY(frame->imgError->isVisible());
        QCOMPARE(wizard.LogTexts().last(), "Невозможно создать каталог " + wizard.Files());
        const RegSim::MeasurementInfo header = HeaderOf(*port.Sim, 0);
        QCOMPARE(DataReads(port.Sim->Exchanges(), header.address, header.blockCount), 0);
        QCOMPARE(Writes(port.Sim->Exchanges()), 0);
        // The error does not lock the wizard: the user can still move on.
        QVERIFY(frame->btnNext->isEnabled());
    }

    // The cable is pulled during the second measurement: the first is stored and marked, the
    // second leaves no file, no temporary file and an untouched header; the wizard goes to the
    // device search.
    void pulledOutInTheMiddle()
    {
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            // Both last 375 seconds so that each takes half of the bar; the threshold below counts
            // on it.
            LayOut(d, {Measurement("10452", kStart, 375), Measurement("10453", kStart.addDays(1), 375)});
        });
        TWizard wizard(port);
        // When the second measurement's read is under way, the cable goes.
        bool armed = false;
        // The connection has no context object and refers to locals of this test, so it may act
        // only while they live. The log line beginning "2 из 2" marks the start of the second
        // measurement; armed lets it act once.
        QObject::connect(&wizard.Main->Events, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first) {
            if (armed || !wizard.Main->Events.Rows()[first].Text.startsWith("2 из 2"))
                return;
            armed = true;
            auto* frame = qobject_cast<TMeasureFrame*>(wizard.Main->Frame(TStep::ReadOut));
            // The bar spans both measurements, which are alike: a fifth of the second one read.
            const int fifth = frame->pBar->maximum() / 10;
            // With a maximum of 1000 and the second measurement starting at 500, fifth is 100 and
            // the cable goes at the first value of 600 or more. start, fifth and cut are held by
            // value, since they must outlast this slot's call; cut prevents a second hang-up.
            QObject::connect(frame->pBar, &QProgressBar::valueChanged,
                             [&port, start = frame->pBar->value(), fifth, cut = false](int value) mutable {
                                 if (!cut && value >= start + fifth) {
                                     cut = true;
                                     port.Sim->HangUp();
                                 }
                             });
        });
        Download(wizard, port);
        QVERIFY(armed);
        QCOMPARE(wizard.Current(), TStep::DeviceSearch);
        // Hidden files are listed too, so that a leftover working file with a dot name would be
        // counted.
        QStringList files = QDir(wizard.Files()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        const QString first = wizard.Files() + files[0];
        port.Sim->Stop();
        const RegSim::MeasurementInfo stored = HeaderOf(*port.Sim, 0);
        QCOMPARE(stored.state, quint16(1));
        QCOMPARE(stored.fileDigest, FileDigest(first));
        QVERIFY(DecodeFlac(first).Samples == SamplesOf(*port.Sim, 0));
        const RegSim::MeasurementInfo unfinished = HeaderOf(*port.Sim, 1);
        // State 0 and an all-zero digest show that the header is not touched before the file is
        // complete.
        QCOMPARE(unfinished.state, quint16(0));
        QCOMPARE(unfinished.fileDigest, QByteArray(16, '\0'));
    }
};

QTEST_MAIN(TestMeasureDownload)
#include "tst_MeasureDownload.moc"
