// The registrator's cable pulled while a step works with it: the whole wizard against the
// emulator, the local service and a local time server, driven as the demo drives it, and the
// removal notice delivered at a point where the step lets the window's events run. Every run
// must end without a crash (run it under AddressSanitizer too), with the failure in the event
// log and the wizard back at the device search.
#include "AutoPilot.h"
#include "DemoWorld.h"
#include "LogEcho.h"
#include "StepTable.h"
#include "TestSupport.h"

#include "Dispatch.h"
#include "UpdateMessages.h"
#include "uINIImage.h"
#include "uMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {
// What the probe sees of the emulator between two looks.
struct TLineWatch {
    int Commands = 0;
    qint64 Bytes = 0;
    int NewCommands = 0;
    qint64 NewBytes = 0;

    void Look(RegSim::RegistratorSim& sim)
    {
        const int commands = sim.CommandCount();
        const qint64 bytes = sim.BytesSent();
        NewCommands = commands - Commands;
        NewBytes = bytes - Bytes;
        Commands = commands;
        Bytes = bytes;
    }
    // Byte writes answer one status byte each; reads send their data besides.
    bool Writing() const { return NewCommands >= 8 && NewBytes == NewCommands; }
    bool Reading() const { return NewBytes > 4 * qint64(NewCommands) && NewBytes > 1024; }
};

QStringList LogRows(const TfrmMain& main, const QString& kind = QString())
{
    QStringList rows;
    for (int i = 0; i < main.log->topLevelItemCount(); ++i)
        if (kind.isEmpty() || main.log->topLevelItem(i)->text(0) == kind)
            rows << main.log->topLevelItem(i)->text(1);
    return rows;
}

bool Logged(const TfrmMain& main, const QString& start)
{
    for (const QString& row : LogRows(main))
        if (row.startsWith(start))
            return true;
    return false;
}

int ProgressShown(const TOrdFrame* frame)
{
    int most = 0;
    for (const QProgressBar* bar : frame->findChildren<QProgressBar*>())
        if (bar->isVisible())
            most = qMax(most, bar->value());
    return most;
}

bool ModalBoxSays(const QString& text)
{
    const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->text() == text;
}

// Where the removal comes: true at the first point where events run that is the one meant.
using TPoint = std::function<bool(const TfrmMain&, const TLineWatch&)>;
}

Q_DECLARE_METATYPE(TPoint)

class TestRemovalDuringWork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp(0.2);
        SetErrorBoxHandler([](const QString&) {});
        TIniImager::SetProgrammerPath(BSL_PATH);
    }

    void removalWhileAStepWorks_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<TPoint>("point");
        // How the error row that shows the failure begins (a pattern).
        QTest::addColumn<QString>("failure");
        const QString notFound = "Устройство не найдено.";
        const auto at = [](int step, TPoint more) {
            return TPoint([step, more](const TfrmMain& main, const TLineWatch& line) {
                return main.CurrentFrame && main.CurrentFrame == main.Frame(step) && more(main, line);
            });
        };
        QTest::newRow("list: between two headers")
            << 9 << at(9, [](const TfrmMain& main, const TLineWatch&) { return ProgressShown(main.CurrentFrame) >= 1; })
            << "Чтение списка измерений: \\[Device Error\\] " + notFound;
        QTest::newRow("download: between data blocks")
            << 10 << at(10, [](const TfrmMain&, const TLineWatch& line) { return line.Reading(); })
            << "Чтение измерения ";
        QTest::newRow("download: header written back")
            << 10 << at(10, [](const TfrmMain&, const TLineWatch& line) { return line.Writing(); })
            // The last look inside the write may come after its last exchange: the next read fails.
            << "(Запись заголовка|Чтение) измерения ";
        QTest::newRow("upload: after a header written back")
            << 11 << at(11, [](const TfrmMain&, const TLineWatch& line) { return line.Commands > 0 && line.NewCommands > 0; })
            << notFound;
        QTest::newRow("card write")
            << 13 << at(13, [](const TfrmMain&, const TLineWatch& line) { return line.Writing(); })
            << "Запись карт: \\[Device Error\\] " + notFound;
        QTest::newRow("clock: time query")
            << 14 << at(14, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Сервер времени "); })
            << "Запись часов прибора: ";
        QTest::newRow("update: MENU box")
            << 17 << at(17, [](const TfrmMain&, const TLineWatch&) { return ModalBoxSays(UpdateMessages::HoldMenu); })
            << "BSL: ";
        QTest::newRow("update: programmer output")
            << 17 << at(17, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Erasing"); })
            // The programmer loses the line, or it had written all and the link is not made again.
            << "(BSL: |Подключение к прибору: \\[Device Error\\] " + notFound + ")";
        QTest::newRow("update: image block")
            << 17 << at(17, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Запись FLASH образа ["); })
            << "Запись блока FLASH образа \\[";
    }
    void removalWhileAStepWorks()
    {
        QFETCH(int, step);
        QFETCH(TPoint, point);
        QFETCH(QString, failure);

        TDemoOptions options;
        options.Auto = true;
        TDemoWorld world(options);
        QString error;
        QVERIFY2(world.Start(&error), qPrintable(error));
        TfrmMain main(ProgramSteps(), world.Watcher());
        main.DataFolder = world.DataFolder();
        TLogEcho echo(*main.log);
        TAutoPilot::Settings settings;
        settings.Drive = true;
        settings.Login = TDemoWorld::DemoLogin();
        settings.Password = TDemoWorld::DemoPassword();
        TAutoPilot pilot(main, settings, [&world](bool held) { world.Emulator()->SetMenuHeld(held); });
        QObject::connect(&echo, &TLogEcho::RowAdded, &pilot, &TAutoPilot::LogRow);

        // Looks at every point where events run; at the one meant, the cable goes and its
        // notice is handled right there.
        TLineWatch line;
        bool pulled = false;
        int pulledInStep = -1;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (pulled)
                return;
            line.Look(*world.Emulator());
            if (!point(main, line))
                return;
            pulled = true;
            pulledInStep = step;
            world.Cable()->Pull();
            QCoreApplication::sendPostedEvents(&main, QEvent::MetaCall);
        });
        probe.start();
        main.show();

        QTRY_VERIFY_WITH_TIMEOUT(pulled, 240000);
        QCOMPARE(pulledInStep, step);
        // The work has unwound (the engine's busy cursor is gone) and the wizard waits at the search.
        QTRY_VERIFY_WITH_TIMEOUT(main.CurrentFrame == main.Frame(1) && !QApplication::overrideCursor(), 60000);
        QVERIFY(!main.TheDevice);
        const QStringList errors = LogRows(main, "Ошибка");
        const QRegularExpression shows("^" + failure);
        bool shown = false;
        for (const QString& row : errors)
            shown = shown || shows.match(row).hasMatch();
        QVERIFY2(shown, qPrintable(errors.join('\n')));
        QVERIFY(LogRows(main).contains("Связь с прибором разорвана."));
        probe.stop();
    }
};

QTEST_MAIN(TestRemovalDuringWork)
#include "tst_RemovalDuringWork.moc"
