// zorvel3-demo --auto from the outside: the exit code, the event log it prints, what the local
// service received (its record) and the emulated registrator's memory afterwards (its image).
#include "DemoProcess.h"
#include "FlacProbe.h"
#include "MemoryMap.h"
#include "Model.h"
#include "Registrator.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

namespace {
const QString kComment = QStringLiteral("После пробежки, самочувствие хорошее");
const QString kFeedback = QStringLiteral("Всё понятно, спасибо.");
const int kChunkLength = 10240;
// The owner's password the demo's local service knows.
const QString kDemoPassword = QStringLiteral("demo2026");

// The emulator's seed holds two measurements that are good and not yet sent, first in the
// chain; the others are too short, too long, flat, clipped or sent before.
const int kGoodMeasurements = 2;
const QStringList kGoodFileNames = {QStringLiteral("Анна Петрова_11.03.2024_07.42.10.flac"),
                                    QStringLiteral("Сергей Волков_11.03.2024_19.05.33.flac")};

quint16 VersionWord(const QString& text)
{
    return quint16(text.section('.', 0, 0).toInt() << 8 | text.section('.', 1, 1).toInt());
}

struct TDemoRun {
    int ExitCode = -1;
    QString Output;
    QJsonObject Record;
    RegSim::Registrator Device;
};
}

