// Step 17 in the real main window: the release from the local service over HTTP, the registrator
// emulator over a pseudo-terminal, the firmware through the real bsl and the emulator's
// bootloader, the MENU boxes answered by holding and releasing the emulator's button.
#include "UpdateWorld.h"
#include "BslProtocol.h"
#include "Dispatch.h"
#include "KeptRelease.h"
#include "LogView.h"
#include "PortWatcher.h"
#include "ServiceSim.h"
#include "ServiceWrap.h"
#include "StepBox.h"
#include "TestSupport.h"
#include "WorkWait.h"
#include "uDevice.h"
#include "uDeviceConst.h"
#include "uINIImage.h"
#include "uMain.h"
#include "uUpdateFirmware.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {
const TStepTable& Steps()
{
    static const TStepTable steps = {
        {TStep::DeviceSearch, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},    // stands in for the device search
        {TStep::ServiceCheck, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},    // stands in for the service check
        {TStep::Update, [](TfrmMain* m) -> TOrdFrame* { return new TUpdateFirmFrame(m); }},
        {TStep::Feedback, [](TfrmMain* m) -> TOrdFrame* { return new TOrdFrame(m); }},   // stands in for the feedback
    };
    return steps;
}

const QString kHoldBox = "Нажмите кнопку \"МЕНЮ\" на приборе и удерживайте ее нажатой до следующего сообщения. "
                           "Не отключайте прибор, пока программа не сообщит об окончании процедуры.";
const QString kReleaseBox = "Кнопку \"МЕНЮ\" на приборе можете отпустить. Ожидайте окончания процедуры.";
const QString kFailed = "Во время обновления встроенного программного обеспечения произошла ошибка. ";
const QString kMenuFailed = "Во время обновления встроенного программного обеспечения произошла ошибка. Вы плохо "
                            "удерживали кнопку \"МЕНЮ\" на приборе.";
const QString kPressNext = "Нажмите кнопку \"Далее\"";
const QString kRepeat = "Для повторения процедуры нажмите кнопку \"Далее\"";
}

// Holds the emulator at one exchange until the test lets it go: the update's work, on its own
// thread, waits in that exchange, so that a removal given meanwhile comes at a known point of the
// run. Reached is told on the emulator's thread.
class TExchangeGate {
public:
    void Set(std::function<bool(const QByteArray&)> at, std::function<void()> reached)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_at = std::move(at);
        m_reached = std::move(reached);
        m_held = m_open = false;
    }
    // The emulator's look at every frame, before it answers it.
    void Before(const QByteArray& frame)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_held || !m_at || !m_at(frame))
            return;
        m_held = true;
        m_reached();
        m_opened.wait(lock, [this] { return m_open; });
    }
    bool Held() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    void Open()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    std::function<bool(const QByteArray&)> m_at;
    std::function<void()> m_reached;
    bool m_held = false;
    bool m_open = false;
};

bool BootFrame(const QByteArray& frame, quint8 command)
{
    return frame.size() > 1 && quint8(frame[0]) == Bsl::FrameStart && quint8(frame[1]) == command;
}

