// The registrator's cable pulled while a step works with it: the whole wizard against the
// emulator, the local service and a local time server, driven as the demo drives it, and the
// removal notice delivered at a point where the step lets the window's events run, or, for work on
// the work thread, while it works. Every run
// must end without a crash (run it under AddressSanitizer too), with the failure in the event
// log and the wizard back at the device search.
#include "WizardRun.h"

#include "UpdateMessages.h"

#include <QRegularExpression>

using namespace WizardRun;

Q_DECLARE_METATYPE(TPoint)

class TestRemovalDuringWork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PrepareProcess(BSL_PATH); }

    void removalWhileAStepWorks_data()
    {
        QTest::addColumn<TPoint>("point");
        // How the error row that shows the failure begins (a pattern).
        QTest::addColumn<QString>("failure");
        // The step at whose work's pauses the probe looks, the work waiting meanwhile, rather than
        // wherever the window's events run: for work short enough to end between two looks. -1:
        // wherever the window's events run.
        QTest::addColumn<int>("pauseAt");
        const QString notFound = "Устройство не найдено.";
        QTest::newRow("list: before the headers")
            // The list's first pause comes after the count is read and before the first header.
            << At(TStep::MeasurementList, [](const TfrmMain&, const TLineWatch&) { return true; })
            << "Чтение списка измерений: \\[Device Error\\] " + notFound << int(TStep::MeasurementList);
        QTest::newRow("download: between data blocks")
            << At(TStep::ReadOut, [](const TfrmMain&, const TLineWatch& line) { return line.Reading(); })
            << "Чтение измерения " << -1;
        QTest::newRow("download: header written back")
            << At(TStep::ReadOut, [](const TfrmMain&, const TLineWatch& line) { return line.Writing(); })
            // The last look inside the write may come after its last exchange: the next read fails.
            << "(Запись заголовка|Чтение) измерения " << -1;
        QTest::newRow("upload: after a header written back")
            << At(TStep::Upload, [](const TfrmMain&, const TLineWatch& line) { return line.Commands > 0 && line.NewCommands > 0; })
            // The upload runs on the work thread: its next header write may meet the closed line
            // before the notice has cut the device off.
            << "(" + notFound + "|Запись заголовка измерения )" << -1;
        QTest::newRow("card write")
            << At(TStep::CardWrite, [](const TfrmMain&, const TLineWatch& line) { return line.Writing(); })
            // The write runs on the work thread: its next exchange may meet the closed line before
            // the notice has cut the device off.
            << "Запись карт: " << -1;
        QTest::newRow("clock: time query")
            << At(TStep::Clock, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Сервер времени "); })
            << "Запись часов прибора: " << int(TStep::Clock);
        QTest::newRow("update: MENU box")
            << At(TStep::Update, [](const TfrmMain&, const TLineWatch&) { return ModalBoxSays(UpdateMessages::HoldMenu); })
            // The programmer is never started on a port whose device went while the box was open.
            << "Передача прибора программе прошивки: \\[Device Error\\] " + notFound << -1;
        QTest::newRow("update: programmer output")
            << At(TStep::Update, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Стирание памяти программы"); })
            // The programmer loses the line (wherever it is then: writing or reading back what it
            // wrote), or it had done all and the link is not made again.
            << "(Ошибка программатора: |Подключение к прибору: \\[Device Error\\] " + notFound + ")" << -1;
        QTest::newRow("update: image block")
            << At(TStep::Update, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Запись FLASH образа ["); })
            // The update runs on the work thread: the image may be written by the time the window
            // reads the block's row, and its next exchange (a block, or one of the release's
            // commands) may meet the cut line before the notice has cut the device off.
            << "(Запись блока FLASH образа \\[|\\[Device Error\\] " + notFound + "|нет такого файла или каталога$)" << -1;
    }
    void removalWhileAStepWorks()
    {
        QFETCH(TPoint, point);
        QFETCH(QString, failure);
        QFETCH(int, pauseAt);

        TRun run;
        QVERIFY2(run.Started(), qPrintable(run.Error()));
        TfrmMain& main = *run.Main;
        // The cable goes, and its notice is handled right there.
        const auto pull = [&] {
            run.World->Cable()->Pull();
            QCoreApplication::sendPostedEvents(&main, QEvent::MetaCall);
        };
        if (pauseAt < 0)
            run.Go(point, pull);
        else
            run.GoAtWorkPause(TStep(pauseAt), point, pull);

        QTRY_VERIFY_WITH_TIMEOUT(run.Acted, 240000);
        // The work has unwound (the engine's busy cursor is gone) and the wizard waits at the search.
        QTRY_VERIFY_WITH_TIMEOUT(main.CurrentFrame == main.Frame(TStep::DeviceSearch) && !QApplication::overrideCursor(), 60000);
        QVERIFY(!main.TheDevice);
        const QStringList errors = LogRows(main, "Ошибка");
        const QRegularExpression shows("^" + failure);
        bool shown = false;
        for (const QString& row : errors)
            shown = shown || shows.match(row).hasMatch();
        QVERIFY2(shown, qPrintable(errors.join('\n')));
        QVERIFY(LogRows(main).contains("Связь с прибором разорвана."));
    }
};

QTEST_MAIN(TestRemovalDuringWork)
#include "tst_RemovalDuringWork.moc"