class TestDemoRun : public QObject {
    Q_OBJECT
private:
    // Runs the demo to its end in the given zone and locale with its own folder; false with the
    // reason in failure.
    bool Run(const QString& folder, const QString& home, const QString& zone, const QString& locale,
             const QStringList& extra, TDemoRun& run, QString& failure)
    {
        QProcessEnvironment env;
        // The user's own places, to see that the demo leaves them alone.
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("TZ", zone);
        env.insert("LANG", locale);
        env.insert("LC_ALL", locale);
        const TDemoOutcome outcome = RunDemo(
            QStringList{"--folder", folder, "--comment", kComment, "--feedback", kFeedback} + extra, env);
        run.Output = outcome.Output;
        run.ExitCode = outcome.ExitCode;
        QFile record(QDir(folder).filePath("service/record.json"));
        if (!record.open(QIODevice::ReadOnly)) {
            failure = "no record of the service: " + record.errorString() + "\n" + run.Output;
            return false;
        }
        run.Record = QJsonDocument::fromJson(record.readAll()).object();
        QString error;
        if (!run.Device.Load(QDir(folder).filePath("registrator.img"), &error)) {
            failure = "no image of the registrator: " + error + "\n" + run.Output;
            return false;
        }
        return true;
    }

private slots:
    void wholeRoad_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("pullCable");
        QTest::addColumn<bool>("screenshots");
        QTest::addColumn<bool>("sync");   // the road through zorvel3-tool sync instead of the window
        QTest::newRow("Moscow, Russian") << "Europe/Moscow" << "ru_RU.UTF-8" << false << true << false;
        QTest::newRow("UTC, C locale") << "UTC" << "C" << false << false << false;
        QTest::newRow("cable pulled during the download") << "Europe/Moscow" << "ru_RU.UTF-8" << true << false << false;
        QTest::newRow("zorvel3-tool sync") << "Europe/Moscow" << "ru_RU.UTF-8" << false << false << true;
    }

    void wholeRoad()
    {
        QFETCH(QString, zone);
        QFETCH(QString, locale);
        QFETCH(bool, pullCable);
        QFETCH(bool, screenshots);
        QFETCH(bool, sync);
        QTemporaryDir folder, home;
        QVERIFY(folder.isValid() && home.isValid());
        // The road runs through the window driven by --auto, or through zorvel3-tool with --sync.
        QStringList extra{sync ? "--sync" : "--auto"};
        if (pullCable)
            extra << "--pull-cable";
        if (screenshots)
            extra << "--screenshots" << qEnvironmentVariable("ZORVEL3_SCREENSHOTS", folder.path() + "/screenshots");
        TDemoRun run;
        QString failure;
        QVERIFY2(Run(folder.path(), home.path(), zone, locale, extra, run, failure), qPrintable(failure));
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Output));
        QVERIFY(run.Output.contains(sync ? "zorvel3-demo: zorvel3-tool sync ended with 0"
                                         : "zorvel3-demo: the program has reached its end"));
        // The owner's password is never printed by the road itself: only the demo's own line
        // about its local service names it.
        QCOMPARE(run.Output.count(kDemoPassword), 1);
        // Nothing of the program's settings or data went to the user's places.
        QDirIterator userFiles(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDirIterator::Subdirectories);
        while (userFiles.hasNext()) {
            const QString path = userFiles.next();
            QVERIFY2(!path.contains("Zorvel3", Qt::CaseInsensitive), qPrintable(path));
        }

        // Every good measurement reached the service once, intact, with its comment: each file
        // decodes to one seeded measurement's samples bit for bit.
        RegSim::Registrator seeded;
        seeded.Seed();
        const QList<RegSim::MeasurementInfo> measurements = seeded.Measurements();
        const QJsonArray files = run.Record["files"].toArray();
        QCOMPARE(files.size(), kGoodMeasurements);
        QStringList names;
        qint64 chunks = 0;
        for (const QJsonValue& value : files) {
            const QJsonObject file = value.toObject();
            names << file["fileName"].toString();
            QCOMPARE(file["comment"].toString(), kComment);
            const TFlacContent content = DecodeFlac(QDir(folder.path()).filePath("service/" + file["stored"].toString()));
            QVERIFY2(content.Ok, qPrintable(content.Error));
            QCOMPARE(content.Channels, 2u);
            const int index = names.size() - 1;
            QVERIFY(content.Samples == Pcm16(seeded.Samples(measurements[index])));
            chunks += (file["size"].toInteger() + kChunkLength - 1) / kChunkLength;
        }
        // Names carry the measurement's wall-clock start, the same in every zone.
        QCOMPARE(names, kGoodFileNames);
        const QJsonObject requests = run.Record["requests"].toObject();
        QCOMPARE(requests["ProcessFile"].toInt(), kGoodMeasurements);
        // One chunk was answered "ERR2" and sent again; no other chunk went twice.
        QCOMPARE(requests["UploadFileChank"].toInteger(), chunks + 1);

        // The device: no measurements, the card plan, clock set, alarm cleared, new versions.
        QCOMPARE(run.Device.ReadU32(RegSim::Map::STORED), 0u);
        QVERIFY(run.Device.Measurements().isEmpty());
        QStringList cards;
        for (int i = 0; i < run.Device.CardCount(); ++i)
            cards << QString::fromLatin1(run.Device.Card(i).number) + " " + run.Device.Card(i).name;
        cards.sort();
        QCOMPARE(cards, (QStringList{"10452 Анна Петрова", "10453 Сергей Волков", "13115 Ирина Лебедева"}));
        // The device keeps the wall-clock time of the zone the program ran in.
        const QDateTime device = run.Device.Clock();
        const QDateTime wall = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(zone.toLatin1()));
        const qint64 off = QDateTime(device.date(), device.time(), Qt::UTC)
                               .secsTo(QDateTime(wall.date(), wall.time(), Qt::UTC));
        QVERIFY2(qAbs(off) < 30, qPrintable(QString("the device clock is %1 s off").arg(off)));
        QVERIFY(run.Output.contains(QRegularExpression("Сервер времени 127\\.0\\.0\\.1:\\d+\n")));
        QVERIFY(run.Output.contains("Часы синхронизированы: "));
        QCOMPARE(run.Device.AlarmFlags(), quint8(0));
        const ServSim::Versions offered = ServSim::Model().CurrentVersions();
        QCOMPARE(run.Device.ReadU16(RegSim::Map::VERSION), VersionWord(offered.firmwareVersion));
        QCOMPARE(run.Device.ReadU16(RegSim::Map::FL_VERSION), VersionWord(offered.imageVersion));

        // No kept file is left once the device was cleared.
        QDirIterator kept(folder.path() + "/data", {"*.flac"}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(!kept.hasNext(), qPrintable(kept.hasNext() ? kept.next() : QString()));
        if (!pullCable)
            QVERIFY2(!run.Output.contains("  Ошибка  "), qPrintable(run.Output));
        if (sync)
            return;   // the road from the command line has no feedback step

        // The feedback, with the log when the run had an error to show.
        const QJsonArray feedback = run.Record["feedback"].toArray();
        QCOMPARE(feedback.size(), 1);
        QCOMPARE(feedback[0]["report"].toString(), kFeedback);
        const QString log = feedback[0]["log"].toString();
        if (pullCable) {
            QVERIFY(run.Output.contains("отключен"));
            QVERIFY(run.Output.count("Связь с прибором успешно установлена.") >= 2);
            QVERIFY(log.contains("Поиск завершен, устройств не найдено."));
            QVERIFY(log.contains("Старт программы...."));
            QVERIFY(log.contains("Память прибора очищена."));
        } else {
            QCOMPARE(log, QString());
        }
    }
};

QTEST_MAIN(TestDemoRun)
#include "tst_DemoRun.moc"
