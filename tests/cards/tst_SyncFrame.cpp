// Wizard step 13 in the real main window against the emulator over a pseudo-terminal: the
// measurement memory cleared and the device's measurement files deleted only when every
// measurement reached the service, then the card plan of step 7 written into the device.
#include "CardWizard.h"
#include "MemoryClear.h"
#include "CardWorld.h"

#include "EventLog.h"
#include "Locations.h"
#include "MemoryMap.h"
#include "uDeviceConst.h"
#include "uMeasure.h"
#include "uUser.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {
template <typename F>
auto OnDevice(TCardWizard& wizard, F&& f)
{
    return wizard.Port.Sim->WithDevice(std::forward<F>(f));
}

void LayOut(TCardWizard& wizard, ServSim::ServiceSim& sim, const QStringList& device, const QStringList& server)
{
    LayOutCards(*wizard.Port.Sim, sim, wizard.Serial, device, server);
}

// The measurements as the upload step leaves them: read from the device, every one accepted
// but those named.
void Upload(TCardWizard& wizard, int keptOpen = -1)
{
    TDevice& device = *wizard.Main->TheDevice;
    device.ReloadMeasurements();
    QVERIFY(device.Measurements()->Count() > 1);
    for (int i = 0; i < device.Measurements()->Count(); ++i)
        if (i != keptOpen)
            device.Measurements()->Items(i)->SetState(msSent);
}

quint32 Stored(TCardWizard& wizard)
{
    return OnDevice(wizard, [](RegSim::Registrator& d) { return d.ReadU32(RegSim::Map::STORED); });
}

// The device's folder in the data folder, made.
QString DeviceFolder(const QTemporaryDir& data, const TCardWizard& wizard)
{
    const QString folder = Locations::DeviceFolder(data.path() + "/", QString(wizard.Serial).remove(QChar('\0')));
    if (!QDir().mkpath(folder))
        qFatal("no device folder");
    return folder;
}

void MakeFile(const QString& path, bool readOnly = false)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("fLaC");
    file.close();
    if (readOnly)
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
}
}

// Calls a function before every queued call that any object receives.
class TCallWatch : public QObject {
public:
    explicit TCallWatch(std::function<void(QObject*)> before) : m_before(std::move(before)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            m_before(watched);
        return false;
    }

private:
    std::function<void(QObject*)> m_before;
};

