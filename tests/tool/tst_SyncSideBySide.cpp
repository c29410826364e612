// Two runs of zorvel3-tool sync side by side, as the programs they are, one per registrator
// emulated on a pseudo-terminal, on one data folder, against the local service over HTTP and
// chronyd on loopback. The two registrators hold a measurement of the same card started in the
// same second: each measurement reaches the service once, bit for bit, with its own device's
// serial number, each device is cleared, and the user's own file in the data folder stays. A run
// for a registrator that another run holds declines before it writes anything to it, and names
// the run that holds it.
#include "FlacProbe.h"
#include "TestSupport.h"
#include "TimeServers.h"

#include "MemoryMap.h"
#include "RegistratorSim.h"
#include "RunLock.h"
#include "ServiceSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {
const QDateTime kStart(QDate(2024, 3, 11), QTime(7, 42, 10));
const int kSeconds = 375;

// A good two-channel signal; the phase tells the devices' recordings apart.
QVector<quint16> Wave(double phase)
{
    const int frames = int(RegSim::Registrator::BlocksFor(kSeconds)) * 128;
    QVector<quint16> samples(frames * 2);
    for (int f = 0; f < frames; ++f) {
        samples[2 * f] = quint16(2048 + std::lround(600 * std::sin(f / 25.0 + phase)));
        samples[2 * f + 1] = quint16(2048 + std::lround(400 * std::sin(f / 11.0 + phase)));
    }
    return samples;
}

// One card and its one measurement, limits that admit it.
void LayOut(RegSim::Registrator& device, const QString& serial, const QVector<quint16>& samples)
{
    device.Clear();
    device.Write(RegSim::Map::SN, serial.toLatin1() + QByteArray(8, '\0'));
    device.WriteU32(RegSim::Map::MIN_TIME, 1);
    device.WriteU32(RegSim::Map::MAX_TIME, 1000);
    device.AddCard(10452, QString("Анна Петрова"));
    RegSim::NewMeasurement measurement;
    measurement.cardNumber = "10452";
    measurement.start = kStart;
    measurement.samples = samples;
    device.AddMeasurement(measurement);
}

bool OnlyReads(const QList<RegSim::Exchange>& exchanges)
{
    for (const RegSim::Exchange& e : exchanges)
        if (e.command.isEmpty() || (quint8(e.command[0]) != 0x80 && quint8(e.command[0]) != 0x81))
            return false;
    return true;
}

QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TRegistrator {
    QString Serial;
    QString Login;
    QString Password;
    QVector<quint16> Samples;
    std::unique_ptr<RegSim::RegistratorSim> Sim;
    QString Port;
};
}

class TestSyncSideBySide : public QObject {
    Q_OBJECT
    ServSim::ServiceSim m_service;
    std::unique_ptr<TChronyd> m_chronyd;
    QTemporaryDir m_home;   // the tool's settings, logs and default data folder
    TRegistrator m_devices[2];

    QString DataFolder() const { return m_home.filePath("data/Zorvel3/data") + "/"; }

