// Wizard step 7 in the real main window: the device's cards read from the emulator over a
// pseudo-terminal, the service's cards from the local service over HTTP, and what the step shows
// of the plan (grid rows and icons, the texts, CardsChanged, the next step).
#include "CardPlanCases.h"
#include "CardWizard.h"
#include "CardWorld.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
QStringList Rows(const QTreeWidget& grid)
{
    QStringList rows;
    for (int i = 0; i < grid.topLevelItemCount(); ++i) {
        QStringList columns;
        for (int c = 0; c < grid.columnCount(); ++c)
            columns << grid.topLevelItem(i)->text(c);
        rows << columns.join('|');
    }
    return rows;
}

// The image list's index of the icon a grid cell shows with its text: the card icon for the
// card's name, a tick for an active card, an exclamation for a blocked one, a cross otherwise.
int IconFor(int column, const QString& text)
{
    if (column == TUserFrame::colCard)
        return 11;
    if (column == TUserFrame::colId || column == TUserFrame::colAction)
        return -1;
    return text == "АКТИВНА" ? 4 : text == "БЛОКИРОВАНА" ? 10 : 3;
}
}

class TestUserFrame : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;
    QStringList errorBoxes;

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

    void plan_data() { AddCardPlanCases(); }
    void plan()
    {
        QFETCH(QStringList, device);
        QFETCH(QStringList, server);
        QFETCH(QStringList, rows);
        QFETCH(bool, changed);
        QFETCH(int, count);
        const TStep next = count != 0 ? TStep::MeasurementList : TStep::Clock;
        TCardWizard wizard(sim);
        LayOutCards(*wizard.Port.Sim, sim, wizard.Serial, device, server);
        wizard.LogIn();
        wizard.Main->CardsChanged = !changed;   // the step clears it first
        const int stored = wizard.Port.Sim->WithDevice([](RegSim::Registrator& d) { return int(d.ReadU32(RegSim::Map::STORED)); });
        QVERIFY(stored > 0);

        // A second visit (after a trip through the service check and the login) shows the same.
        for (int visit = 1; visit <= 2; ++visit) {
            QVERIFY(GoAndWait(*wizard.Main, TStep::Cards));
            QCOMPARE(wizard.Current(), TStep::Cards);
            auto* frame = static_cast<TUserFrame*>(wizard.Main->CurrentFrame);
            QCOMPARE(Rows(*frame->grpList), rows);
            for (int r = 0; r < frame->grpList->topLevelItemCount(); ++r)
                for (int c = 0; c < frame->grpList->columnCount(); ++c) {
                    const QTreeWidgetItem* row = frame->grpList->topLevelItem(r);
                    const int icon = IconFor(c, row->text(c));
                    QCOMPARE(row->icon(c).cacheKey(), icon < 0 ? QIcon().cacheKey() : wizard.Main->Icon(icon).cacheKey());
                }
            QCOMPARE(wizard.Main->CardsChanged, changed);
            QCOMPARE(wizard.Main->NextStep, next);
            QCOMPARE(frame->grpList->isVisible(), next == TStep::MeasurementList);
            // No text is cut: every column is as wide as its texts, the header's included.
            const QTreeWidget* grid = frame->grpList;
            for (int r = 0; r < grid->topLevelItemCount() && next == TStep::MeasurementList; ++r)
                for (int c = 0; c < grid->columnCount(); ++c) {
                    const QTreeWidgetItem* row = grid->topLevelItem(r);
                    const int needed = grid->fontMetrics().horizontalAdvance(row->text(c))
                                     + (row->icon(c).isNull() ? 0 : grid->iconSize().width());
                    QVERIFY2(grid->columnWidth(c) >= needed, qPrintable(row->text(c)));
                }
            QCOMPARE(frame->lbExtMessage->isVisible(), next == TStep::Clock);
            QVERIFY(!frame->pBar->isVisible());
            QVERIFY(frame->btnNext->isEnabled());
            if (next == TStep::Clock) {
                QCOMPARE(frame->lbMainMessage->text(),
                         QString("К прибору не привязано ни одной активной карты пользователя. Привязку можно "
                                 "выполнить через Ваш раздел на веб-сайте проекта \"Zorvel\"."));
                QVERIFY(frame->imgWarn->isVisible());
            }
            const QStringList log = wizard.LogTexts().mid(wizard.LogTexts().lastIndexOf("Чтение списка карт с сервера...."));
            const QString serverCount =
                server.isEmpty() ? QString("Список пуст.") : "Список прочитан. Всего карт: " + QString::number(server.size());
            const QString deviceCount =
                device.isEmpty() ? QString("Список пуст.") : "Список прочитан. Всего карт: " + QString::number(device.size());
            QStringList expected{"Чтение списка карт с сервера....", serverCount, "Чтение списка карт с прибора....", deviceCount};
            // Without a card the measurements are not read: the log says that they stay undelivered.
            if (next == TStep::Clock)
                expected << QString("Измерения не переданы на сервер: к прибору не привязано ни одной активной карты "
                                    "пользователя. Измерений в памяти прибора: %1.")
                                .arg(stored);
            QCOMPARE(log, expected);
        }
        // The step writes nothing to the device.
        QCOMPARE(wizard.Port.Sim->WithDevice([](RegSim::Registrator& d) { return d.CardCount(); }), device.size());
        if (QByteArray(QTest::currentDataTag()) == "every kind at once")
            TestSupport::SaveScreenshot(wizard.Main.get(), "step07-cards");
        if (QByteArray(QTest::currentDataTag()) == "no cards anywhere")
            TestSupport::SaveScreenshot(wizard.Main.get(), "step07-no-cards");
    }

    void serviceFailureLeadsToServiceCheck()
    {
        TCardWizard wizard(sim);
        wizard.LogIn();
        sim.ScriptFault("UserList");
        QVERIFY(GoAndWait(*wizard.Main, TStep::Cards));
        sim.ClearScript();
        QCOMPARE(wizard.Current(), TStep::ServiceCheck);
    }

    void portRemovedWhileCardsAreRead()
    {
        TCardWizard wizard(sim);
        wizard.LogIn();
        // The notice is handled as the window shows the first card read, while the work may
        // still read the others.
        wizard.Main->GoToStep(TStep::Cards);
        const auto* frame = static_cast<TUserFrame*>(wizard.Main->Frame(TStep::Cards));
        bool sent = false;
        connect(frame->pBar, &QProgressBar::valueChanged, this, [&](int loaded) {
            if (sent || loaded < 1)
                return;
            sent = true;
            emit wizard.Watcher.Removed(wizard.Port.Path);
            QCoreApplication::sendPostedEvents(wizard.Main.get(), QEvent::MetaCall);
        });
        QVERIFY(WaitForWork(*wizard.Main));
        QVERIFY(sent);
        QCOMPARE(wizard.Current(), TStep::DeviceSearch);
        QVERIFY(!wizard.Main->TheDevice);
        QVERIFY(wizard.LogTexts().contains("Порт [" + wizard.Port.Path + "] отключен"));
    }

    void deviceFailureLeadsToDeviceSearch()
    {
        RegSim::Options options;
        options.noAnswerFromCommand = 3;   // the serial number and ALL_USER are read, then silence
        TCardWizard wizard(sim, options);
        wizard.LogIn();
        QVERIFY(GoAndWait(*wizard.Main, TStep::Cards));
        QCOMPARE(wizard.Current(), TStep::DeviceSearch);
    }
};

QTEST_MAIN(TestUserFrame)
#include "tst_UserFrame.moc"
