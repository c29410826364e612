// The window closed while the program works: the whole wizard against the emulator, the local
// service and a local time server, driven as the demo drives it, in the program's own event loop,
// and the window closed at a point where a step works or waits. The loop must end (a wait that
// does not give up keeps the process for ever) and the device's port must be closed. Where the
// program only waits, it ends at once and nothing of the work goes on; the read-out and the upload
// ask first, and stop after the block or chunk under way; the programmer, once it writes, is let
// finish the update before the program ends.
#include "WizardRun.h"

#include "Settings.h"
#include "UpdateMessages.h"
#include "uDevice.h"

#include <QAbstractButton>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QUdpSocket>

using namespace WizardRun;

Q_DECLARE_METATYPE(TPoint)

namespace {
int Requests(const ServSim::ServiceSim& service)
{
    int n = 0;
    for (const auto& count : service.RequestCounts())
        n += count.second;
    return n;
}

int Requests(const ServSim::ServiceSim& service, const QString& operation)
{
    for (const auto& count : service.RequestCounts())
        if (count.first.contains(operation))
            return count.second;
    return 0;
}
}

class TestCloseDuringWork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PrepareProcess(BSL_PATH); }

    void closeWhileTheProgramWaits_data()
    {
        QTest::addColumn<TPoint>("point");
        // The only time server takes the query and never answers.
        QTest::addColumn<bool>("silentTimeServer");
        // The question the close asks, and the answer given; empty when it asks none.
        QTest::addColumn<QString>("question");
        // What the work would log if it went on after the close (a pattern).
        QTest::addColumn<QString>("goingOn");
        // What the work logs after the close before the program ends (a pattern); empty: nothing.
        QTest::addColumn<QString>("ending");
        // The long step at whose work's pauses the close comes, the work waiting meanwhile, so that
        // the work is still under way when the answer comes; -1: wherever the window's events run.
        QTest::addColumn<int>("pauseAt");
        QTest::newRow("time query")
            << At(TStep::Clock, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Сервер времени "); }) << true
            << "" << "^Часы синхронизированы" << "" << -1;
        QTest::newRow("device exchange")
            << At(TStep::ReadOut, [](const TfrmMain& main, const TLineWatch& line) { return main.Work.CuttableWork() && line.Reading(); }) << false
            << "Прервать чтение измерений и закрыть программу?" << "^Загрузка измерений из памяти прибора завершена"
            << "^Чтение измерений прервано\\.$" << int(TStep::ReadOut);
        QTest::newRow("upload, after a chunk the service asked again")
            << At(TStep::Upload, [this](const TfrmMain&, const TLineWatch&) { return m_chunks(); }) << false
            << "Прервать отправку измерений и закрыть программу?" << "^(Файл измерения передан|Измерения отправлены)"
            << "^Отправка измерений прервана\\.$" << int(TStep::Upload);
        QTest::newRow("card write")
            << At(TStep::CardWrite, [](const TfrmMain&, const TLineWatch& line) { return line.Writing(); }) << false << ""
            << "^(Сервер времени|Часы синхронизированы)"
            << "^Идёт очистка памяти прибора и запись карт пользователей\\. Программа закроется, когда эта работа "
               "закончится\\.$|^Список карт пользователей обновлен\\.$" << -1;
        QTest::newRow("MENU box")
            << At(TStep::Update, [](const TfrmMain&, const TLineWatch&) { return ModalBoxSays(UpdateMessages::HoldMenu); }) << false
            << "" << "^(Связь с загрузчиком|Стирание памяти программы|Запись программы в прибор)" << "" << -1;
        QTest::newRow("programmer output")
            << At(TStep::Update, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Стирание памяти программы"); }) << false
            << "" << "^Завершение программы"
            << "^Идёт обновление программы прибора\\. Программа закроется, когда эта работа закончится\\.$|^"
                   + QRegularExpression::escape(UpdateMessages::Done) + "$" << -1;
    }
    void closeWhileTheProgramWaits()
    {
        QFETCH(TPoint, point);
        QFETCH(bool, silentTimeServer);
        QFETCH(QString, question);
        QFETCH(QString, goingOn);
        QFETCH(QString, ending);
        QFETCH(int, pauseAt);

        TRun run;
        QVERIFY2(run.Started(), qPrintable(run.Error()));
        TfrmMain& main = *run.Main;
        ServSim::ServiceSim& service = *run.World->Service();
        QUdpSocket silent;
        if (silentTimeServer) {
            QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
            const QString server = "127.0.0.1:" + QString::number(silent.localPort());
            QSettings(Settings::Organization(), Settings::Application()).setValue("TimeServers", QStringList{server});
        }
        // Two chunks taken: the second was answered "ERR2", and the upload pauses before it
        // sends that chunk again.
        m_chunks = [&service] { return Requests(service, "UploadFileChank") >= 2; };

        QPointer<TDevice> device;
        int commandsAtClose = 0;
        int requestsAtClose = 0;
        int rowsAtClose = 0;
        const auto close = [&] {
            device = main.TheDevice;
            commandsAtClose = run.World->Emulator()->CommandCount();
            requestsAtClose = Requests(service);
            rowsAtClose = main.Events.Rows().size();
            main.close();
            auto* box = main.findChild<QMessageBox*>();
            QCOMPARE(box && box->isVisible() && box->icon() == QMessageBox::Question ? box->text() : QString(), question);
            if (question.isEmpty())
                return;
            box->button(QMessageBox::Yes)->click();
            // The work went on on its own thread while the question waited; from the answer on,
            // only the block or the chunk under way is finished.
            commandsAtClose = run.World->Emulator()->CommandCount();
            requestsAtClose = Requests(service);
        };
        if (pauseAt < 0)
            run.Go(point, close);
        else
            run.GoAtWorkPause(TStep(pauseAt), point, close);
        QObject::connect(run.Pilot.get(), &TAutoPilot::Finished, &main, [](int code, const QString&) {
            QCoreApplication::exit(code);
        });
        QCoreApplication::exec();

        QVERIFY(run.Acted);
        QVERIFY(main.Ended());
        // The device object is gone, its port closed, though the window still exists.
        QVERIFY(!device);
        QVERIFY(!main.TheDevice);
        const QRegularExpression going(goingOn);
        const QStringList rows = LogRows(main).mid(rowsAtClose);
        for (const QString& row : rows)
            QVERIFY2(!going.match(row).hasMatch(), qPrintable(rows.join('\n')));
        // Every row the work must log after the close came (each alternative of the pattern).
        for (const QString& one : ending.split('|', Qt::SkipEmptyParts))
            QVERIFY2(rows.indexOf(QRegularExpression(one)) >= 0, qPrintable(one + "\n" + rows.join('\n')));
        if (!ending.isEmpty() && question.isEmpty())
            return;   // the update was let finish: it wrote on after the close
        // At most the exchange or the call under way when the window closed, or the block under
        // way when the owner answered (its address and its read).
        QVERIFY2(run.World->Emulator()->CommandCount() - commandsAtClose <= (question.isEmpty() ? 1 : 2),
                 qPrintable(QString::number(run.World->Emulator()->CommandCount() - commandsAtClose)));
        QVERIFY(Requests(service) - requestsAtClose <= 1);
    }

private:
    std::function<bool()> m_chunks;
};

QTEST_MAIN(TestCloseDuringWork)
#include "tst_CloseDuringWork.moc"