class TestSyncFrame : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;
    QStringList errorBoxes;
    // The step's main message while it erased and wrote.
    QString workingMessage;

    // Runs step 13 as the wizard does; returns the texts the label showed meanwhile. The
    // screenshot, when named, shows the write of the second card.
    QStringList RunSync(TCardWizard& wizard, const QString& dataFolder, const QString& screenshot = QString())
    {
        wizard.Main->DataFolder = dataFolder;
        workingMessage.clear();
        auto* frame = static_cast<TSyncFrame*>(wizard.Main->Frame(TStep::CardWrite));
        QStringList shown;
        const auto look = [&] {
            frame = static_cast<TSyncFrame*>(wizard.Main->Frame(TStep::CardWrite));
            if (frame && wizard.Main->CurrentFrame == frame && workingMessage.isEmpty())
                workingMessage = frame->lbMainMessage->text();
            if (frame && (shown.isEmpty() || shown.last() != frame->lbExtMessage->text())) {
                shown << frame->lbExtMessage->text();
                if (!screenshot.isEmpty() && shown.filter("Запись карты").size() == 2)
                    TestSupport::SaveScreenshot(wizard.Main.get(), screenshot);
            }
        };
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, look);
        // The work thread's news reaches the window as queued calls, several at one turn of the
        // event loop: the label is looked at before each (the work's end among them), so that no
        // text it showed is missed.
        TCallWatch calls([&](QObject*) { look(); });
        QCoreApplication::instance()->installEventFilter(&calls);
        watch.start(0);
        wizard.Main->GoToStep(TStep::CardWrite);
        // The step works on the work thread; the window's events run meanwhile.
        const bool ended = WaitForWork(*wizard.Main);
        watch.stop();
        QCoreApplication::instance()->removeEventFilter(&calls);
        look();
        if (!ended)
            QTest::qFail("the card write did not end", __FILE__, __LINE__);
        return shown;
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!sim.Start().isEmpty());
        SetErrorBoxHandler([this](const QString& message) { errorBoxes << message; });
    }
    void init() { errorBoxes.clear(); }
    void cleanup()
    {
        QCOMPARE(errorBoxes, QStringList());
        QVERIFY(!QApplication::overrideCursor());
    }

    void cardWrite_data()
    {
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<QStringList>("written");   // "number|name" per card slot, in order
        QTest::addColumn<QStringList>("announced");  // names the label shows in turn
        QTest::newRow("not changed") << QStringList{"11|Анна", "12|Борис"}
                                     << QStringList{"11|Анна|21", "12|Борис|21"}
                                     << QStringList{"11|Анна", "12|Борис"} << QStringList{};
        QTest::newRow("all removed") << QStringList{"11|Анна", "12|Борис"} << QStringList{"12|Борис|23"}
                                     << QStringList{} << QStringList{"Анна", "Борис"};
        QTest::newRow("two device cards, the second removed, one added")
            << QStringList{"11|Анна", "12|Борис"} << QStringList{"11|Анна|21", "12|Борис|22", "16|Елена Ёлкина|21"}
            << QStringList{"11|Анна", "16|Елена Ёлкина"} << QStringList{"Анна", "Борис", "Елена Ёлкина"};
    }
    void cardWrite()
    {
        QFETCH(QStringList, device);
        QFETCH(QStringList, server);
        QFETCH(QStringList, written);
        QFETCH(QStringList, announced);
        const bool changed = !announced.isEmpty();
        TCardWizard wizard(sim);
        LayOut(wizard, sim, device, server);
        const QByteArray firstRecord = OnDevice(wizard, [](RegSim::Registrator& d) { return d.Card(0).record; });
        wizard.LogIn();
        QVERIFY(GoAndWait(*wizard.Main, TStep::Cards));
        QCOMPARE(wizard.Main->CardsChanged, changed);
        Upload(wizard);
        QCOMPARE(Stored(wizard), 7u);
        QTemporaryDir data;
        const QString kept = DeviceFolder(data, wizard) + "a.flac";
        MakeFile(kept);
        MakeFile(data.filePath("a.flac"));   // the user's own

        const bool threeCards = announced.size() == 3;
        QStringList shown = RunSync(wizard, data.path() + "/", threeCards ? "step13-cards-written" : QString());
        QCOMPARE(wizard.Current(), TStep::Clock);
        // Erasing and writing, the step tells the owner to keep the device connected.
        QVERIFY2(workingMessage.contains("Не отключайте прибор, пока программа не сообщит об окончании процедуры."),
                 qPrintable(workingMessage));
        QVERIFY(!QFile::exists(kept));
        QVERIFY(QFile::exists(data.filePath("a.flac")));
        QCOMPARE(Stored(wizard), 0u);
        QCOMPARE(wizard.Main->TheDevice->Measurements()->Count(), 0);

        QStringList expectedShown;
        for (const QString& name : announced)
            expectedShown << "Запись карты \"" + name + "\"";
        if (changed)
            expectedShown << "Нажмите кнопку \"Далее\"";
        shown.removeAll(QString());
        QCOMPARE(shown, expectedShown);

        const QStringList log = wizard.LogTexts();
        QVERIFY(log.contains("Обновляется список карт пользователей...."));
        QVERIFY(log.contains("Память прибора очищена."));
        QCOMPARE(log.contains("Список карт пользователей обновлен."), changed);

        // The list is written only when it changed: otherwise the device's is left as it was.
        QCOMPARE(StoredCards(*wizard.Port.Sim), written);
        const int current = OnDevice(wizard, [](RegSim::Registrator& d) { return int(d.ReadU8(RegSim::Map::CUR_USER)); });
        QCOMPARE(current, changed ? 0 : 3);
        if (!written.isEmpty())
            QCOMPARE(OnDevice(wizard, [](RegSim::Registrator& d) { return d.Card(0).record; }), firstRecord);
        if (announced.size() == 3) {
            auto* frame = static_cast<TSyncFrame*>(wizard.Main->Frame(TStep::CardWrite));
            QCOMPARE(frame->pBar->maximum(), 3 * 2048 / 256);
            QVERIFY(frame->pBar->value() > 0);
        }
    }

    // The device's measurement files go, and nothing else: not what lies beside them but is no
    // file of that name, not what a link points to, not the user's files in the data folder, not
    // another device's.
    void measurementFiles()
    {
        TCardWizard wizard(sim);
        QTemporaryDir data;
        QTemporaryDir outside;
        const QString own = DeviceFolder(data, wizard);
        const QString other = Locations::DeviceFolder(data.path() + "/", "Z9999999");
        QVERIFY(QDir().mkpath(other));
        MakeFile(own + "one.flac");
        MakeFile(own + "upper.FLAC");
        MakeFile(own + ".hidden.flac");
        MakeFile(own + "read-only.flac", true);
        MakeFile(own + "notes.txt");
        MakeFile(own + "one.flac.txt");
        QVERIFY(QDir(own).mkdir("folder.flac"));
        MakeFile(own + "folder.flac/inner.flac");
        MakeFile(outside.filePath("target.flac"), true);
        QVERIFY(QFile::link(outside.filePath("target.flac"), own + "link.flac"));
        QVERIFY(QFile::link(outside.path(), own + "linked-folder.flac"));
        MakeFile(data.filePath("mine.flac"));
        MakeFile(other + "theirs.flac");

        TEventLog log;
        TMemoryClear(*wizard.Main->TheDevice, data.path() + "/", log).DeleteKeptFiles();
        QStringList left = QDir(own).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, QStringList({"folder.flac", "link.flac", "linked-folder.flac", "notes.txt", "one.flac.txt"}));
        QVERIFY(QFile::exists(own + "folder.flac/inner.flac"));
        QVERIFY(QFile::exists(outside.filePath("target.flac")));
        QCOMPARE(QFile::permissions(outside.filePath("target.flac")) & QFile::WriteOwner, QFile::Permissions());
        QVERIFY(QFile::exists(data.filePath("mine.flac")));
        QVERIFY(QFile::exists(other + "theirs.flac"));

        // A missing folder is no error.
        TMemoryClear(*wizard.Main->TheDevice, data.path() + "/missing/", log).DeleteKeptFiles();
        QCOMPARE(log.Rows().size(), 0);
    }

    void unsentMeasurementsAreKept_data()
    {
        QTest::addColumn<bool>("read");            // the measurements were read
        QTest::addColumn<int>("keptOpen");         // -1: every one was sent
        QTest::addColumn<bool>("recordedSince");   // the device recorded one after the list was read
        QTest::newRow("one measurement not sent") << true << 3 << false;
        QTest::newRow("the measurements were not read") << false << -1 << false;
        QTest::newRow("a measurement recorded since the list was read") << true << -1 << true;
    }
    void unsentMeasurementsAreKept()
    {
        QFETCH(bool, read);
        QFETCH(int, keptOpen);
        QFETCH(bool, recordedSince);
        TCardWizard wizard(sim);
        LayOut(wizard, sim, {"11|Анна", "12|Борис"}, {"11|Анна|21", "16|Елена|21"});
        wizard.LogIn();
        QVERIFY(GoAndWait(*wizard.Main, TStep::Cards));
        QVERIFY(wizard.Main->CardsChanged);
        QString warning = "Память прибора не очищена: не все измерения удалось прочитать.";
        if (read) {
            Upload(wizard, keptOpen);
            if (keptOpen >= 0)
                warning = "Память прибора не очищена: не отправлены на сервер "
                          + wizard.Main->TheDevice->Measurements()->Caption(keptOpen) + ".";
        }
        if (recordedSince) {
            OnDevice(wizard, [](RegSim::Registrator& d) {
                RegSim::NewMeasurement m;
                m.cardNumber = "11";
                m.start = QDateTime(QDate(2024, 6, 3), QTime(9, 15));
                m.samples = QVector<quint16>(256, 2048);
                return d.AddMeasurement(m);
            });
            warning = "Память прибора не очищена: число измерений в приборе изменилось (было 7, стало 8).";
        }
        QTemporaryDir data;
        const QString kept = DeviceFolder(data, wizard) + "a.flac";
        MakeFile(kept);

        RunSync(wizard, data.path() + "/", keptOpen >= 0 ? "step13-memory-kept" : QString());
        QCOMPARE(wizard.Current(), TStep::Clock);
        QCOMPARE(Stored(wizard), recordedSince ? 8u : 7u);
        QVERIFY(QFile::exists(kept));
        const QStringList log = wizard.LogTexts();
        QVERIFY(!log.contains("Память прибора очищена."));
        QVERIFY2(log.contains(warning), qPrintable(log.join('\n')));
        QCOMPARE(TEventLog::KindText(wizard.Main->Events.Rows()[log.indexOf(warning)].Kind), QString("Предупреждение"));
        // The cards are written all the same.
        QVERIFY(log.contains("Список карт пользователей обновлен."));
        QCOMPARE(OnDevice(wizard, [](RegSim::Registrator& d) { return d.CardCount(); }), 2);
        QCOMPARE(OnDevice(wizard, [](RegSim::Registrator& d) { return d.Card(1).name; }), QString("Елена"));
    }

    void deviceFailureLeadsToDeviceSearch()
    {
        TCardWizard wizard(sim);
        LayOut(wizard, sim, {"11|Анна"}, {"16|Елена|21"});
        wizard.LogIn();
        QVERIFY(GoAndWait(*wizard.Main, TStep::Cards));
        Upload(wizard);
        wizard.Port.Sim->HangUp();
        QTemporaryDir data;
        const QString kept = DeviceFolder(data, wizard) + "a.flac";
        MakeFile(kept);
        RunSync(wizard, data.path() + "/");
        QCOMPARE(wizard.Current(), TStep::DeviceSearch);
        QVERIFY(QFile::exists(kept));   // the memory was not cleared: the files stay
    }
};

QTEST_MAIN(TestSyncFrame)
#include "tst_SyncFrame.moc"