class TestUpdateFirmFrame : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim service;
    TPortWatcher watcher;
    std::unique_ptr<TSimPort> port;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<QTemporaryDir> data;
    QStringList boxes;
    QStringList errorBoxes;
    bool holdMenu = true;
    QString screenshotOnHold;
    // The step's message when the box that asks to hold MENU came.
    QString messageOnHold;
    // Where the registrator's port goes away while the update works; none when empty.
    QString removeAt;
    // Where the emulator holds the run until the removal has been given.
    TExchangeGate gate;
    std::atomic<RegSim::RegistratorSim*> emulator{nullptr};
    bool releaseBoxShown = false;
    // The box that lets MENU go, as shown, and the progress the programmer made while it was.
    QPointer<QMessageBox> releaseBox;
    int movedWhileReleaseBox = 0;

    void WatchReleaseBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->text() == kReleaseBox)
                releaseBox = box;
        }
        if (releaseBox)
            connect(Frame()->pBar, &QProgressBar::valueChanged, releaseBox, [this] {
                if (releaseBox->isVisible())
                    ++movedWhileReleaseBox;
            });
    }

    // The port's removal notice, as the port watcher gives it, handled at once.
    void Remove()
    {
        removeAt.clear();
        emit watcher.Removed(port->Path);
        QCoreApplication::processEvents();
    }
    // A removal asked for at the point the run has reached, with the emulator held there.
    void RemoveWhenThere()
    {
        if (removeAt.isEmpty() || !gate.Held())
            return;
        if ((removeAt == "release box" && !releaseBoxShown)
            || (removeAt == "programmer output" && !Log().contains("Стирание памяти программы прибора...")))
            return;
        Remove();
        gate.Open();
    }

    TStep Current() const
    {
        for (TStep step : {TStep::DeviceSearch, TStep::ServiceCheck, TStep::Update, TStep::Feedback})
            if (main->Frame(step) && main->Frame(step) == main->CurrentFrame)
                return step;
        return TStep(-1);
    }
    TUpdateFirmFrame* Frame() const { return static_cast<TUpdateFirmFrame*>(main->Frame(TStep::Update)); }
    QStringList Log(int kind = -1) const
    {
        QStringList texts;
        for (const TEventRow& row : main->Events.Rows())
            if (kind < 0 || row.Kind == kind)
                texts << row.Text;
        return texts;
    }
    // The texts of the rows the window's log shows.
    QStringList Shown() const
    {
        QStringList texts;
        const QAbstractItemModel* shown = main->log->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            texts << shown->index(row, TEventLog::colText).data().toString();
        return texts;
    }
    QString LogFileText() const
    {
        QFile file(main->LogFile.FileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void SetDeviceVersions(quint16 firmware, quint16 image) { ::SetDeviceVersions(*port, firmware, image); }
    quint16 DeviceWord(quint32 address) { return ::DeviceWord(*port, address); }
    // The update step shown: its work has begun.
    void Begin()
    {
        main->TheDevice = new TDevice(port->Path);
        main->TheDevice->RaiseErrors = true;
        main->TheDevice->Open();
        main->TheService = std::make_unique<TServiceWrapper>(service.WsdlAddress().toString());
        main->GoToStep(TStep::Update);
    }
    void Start()
    {
        Begin();
        QVERIFY(WaitForWork(*main));
    }
    // The emulator of the world, with the test's look at its exchanges: the gate, and the owner,
    // who lets MENU go once the programmer writes, whenever the window shows the box that says so.
    void Seed(RegSim::Options options = {})
    {
        emulator = nullptr;
        port.reset();   // its bridge goes with it, before the new one comes
        options.beforeAnswer = [this](const QByteArray& frame) {
            if (BootFrame(frame, Bsl::Command::Write))
                if (RegSim::RegistratorSim* sim = emulator.load())
                    sim->SetMenuHeld(false);
            gate.Before(frame);
        };
        port = SeedUpdateWorld(service, options);
        emulator = port->Sim.get();
    }
    // The test's owner, who answers every box at once.
    void StepBox(TStepBoxStyle style, const QString& text)
    {
        boxes << QString(style == TStepBoxStyle::Warning ? "warning: " : "information: ") + text;
        if (text == kHoldBox) {
            port->Sim->SetMenuHeld(holdMenu);
            messageOnHold = Frame()->lbMainMessage->text();
            QVERIFY(Frame()->pBar->isVisible());
            QCOMPARE(Frame()->pBar->maximum(), 90);
            if (!screenshotOnHold.isEmpty())
                TestSupport::SaveScreenshot(main.get(), screenshotOnHold);
        } else {
            port->Sim->SetMenuHeld(false);
        }
        if (text == kReleaseBox) {
            WatchReleaseBox();
            releaseBoxShown = true;
            RemoveWhenThere();
        }
        if (removeAt == "hold box" && text == kHoldBox)
            Remove();
    }
    QMessageBox* HoldBox() const
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->text() == kHoldBox ? box : nullptr;
    }
    // "Далее" pressed, and the work it starts waited for.
    void Next()
    {
        Frame()->btnNext->click();
        QVERIFY(WaitForWork(*main));
    }

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp();
        QVERIFY(!service.Start().isEmpty());
        TIniImager::SetProgrammerPath(BSL_PATH);
        SetErrorBoxHandler([this](const QString& message) { errorBoxes << message; });
        SetStepBoxHandler([this](TStepBoxStyle style, const QString& text) { StepBox(style, text); });
    }

    void init()
    {
        gate.Set(nullptr, nullptr);
        Seed();
        releaseBoxShown = false;
        boxes.clear();
        errorBoxes.clear();
        holdMenu = true;
        screenshotOnHold.clear();
        removeAt.clear();
        movedWhileReleaseBox = 0;
        messageOnHold.clear();
        main = std::make_unique<TfrmMain>(Steps(), &watcher);
        data = std::make_unique<QTemporaryDir>();
        main->DataFolder = data->path() + "/";
        main->show();
        // Rows of the log tell where the update is.
        connect(&main->Events, &QAbstractItemModel::rowsInserted, main.get(), [this] { RemoveWhenThere(); });
    }

    void cleanup()
    {
        gate.Open();
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(errorBoxes, QStringList());
        main.reset();
        port.reset();
    }

    void nothingToUpdate()
    {
        SetDeviceVersions(0x0302, 0x0205);
        Start();
        QCOMPARE(Current(), TStep::Feedback);   // on at once, without a press
        QVERIFY(boxes.isEmpty());
    }

    void imageOnly()
    {
        SetDeviceVersions(0x0302, 0x0104);
        Start();
        QCOMPARE(Current(), TStep::Update);
        QVERIFY(boxes.isEmpty());
        // The window's log shows the rows the work wrote.
        QVERIFY(Log(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."));
        QVERIFY(Shown().contains("Будет установлен образ 2.5 (в приборе сейчас образ 1.4)."));
        QCOMPARE(Frame()->lbMainMessage->text(), QString("Обновление FLASH-памяти регистратора \"Zorvel III\" успешно завершено."));
        QCOMPARE(Frame()->lbExtMessage->text(), kPressNext);
        QVERIFY(!Frame()->pBar->isVisible());
        QVERIFY(Frame()->btnNext->isEnabled());
        Frame()->btnNext->click();
        QCOMPARE(Current(), TStep::Feedback);
    }

    void firmwareAndImage()
    {
        screenshotOnHold = "step17-update-hold-menu";
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(boxes, QStringList({"warning: " + kHoldBox, "information: " + kReleaseBox}));
        // The programmer wrote on while the box that lets MENU go was up, and its end took the
        // box away unanswered.
        QVERIFY(movedWhileReleaseBox > 0);
        QVERIFY(!releaseBox || !releaseBox->isVisible());
        // Before the MENU box the step said what it would install over what.
        const QString plan = "Будет установлена прошивка 3.2 и образ 2.5 (в приборе сейчас прошивка 2.3 и образ 1.5).";
        QCOMPARE(messageOnHold, plan);
        // The window's log speaks to the owner; the programmer's blocks and the image's
        // addresses are kept in the log file for support.
        const QStringList shown = Shown();
        QVERIFY(shown.contains(plan));
        QVERIFY(shown.contains("Запись программы в прибор..."));
        const QString logFile = LogFileText();
        for (const QString& detail : {QString("Блок 1 из "), QString("Готово: блоков записано и проверено: "),
                                      QString("Запись FLASH образа [")}) {
            QVERIFY2(logFile.contains(detail), qPrintable(detail));
            QVERIFY2(Shown().filter(detail).isEmpty(), qPrintable(detail));
        }
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QVERIFY(main->TheDevice->IsOpen());
        QVERIFY(Log(mkError).isEmpty());
        QCOMPARE(Frame()->lbMainMessage->text(), QString("Обновление FLASH-памяти регистратора \"Zorvel III\" успешно завершено."));
        QCOMPARE(main->NextStep, TStep::Feedback);
        TestSupport::SaveScreenshot(main.get(), "step17-update-done");
        Frame()->btnNext->click();
        QCOMPARE(Current(), TStep::Feedback);
    }

    void menuNotHeldTwice()
    {
        holdMenu = false;
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(Frame()->lbMainMessage->text(), kMenuFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Log(mkError).last(), QString("Ошибка программатора: Нет связи с загрузчиком прибора"));
        QCOMPARE(Frame()->Attempts, 1);
        QVERIFY(main->TheDevice->IsOpen());
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        TestSupport::SaveScreenshot(main.get(), "step17-update-menu-not-held");

        Next();   // the one repeat
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(boxes.count("warning: " + kHoldBox), 2);
        QCOMPARE(Frame()->lbMainMessage->text(), kMenuFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kPressNext);
        QCOMPARE(Frame()->Attempts, 0);
        Frame()->btnNext->click();
        QCOMPARE(Current(), TStep::Feedback);
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        // The step keeps the release in the window's data folder for a recovery.
        QVERIFY(TKeptRelease(main->DataFolder, "Z3120417").Marker());
    }

    void enteredAgainHasTwoAttempts()
    {
        holdMenu = false;
        Start();
        QCOMPARE(Frame()->Attempts, 1);
        main->GoToStep(TStep::Feedback);
        main->GoToStep(TStep::Update);
        QVERIFY(WaitForWork(*main));
        QCOMPARE(Frame()->Attempts, 1);   // a fresh entry: two, one spent again
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
    }

    void brokenImageLine()
    {
        QString release = ServSim::DefaultReleaseText("2.5", "3.2");
        release.replace("13312,2=0502", "13312,2=05");
        QVERIFY(release.contains("13312,2=05\r\n"));
        service.model().SetReleaseText(release);
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(Frame()->lbMainMessage->text(), kFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Log(mkError), QStringList({"Device image convert error"}));
        QVERIFY(boxes.isEmpty());   // refused before the firmware run
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
        QCOMPARE(main->NextStep, TStep::Update);
    }

    // A firmware run that did not give the device the release's firmware ends the attempt:
    // neither the image nor the commands reach the device, and the step offers the repeat.
    void failedFirmwareRun_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("programmerStarts");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("version");
        const QString release = ServSim::DefaultReleaseText("2.5", "3.2");
        const QString versionWord = "@1000\r\n02 03\r\n";
        QTest::newRow("programmer cannot start")
            << release << false << QStringList{"warning: " + kHoldBox}
            << QStringList{"Ошибка при программировании прибора.", "Программа прошивки завершилась с ошибкой (код 1)."} << 0x0203;
        QString other = release;
        other.replace(versionWord, "@1000\r\n01 01\r\n");
        QTest::newRow("firmware of another version than declared")
            << other << true << QStringList()
            << QStringList{"Прошивка в файле обновления имеет версию 1.1, а не объявленную версию 3.2."} << 0x0203;
        QString unversioned = release;
        unversioned.remove(versionWord);
        QTest::newRow("device reports another version afterwards")
            << unversioned << true << QStringList{"warning: " + kHoldBox, "information: " + kReleaseBox}
            << QStringList{"Ошибка при программировании прибора.", "После прошивки прибор сообщает версию ПО без номера вместо 3.2."}
            << 0xABCD;
    }
    void failedFirmwareRun()
    {
        QFETCH(QString, release);
        QFETCH(bool, programmerStarts);
        QVERIFY(release != ServSim::DefaultReleaseText("2.5", "3.2") || !programmerStarts);
        service.model().SetReleaseText(release);
        QTemporaryDir dir;
        if (!programmerStarts) {
            // A programmer file that is there but cannot run.
            QFile broken(dir.filePath("bsl"));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("#!/nonexistent/interpreter\n");
            broken.close();
            broken.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            TIniImager::SetProgrammerPath(broken.fileName());
        }
        port->Sim->WithDevice([](RegSim::Registrator& d) { d.SetAlarmFlags(3); });
        Start();
        QCOMPARE(Current(), TStep::Update);
        QTEST(boxes, "boxes");
        QTEST(Log(mkError), "errors");
        QVERIFY(!Log(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."));
        QCOMPARE(Frame()->lbMainMessage->text(), kFailed);
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Frame()->Attempts, 1);
        QCOMPARE(main->NextStep, TStep::Update);
        QTEST(int(DeviceWord(Dev::VERSION)), "version");
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(3));
    }

    // A release too large for any device is refused before anything is written: one the
    // service's answer can carry by the release's bound, a larger one already by the answer's.
    void oversizedRelease_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<TStep>("nextStep");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("above the release's bound") << 5 * 1024 * 1024 << TStep::Update
                                                   << QStringList{"Файл обновления слишком велик: 5242880 байт, допустимо не более 4194304."};
        QTest::newRow("above the answer's bound") << 9 * 1024 * 1024 << TStep::ServiceCheck << QStringList();
    }
    void oversizedRelease()
    {
        QFETCH(int, length);
        service.model().SetReleaseText(ServSim::PaddedReleaseText("2.5", "3.2", length));
        Start();
        QCOMPARE(Current(), TStep::Update);
        QTEST(main->NextStep, "nextStep");
        QTEST(Log(mkError), "errors");
        QVERIFY(boxes.isEmpty());
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
    }

    // The port removed while the update waits: the device is marked gone and freed once the
    // update has unwound, the failure is shown and the wizard is back at the device search.
    void removalWhileWaiting_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("firmware");
        QTest::addColumn<int>("version");   // the emulator's, which stays connected
        QTest::newRow("in an image block's write") << "image block" << false << 0x0302;
        // The programmer is not started on a port whose device has gone.
        QTest::newRow("in the box that asks to hold MENU") << "hold box" << true << 0x0203;
        // A programmer that runs is left to end.
        QTest::newRow("in the box that lets MENU go") << "release box" << true << 0x0302;
        QTest::newRow("while the programmer's output is read") << "programmer output" << true << 0x0302;
    }
    void removalWhileWaiting()
    {
        QFETCH(QString, at);
        QFETCH(bool, firmware);
        if (!firmware)
            SetDeviceVersions(0x0302, 0x0104);
        // The emulator waits at the exchange the removal comes in: the image's first write, the
        // programmer's erase (its line read), its first write (the box that lets MENU go shown).
        const std::function<bool(const QByteArray&)> held[] = {
            [](const QByteArray& frame) { return !frame.isEmpty() && quint8(frame[0]) == RegSim::Command::Commit; },
            [](const QByteArray& frame) { return BootFrame(frame, Bsl::Command::Erase); },
            [](const QByteArray& frame) { return BootFrame(frame, Bsl::Command::Write); },
        };
        const int where = QStringList{"image block", "programmer output", "release box"}.indexOf(at);
        if (where >= 0)
            gate.Set(held[where], [this] { QMetaObject::invokeMethod(main.get(), [this] { RemoveWhenThere(); }); });
        removeAt = at;
        Start();
        QVERIFY(removeAt.isEmpty());   // the removal was given
        QCOMPARE(Current(), TStep::DeviceSearch);
        QVERIFY(!main->TheDevice);
        const QStringList errors = Log(mkError);
        QVERIFY2(!errors.isEmpty() && errors.last().contains("Устройство не найдено."), qPrintable(errors.join(" | ")));
        QVERIFY(!Log(mkInfo).contains("ПРОШИВКА ЗАВЕРШЕНА."));
        QTEST(int(DeviceWord(Dev::VERSION)), "version");
    }

    // The box that asks to hold MENU is no loop of its own: the step has handed the update over
    // and returned, the window's own loop runs while the box is up, and the work waits for the
    // owner on its thread. The answer lets it go on; a removal of the port or a close of the
    // window ends it without one, the device as it was.
    void holdBoxLeavesTheWindowFree_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("answered") << "answered";
        QTest::newRow("port removed") << "port removed";
        QTest::newRow("window closed") << "window closed";
    }
    void holdBoxLeavesTheWindowFree()
    {
        QFETCH(QString, ending);
        // The boxes show as they do to the owner, who answers when they like.
        SetStepBoxHandler(nullptr);
        const auto answerAtOnce = qScopeGuard(
            [this] { SetStepBoxHandler([this](TStepBoxStyle style, const QString& text) { StepBox(style, text); }); });
        bool returned = false;
        bool looked = false;
        bool returnedWhenShown = false;
        bool workingWhenShown = false;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            QMessageBox* box = HoldBox();
            if (!box)
                return;
            look.stop();
            looked = true;
            returnedWhenShown = returned;
            workingWhenShown = main->Working();
            if (ending == "answered") {
                port->Sim->SetMenuHeld(true);
                box->button(QMessageBox::Ok)->click();
            } else if (ending == "port removed") {
                Remove();
            } else {
                main->close();
            }
        });
        look.start(0);
        Begin();
        returned = true;
        QVERIFY(WaitForWork(*main));
        QVERIFY(looked);
        QVERIFY(returnedWhenShown);
        QVERIFY(workingWhenShown);
        // Nothing is left to answer.
        QVERIFY(QTest::qWaitFor([this] { return !HoldBox(); }, TestSupport::BailOutMs));
        if (ending == "answered") {
            QCOMPARE(main->NextStep, TStep::Feedback);
            QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
            QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0205));
            return;
        }
        QVERIFY(!main->TheDevice);
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
        QVERIFY(!port->Sim->InBootloader());
        if (ending == "port removed") {
            QCOMPARE(Current(), TStep::DeviceSearch);
            return;
        }
        // A close is no failure: the work ended at the owner's stop.
        QVERIFY(main->Ended());
        QCOMPARE(Log(mkError), QStringList());
    }

    // The cable pulled after the firmware went in: the step names what the device has and what
    // it lacks, and the next connection writes the rest; the device ends with the release's
    // firmware and image, its commands carried out.
    void cutAfterTheFirmware_data()
    {
        QTest::addColumn<TCutAt>("at");
        QTest::newRow("before the image") << TCutAt::Image;
        QTest::newRow("before the commands") << TCutAt::Commands;
    }
    void cutAfterTheFirmware()
    {
        QFETCH(TCutAt, at);
        Seed(CutUpdate(at));
        port->Sim->WithDevice([](RegSim::Registrator& d) { d.SetAlarmFlags(3); });
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(Frame()->lbMainMessage->text(), CutUpdateText(at));
        QCOMPARE(Frame()->lbExtMessage->text(), kRepeat);
        QCOMPARE(Log(mkWarning).filter("Обновление прибора прервано"), QStringList{CutUpdateText(at)});
        QVERIFY(Shown().contains(CutUpdateText(at)));
        QVERIFY(LogFileText().contains(CutUpdateText(at)));
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(3));

        // The port's removal notice, then the cable plugged in again.
        Remove();
        QCOMPARE(Current(), TStep::DeviceSearch);
        QVERIFY(!main->TheDevice);
        port->Reconnect();
        const int rows = int(main->Events.Rows().size());
        boxes.clear();
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(boxes, QStringList());   // the firmware is not written twice
        const QStringList after = Log().mid(rows);
        QVERIFY2(after.contains("ПРОШИВКА ЗАВЕРШЕНА."), qPrintable(after.join(" | ")));
        QVERIFY(after.contains("Выполнена команда: ALARM, параметры: CLEAR"));
        QCOMPARE(main->NextStep, TStep::Feedback);
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0302));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0205));
        QCOMPARE(port->Sim->WithDevice([](RegSim::Registrator& d) { return d.AlarmFlags(); }), quint8(0));
        QVERIFY(!TKeptRelease(main->DataFolder, "Z3120417").Marker());
    }

    void serviceFails_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("versions") << "GetLastFirmwareVersion";
        QTest::newRow("release") << "GetLastFirmware";
    }
    void serviceFails()
    {
        QFETCH(QString, operation);
        service.ScriptFault(operation);
        Start();
        QCOMPARE(Current(), TStep::Update);
        QCOMPARE(main->NextStep, TStep::ServiceCheck);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(DeviceWord(Dev::VERSION), quint16(0x0203));
        QCOMPARE(DeviceWord(Dev::FL_VERSION), quint16(0x0105));
        Frame()->btnNext->click();
        QCOMPARE(Current(), TStep::ServiceCheck);
    }
};

QTEST_MAIN(TestUpdateFirmFrame)
#include "tst_UpdateFirmFrame.moc"
