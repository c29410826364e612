// The window closed while the program waits for something: the whole wizard against the
// emulator, the local service and a local time server, driven as the demo drives it, in the
// program's own event loop, and the window closed at a point where a step waits. The loop must
// end (a wait that does not give up keeps the process for ever), the device's port must be
// closed, and nothing of the work may go on after the close.
#include "WizardRun.h"

#include "Settings.h"
#include "UpdateMessages.h"
#include "uDevice.h"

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
        // What the work would log if it went on after the close (a pattern).
        QTest::addColumn<QString>("goingOn");
        QTest::newRow("time query")
            << At(TStep::Clock, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Сервер времени "); }) << true
            << "^Часы синхронизированы";
        QTest::newRow("device exchange")
            << At(TStep::ReadOut, [](const TfrmMain&, const TLineWatch& line) { return line.Reading(); }) << false
            << "^Загрузка измерений из памяти прибора завершена";
        QTest::newRow("upload, after a chunk the service asked again")
            << At(TStep::Upload, [this](const TfrmMain&, const TLineWatch&) { return m_chunks(); }) << false
            << "^(Файл измерения передан|Измерения отправлены)";
        QTest::newRow("MENU box")
            << At(TStep::Update, [](const TfrmMain&, const TLineWatch&) { return ModalBoxSays(UpdateMessages::HoldMenu); }) << false
            << "^(Связь с загрузчиком|Стирание памяти программы|Запись программы в прибор)";
        QTest::newRow("programmer output")
            << At(TStep::Update, [](const TfrmMain& main, const TLineWatch&) { return Logged(main, "Стирание памяти программы"); }) << false
            << "^(Блок |Проверка записанного|Готово)";
    }
    void closeWhileTheProgramWaits()
    {
        QFETCH(TPoint, point);
        QFETCH(bool, silentTimeServer);
        QFETCH(QString, goingOn);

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
        run.Go(point, [&] {
            device = main.TheDevice;
            commandsAtClose = run.World->Emulator()->CommandCount();
            requestsAtClose = Requests(service);
            rowsAtClose = main.Events.Rows().size();
            main.close();
        });
        QObject::connect(run.Pilot.get(), &TAutoPilot::Finished, &main, [](int code, const QString&) {
            QCoreApplication::exit(code);
        });
        QCoreApplication::exec();

        QVERIFY(run.Acted);
        QVERIFY(main.Ended());
        // The device object is gone, its port closed, though the window still exists.
        QVERIFY(!device);
        QVERIFY(!main.TheDevice);
        // At most the exchange or the call under way when the window closed.
        QVERIFY2(run.World->Emulator()->CommandCount() - commandsAtClose <= 1,
                 qPrintable(QString::number(run.World->Emulator()->CommandCount() - commandsAtClose)));
        QVERIFY(Requests(service) - requestsAtClose <= 1);
        const QRegularExpression going(goingOn);
        const QStringList rows = LogRows(main).mid(rowsAtClose);
        for (const QString& row : rows)
            QVERIFY2(!going.match(row).hasMatch(), qPrintable(rows.join('\n')));
    }

private:
    std::function<bool()> m_chunks;
};

QTEST_MAIN(TestCloseDuringWork)
#include "tst_CloseDuringWork.moc"