    // The tool started for a device; the password goes on standard input.
    void Start(QProcess& tool, const TRegistrator& device, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_STATE_HOME", m_home.filePath("state"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        tool.setProcessEnvironment(env);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(ZORVEL3_TOOL), args);
        tool.write(device.Password.toUtf8() + "\n");
        tool.closeWriteChannel();
    }
    QStringList SyncArgs(const TRegistrator& device) const
    {
        return {"sync", "--port", device.Port, "--wsdl", m_service.WsdlAddress().toString(), "--time-server",
                m_chronyd->Server(), "--data", DataFolder(), "--no-update", "--login", device.Login, "--password", "-"};
    }
    static int Finish(QProcess& tool, QString& output)
    {
        const bool finished = tool.waitForFinished(300000);
        output = QString::fromUtf8(tool.readAll());
        return finished && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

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

    // Two owners, each with one registrator; their cards on the service as on the device.
    void init()
    {
        m_devices[0] = {"Z3120417", "owner", "secret", Wave(0.0), nullptr, QString()};
        m_devices[1] = {"Z3120418", "ПЕТРОВА", "petrova7", Wave(1.0), nullptr, QString()};
        m_service.model().Seed(m_devices[0].Serial);
        QList<ServSim::Account> accounts = m_service.model().Accounts();
        for (ServSim::Account& account : accounts)
            account.devices = {account.login == "owner" ? m_devices[0].Serial : m_devices[1].Serial};
        m_service.model().SetAccounts(accounts);
        QList<ServSim::Card> cards;
        for (const TRegistrator& device : m_devices)
            cards.append({10452 + int(cards.size()), "АННА", "Анна Петрова", device.Serial, ServSim::csActive, true});
        m_service.model().SetCards(cards);
        for (TRegistrator& device : m_devices) {
            device.Sim = std::make_unique<RegSim::RegistratorSim>();
            LayOut(device.Sim->Device(), device.Serial, device.Samples);
            device.Port = device.Sim->Start();
            QVERIFY2(!device.Port.isEmpty(), qPrintable(device.Sim->ErrorString()));
        }
        QDir(DataFolder()).removeRecursively();
    }
    void cleanup()
    {
        for (TRegistrator& device : m_devices)
            device.Sim.reset();
    }

    void twoRunsSideBySide()
    {
        QVERIFY(QDir().mkpath(DataFolder()));
        const QString mine = DataFolder() + "mine.flac";
        {
            QFile file(mine);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("fLaC, the owner's own");
        }
        QProcess tools[2];
        for (int i = 0; i < 2; ++i)
            Start(tools[i], m_devices[i], SyncArgs(m_devices[i]));
        for (int i = 0; i < 2; ++i) {
            QString output;
            const int code = Finish(tools[i], output);
            QVERIFY2(code == 0, qPrintable(m_devices[i].Serial + ":\n" + output));
        }

        const QList<ServSim::ReceivedFile> received = m_service.model().ReceivedFiles();
        QCOMPARE(received.size(), 2);
        QTemporaryDir scratch;
        for (const ServSim::ReceivedFile& file : received) {
            const int i = file.owner == m_devices[0].Login ? 0 : 1;
            QCOMPARE(file.owner, m_devices[i].Login);
            const QString path = scratch.filePath(m_devices[i].Serial + ".flac");
            QFile copy(path);
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write(file.data);
            copy.close();
            const TFlacContent content = DecodeFlac(path);
            QVERIFY2(content.Ok, qPrintable(content.Error));
            QVERIFY(content.Samples == Pcm16(m_devices[i].Samples));
            QVERIFY2(content.Comments.contains("album=" + m_devices[i].Serial), qPrintable(content.Comments.join(' ')));
        }
        QVERIFY(received[0].owner != received[1].owner);
        for (const TRegistrator& device : m_devices)
            QCOMPARE(device.Sim->WithDevice([](RegSim::Registrator& d) { return d.ReadU32(RegSim::Map::STORED); }), 0u);
        QCOMPARE(Content(mine), QByteArray("fLaC, the owner's own"));
        QDirIterator left(DataFolder(), {"*.flac"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (left.hasNext())
            files << left.next();
        QCOMPARE(files, QStringList{mine});
    }

    // The registrator is held by a window of the program: the command declines with the holder
    // named, having only read the device; once the holder lets go, it runs.
    void secondRunDeclines_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("sync") << "sync";
        QTest::newRow("device set-clock") << "device set-clock";
    }
    void secondRunDeclines()
    {
        QFETCH(QString, command);
        const TRegistrator& device = m_devices[0];
        const QStringList args = command == "sync" ? SyncArgs(device)
                                                   : QStringList{"device", "set-clock", "--port", device.Port,
                                                                 "--server", m_chronyd->Server()};
        TRunLock window(TRunLock::TRun::Window);
        QCOMPARE(window.Take(DataFolder(), device.Serial), TRunLock::TResult::Taken);
        QProcess tool;
        Start(tool, device, args);
        QString output;
        QCOMPARE(Finish(tool, output), 1);
        const QString busy = QString("Регистратор Z3120417 занят: с ним работает другой запуск программы (окно программы, "
                                     "процесс %1).")
                                 .arg(QCoreApplication::applicationPid());
        QVERIFY2(output.contains(busy), qPrintable(output));
        QVERIFY(!device.Sim->Exchanges().isEmpty());
        QVERIFY(OnlyReads(device.Sim->Exchanges()));
        QCOMPARE(m_service.model().ReceivedFiles().size(), 0);
        QCOMPARE(device.Sim->WithDevice([](RegSim::Registrator& d) { return d.ReadU32(RegSim::Map::STORED); }), 1u);

        window.Release();
        QProcess again;
        Start(again, device, args);
        QCOMPARE(Finish(again, output), 0);
        QVERIFY(!OnlyReads(device.Sim->Exchanges()));
    }
};

QTEST_MAIN(TestSyncSideBySide)
#include "tst_SyncSideBySide.moc"
