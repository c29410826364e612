// zorvel3-tool sync stopped by a signal, as the program it is, against a registrator emulated on a
// pseudo-terminal, the local service over HTTP and chronyd on loopback. The emulator sends the
// signal itself at the exchange a case names, so the tool is known to be at that point of its
// work. Stopped during the read-out, the tool reads no block more than the one under way, keeps
// the complete file, writes nothing more to the device, says "Прервано." and exits with 130;
// stopped during the memory's erase, it says to wait, finishes the erase and the card write, and
// stops before the clock.
#include "TestSupport.h"
#include "TimeServers.h"

#include "MemoryMap.h"
#include "RegistratorSim.h"
#include "ServiceSim.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>

namespace {
const QString kSerial = "Z3120417";
const QDateTime kStart(QDate(2024, 3, 11), QTime(7, 42, 10));
// The header's state of a measurement read into a file.
const quint16 kLoaded = 1;

// Two cards, one measurement of each; limits that admit them.
void LayOut(RegSim::Registrator& device)
{
    device.Clear();
    device.Write(RegSim::Map::SN, kSerial.toLatin1() + QByteArray(8, '\0'));
    device.WriteU32(RegSim::Map::MIN_TIME, 1);
    device.WriteU32(RegSim::Map::MAX_TIME, 1000);
    device.AddCard(10452, QString("Анна Петрова"));
    device.AddCard(10453, QString("Сергей Волков"));
    for (int i = 0; i < 2; ++i) {
        RegSim::NewMeasurement measurement;
        measurement.cardNumber = i == 0 ? "10452" : "10453";
        measurement.start = kStart.addDays(i);
        const int frames = int(RegSim::Registrator::BlocksFor(375)) * 128;
        measurement.samples = QVector<quint16>(frames * 2);
        for (int f = 0; f < frames; ++f) {
            measurement.samples[2 * f] = quint16(2048 + (f % 50) * 12);
            measurement.samples[2 * f + 1] = quint16(2048 + (f % 22) * 20);
        }
        device.AddMeasurement(measurement);
    }
}

quint32 SelectedAddress(const QByteArray& command)
{
    return quint32(quint8(command[1])) | (quint32(quint8(command[2])) << 8) | (quint32(quint8(command[3])) << 16)
           | (quint32(quint8(command[4])) << 24);
}
}

class TestToolStop : public QObject {
    Q_OBJECT
    ServSim::ServiceSim m_service;
    std::unique_ptr<TChronyd> m_chronyd;
    QTemporaryDir m_home;

    QString DataFolder() const { return m_home.filePath("data") + "/"; }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(m_home.isValid());
        m_chronyd = std::make_unique<TChronyd>();
        QVERIFY2(m_chronyd->Error().isEmpty(), qPrintable(m_chronyd->Error()));
        QVERIFY(!m_service.Start().isEmpty());
    }
    void cleanupTestCase() { m_chronyd.reset(); }

    void stopped_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("atErase");   // else at the tenth block of the second measurement
        QTest::newRow("interrupt during the read-out") << SIGINT << false;
        QTest::newRow("termination during the read-out") << SIGTERM << false;
        QTest::newRow("hang-up during the read-out") << SIGHUP << false;
        QTest::newRow("interrupt during the erase") << SIGINT << true;
    }
    void stopped()
    {
        QFETCH(int, signal);
        QFETCH(bool, atErase);
        m_service.model().Seed(kSerial);
        QList<ServSim::Card> cards;
        cards.append({10452, "АННА", "Анна Петрова", kSerial, ServSim::csActive, true});
        cards.append({10453, "СЕРГЕЙ", "Сергей Волков", kSerial, ServSim::csActive, true});
        m_service.model().SetCards(cards);
        QDir(DataFolder()).removeRecursively();

        std::atomic<qint64> pid{0};
        std::atomic<int> secondReads{0};
        quint32 header = 0;
        quint32 blocks = 0;
        RegSim::Options options;
        if (atErase)
            options.beforeErase = [&pid, signal] { ::kill(pid_t(pid.load()), signal); };
        else
            options.beforeAnswer = [&](const QByteArray& command) {
                if (command.size() != 5 || quint8(command[0]) != 0x80)
                    return;
                const quint32 address = SelectedAddress(command);
                if (address > header && address <= header + 512 * blocks && ++secondReads == 10)
                    ::kill(pid_t(pid.load()), signal);
            };
        RegSim::RegistratorSim sim(options);
        sim.WithDevice([&](RegSim::Registrator& d) {
            LayOut(d);
            header = d.Measurements()[1].address;
            blocks = d.Measurements()[1].blockCount;
        });
        const QString port = sim.Start();
        QVERIFY2(!port.isEmpty(), qPrintable(sim.ErrorString()));

        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_STATE_HOME", m_home.filePath("state"));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(ZORVEL3_TOOL),
                   {"sync", "--port", port, "--wsdl", m_service.WsdlAddress().toString(), "--time-server",
                    m_chronyd->Server(), "--data", DataFolder(), "--no-update", "--login", "owner", "--password", "-"});
        QVERIFY(tool.waitForStarted(TestSupport::BailOutMs));
        pid = tool.processId();
        tool.write("secret\n");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(TestSupport::BailOutMs * 5));
        const QString output = QString::fromUtf8(tool.readAllStandardOutput());
        const QString errors = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QVERIFY2(tool.exitCode() == 130, qPrintable(output + errors));
        QVERIFY2(errors.endsWith("Прервано.\n"), qPrintable(errors));
        const quint32 stored = sim.WithDevice([](RegSim::Registrator& d) { return d.ReadU32(RegSim::Map::STORED); });
        // Nothing after the stop: no clock set.
        QVERIFY2(!output.contains("Часы синхронизированы"), qPrintable(output));
        if (atErase) {
            QVERIFY2(errors.contains("Подождите: идёт очистка памяти прибора и запись карт пользователей. Эту работу нельзя "
                                     "прервать, программа остановится, когда она закончится."),
                     qPrintable(errors));
            QVERIFY2(output.contains("Память прибора очищена."), qPrintable(output));
            QCOMPARE(stored, 0u);
            QCOMPARE(m_service.model().ReceivedFiles().size(), 2);
            return;
        }
        QCOMPARE(secondReads.load(), 10);
        QVERIFY2(output.contains("Чтение измерений прервано."), qPrintable(output));
        QCOMPARE(stored, 2u);
        QCOMPARE(m_service.model().ReceivedFiles().size(), 0);
        QDirIterator files(DataFolder(), {"*.flac"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList names;
        while (files.hasNext())
            names << QFileInfo(files.next()).fileName();
        QCOMPARE(names.size(), 1);
        QVERIFY2(names[0].startsWith("Анна Петрова_"), qPrintable(names[0]));
        // The first measurement read and marked so, the second as it was.
        const QList<quint16> states = sim.WithDevice([](RegSim::Registrator& d) {
            return QList<quint16>{d.Measurements()[0].state, d.Measurements()[1].state};
        });
        QCOMPARE(states, (QList<quint16>{kLoaded, 0}));
    }
};

QTEST_MAIN(TestToolStop)
#include "tst_ToolStop.moc"
