// zorvel3-tool device download against the emulator: one line per measurement, every file the
// emulator's samples bit for bit with the step's names and tags, nothing written to the device.
#include "FlacProbe.h"
#include "MeasureFixture.h"

#include "uMeasure.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace Fixture;

// Runs the tool against an emulated registrator and judges it by what it leaves behind: the exit
// code, the printed lines, the files and the device's exchange record. The emulator's headers and
// samples, read after the run, are the reference for the printed block counts and the decoded
// files.
class TestDownloadTool : public QObject {
    Q_OBJECT
private slots:
    void downloadsEverything()
    {
        const QDateTime start(QDate(2024, 3, 11), QTime(7, 42, 10));
        TSimPort port({}, false);
        port.Sim->WithDevice([&](RegSim::Registrator& d) {
            // Sent, too short, flat and a name that coincides: the tool stores them all.
            LayOut(d, {Measurement("10452", start, 375, TSignal::Good, 2), Measurement("10453", start, 0),
                       Measurement("10453", start.addDays(1), 360, TSignal::FlatChannel1),
                       Measurement("10452", start, 380, TSignal::BothClipped, 13)});
        });
        QTemporaryDir out;
        QString output;
        QCOMPARE(RunTool(ZORVEL3_TOOL, {"device", "download", "--port", port.Path, "--out", out.path()}, &output), 0);
        const QString t0 = FileStem(start);
        const QString t1 = FileStem(start.addDays(1));
        const QStringList names = {"Анна Петрова_" + t0 + ".flac", "Сергей Волков_" + t0 + ".flac",
                                   "Сергей Волков_" + t1 + ".flac", "Анна Петрова_" + t0 + "_2.flac"};
        const QList<RegSim::MeasurementInfo> headers =
            port.Sim->WithDevice([](RegSim::Registrator& d) { return d.Measurements(); });
        // The verdict follows the samples, not the state kept in the header: the first measurement
        // is laid out with state 2, already sent, and is still reported as correct. A measurement
        // of 0 seconds counts as having no signal, like the flat one.
        const QStringList verdicts = {"корректное измерение", "плохое измерение - нет сигнала",
                                      "плохое измерение - нет сигнала", "плохое измерение - зашумленный сигнал"};
        QStringList expected;
        for (int i = 0; i < 4; ++i)
            expected << QString("%1\t%2\t%3").arg(names[i]).arg(headers[i].blockCount).arg(verdicts[i]);
        QCOMPARE(output.split('\n', Qt::SkipEmptyParts).filter(".flac"), expected);
        for (int i = 0; i < 4; ++i) {
            const TFlacContent content = DecodeFlac(out.filePath(names[i]));
            QVERIFY2(content.Ok, qPrintable(names[i] + ": " + content.Error));
            const QVector<quint16> samples =
                port.Sim->WithDevice([&](RegSim::Registrator& d) { return d.Samples(headers[i]); });
            // The decoder returns bytes, two for each 16-bit sample. The sizes must agree before
            // the next line, which walks the decoded buffer by the emulator's length.
            QCOMPARE(content.Samples.size(), samples.size() * 2);
            QVERIFY(std::equal(samples.begin(), samples.end(), reinterpret_cast<const quint16*>(content.Samples.constData())));
            QCOMPARE(content.Comments.first(), "title=" + MeasureDateTimeText(i == 2 ? start.addDays(1) : start));
        }
        QCOMPARE(Writes(port.Sim->Exchanges()), 0);
        // Two of the four share card and start; had the second replaced the first, three files
        // would remain.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 4);
    }

    void usage()
    {
        QCOMPARE(RunTool(ZORVEL3_TOOL, {"device", "download"}), 2);
        QCOMPARE(RunTool(ZORVEL3_TOOL, {"device", "download", "--out"}), 2);
        QString output;
        // Wrong arguments end with code 2; a port that cannot be opened ends with 1 and must print
        // something.
        QCOMPARE(RunTool(ZORVEL3_TOOL, {"device", "download", "--port", "/dev/null/none", "--out", QDir::tempPath()}, &output), 1);
        QVERIFY(!output.isEmpty());
    }
};

QTEST_MAIN(TestDownloadTool)
#include "tst_DownloadTool.moc"
