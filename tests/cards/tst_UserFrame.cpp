// Wizard step 7 in the real main window: the device's cards read from the emulator over a
// pseudo-terminal, the service's cards from the local service over HTTP, and the plan the step
// makes of them (grid rows, the card list's marks, CardsChanged, the next step).
#include "CardWizard.h"

#include "MemoryMap.h"
#include "uUser.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
// "number|name" for a device card, "number|login|state" for a server card; a grid row as
// "name|on device|on server|action|ID"; a card of the plan as "number name: kept|removed|new".
void LayOutDeviceCards(RegSim::RegistratorSim& sim, const QStringList& cards)
{
    sim.WithDevice([&](RegSim::Registrator& device) {
        device.WriteU8(RegSim::Map::ALL_USER, 0);
        for (const QString& card : cards)
            device.AddCard(card.section('|', 0, 0).toInt(), card.section('|', 1));
        return 0;
    });
}

void LayOutServerCards(ServSim::ServiceSim& sim, const QString& serial, const QStringList& cards)
{
    QList<ServSim::Card> list = {{1001, "owner", "Смирнов Алексей Петрович", "Z0000000", ServSim::csActive, true}};
    for (const QString& card : cards)
        list << ServSim::Card{card.section('|', 0, 0).toInt(), card.section('|', 1, 1), QString(), serial,
                              card.section('|', 2, 2).toInt(), false};
    sim.model().SetCards(list);
}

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

QStringList Plan(TUserList& cards)
{
    QStringList plan;
    for (int i = 0; i < cards.Held(); ++i) {
        const TUser& card = *cards.Items(i);
        plan << QString::number(card.Number()) + " " + card.Name() + ": "
                    + (card.IsNew ? "new" : card.Removed ? "removed" : "kept");
    }
    return plan;
}

const QString kLong = QStringLiteral("Константинопольская");   // 19 letters, the device keeps 16
}

class TestUserFrame : public QObject {
    Q_OBJECT
private:
    ServSim::ServiceSim sim;
    QStringList errorBoxes;

private slots:
    void initTestCase()
    {
        TestSupport::IsolateAndSpeedUp(0.2);
        QVERIFY(!sim.Start().isEmpty());
        SetErrorBoxHandler([this](const QString& message) { errorBoxes << message; });
    }
    void init() { errorBoxes.clear(); }
    void cleanup()
    {
        QCOMPARE(errorBoxes, QStringList());
        QVERIFY(!QApplication::overrideCursor());
    }

    void plan_data()
    {
        QTest::addColumn<QStringList>("device");
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("plan");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("next");

        QTest::newRow("no cards anywhere") << QStringList{} << QStringList{} << QStringList{} << QStringList{}
                                           << false << 14;
        QTest::newRow("only blocked and deleted server cards")
            << QStringList{} << QStringList{"501|БЛОК|22", "502|УДАЛ|23", "503|ИНОЕ|7"} << QStringList{}
            << QStringList{} << false << 14;
        QTest::newRow("no server cards, three on the device")
            << QStringList{"11|Анна", "12|Борис", "13|Вера"} << QStringList{}
            << QStringList{"Анна|НЕТ|УДАЛЕНА|карта удаляется|11", "Борис|НЕТ|УДАЛЕНА|карта удаляется|12",
                           "Вера|НЕТ|УДАЛЕНА|карта удаляется|13"}
            << QStringList{"11 Анна: removed", "12 Борис: removed", "13 Вера: removed"} << true << 9;
        QTest::newRow("the same on both sides")
            << QStringList{"11|ANNA", "12|Борис"} << QStringList{"11|ANNA|21", "12|Борис|21"}
            << QStringList{"ANNA|АКТИВНА|АКТИВНА|карта обслуживается|11",
                           "Борис|АКТИВНА|АКТИВНА|карта обслуживается|12"}
            << QStringList{"11 ANNA: kept", "12 Борис: kept"} << false << 9;
        QTest::newRow("letter case differs") << QStringList{"11|Anna"} << QStringList{"11|ANNA|21"}
                                             << QStringList{"ANNA|АКТИВНА|АКТИВНА|карта обслуживается|11"}
                                             << QStringList{"11 Anna: kept"} << true << 9;
        QTest::newRow("blanks around the login")
            << QStringList{"11|ANNA"} << QStringList{"11|  ANNA |21"}
            << QStringList{"ANNA|АКТИВНА|АКТИВНА|карта обслуживается|11"} << QStringList{"11 ANNA: kept"} << false
            << 9;
        QTest::newRow("a long Cyrillic name as the device keeps it")
            << QStringList{"11|" + kLong} << QStringList{"11|" + kLong + "|21"}
            << QStringList{kLong + "|АКТИВНА|АКТИВНА|карта обслуживается|11"}
            << QStringList{"11 " + kLong.left(16) + ": kept"} << false << 9;
        QTest::newRow("a long name that differs after 16 letters stays")
            << QStringList{"11|" + kLong.left(16)} << QStringList{"11|" + kLong.left(16) + "ИЙ|21"}
            << QStringList{kLong.left(16) + "ИЙ|АКТИВНА|АКТИВНА|карта обслуживается|11"}
            << QStringList{"11 " + kLong.left(16) + ": kept"} << false << 9;
        QTest::newRow("a long name that differs within 16 letters")
            << QStringList{"11|" + kLong.left(15) + "Z"} << QStringList{"11|" + kLong + "|21"}
            << QStringList{kLong + "|АКТИВНА|АКТИВНА|карта обслуживается|11"}
            << QStringList{"11 " + kLong.left(15) + "Z: kept"} << true << 9;
        QTest::newRow("two device cards of one number")
            << QStringList{"11|Анна", "11|Анна 2"} << QStringList{"11|Анна|21"}
            << QStringList{"Анна|АКТИВНА|АКТИВНА|карта обслуживается|11", "Анна 2|НЕТ|УДАЛЕНА|карта удаляется|11"}
            << QStringList{"11 Анна: kept", "11 Анна 2: removed"} << true << 9;
        QTest::newRow("a blocked server card that the device lacks")
            << QStringList{"11|Анна"} << QStringList{"11|Анна|21", "12|Борис|22"}
            << QStringList{"Анна|АКТИВНА|АКТИВНА|карта обслуживается|11"} << QStringList{"11 Анна: kept"} << false
            << 9;
        QTest::newRow("every kind at once")
            << QStringList{"11|Анна", "12|Борис", "13|Вера", "14|Глеб", "15|Дина"}
            << QStringList{"11|Анна|21", "12|Борис|22", "13|Вера|23", "14|Глеб|99", "16|Елена|21", "17|Жанна|22"}
            << QStringList{"Анна|АКТИВНА|АКТИВНА|карта обслуживается|11",
                           "Борис|АКТИВНА|БЛОКИРОВАНА|карта временно удаляется|12",
                           "Вера|АКТИВНА|УДАЛЕНА|карта удаляется|13", "Глеб|АКТИВНА|УДАЛЕНА|карта удаляется|14",
                           "Дина|НЕТ|УДАЛЕНА|карта удаляется|15", "Елена|НЕТ|АКТИВНА|добавляется новая карта|16"}
            << QStringList{"11 Анна: kept",    "12 Борис: removed", "13 Вера: removed",
                           "14 Глеб: removed", "15 Дина: removed",  "16 Елена: new"}
            << true << 9;
    }
    void plan()
    {
        QFETCH(QStringList, device);
        QFETCH(QStringList, server);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, plan);
        QFETCH(bool, changed);
        QFETCH(int, next);
        TCardWizard wizard(sim);
        LayOutDeviceCards(*wizard.Port.Sim, device);
        LayOutServerCards(sim, wizard.Serial, server);
        wizard.LogIn();
        wizard.Main->CardsChanged = !changed;   // the step clears it first

        // A second visit (after a trip through the service check and the login) shows the same.
        for (int visit = 1; visit <= 2; ++visit) {
            wizard.Main->GoToStep(7);
            QCOMPARE(wizard.Current(), 7);
            auto* frame = static_cast<TUserFrame*>(wizard.Main->CurrentFrame);
            QCOMPARE(Rows(*frame->grpList), rows);
            QCOMPARE(Plan(*wizard.Main->TheDevice->Cards()), plan);
            QCOMPARE(wizard.Main->CardsChanged, changed);
            QCOMPARE(wizard.Main->NextStep, next);
            QCOMPARE(frame->grpList->isVisible(), next == 9);
            // No text is cut: every column is as wide as its texts, the header's included.
            const QTreeWidget* grid = frame->grpList;
            for (int r = 0; r < grid->topLevelItemCount() && next == 9; ++r)
                for (int c = 0; c < grid->columnCount(); ++c) {
                    const QTreeWidgetItem* row = grid->topLevelItem(r);
                    const int needed = grid->fontMetrics().horizontalAdvance(row->text(c))
                                     + (row->icon(c).isNull() ? 0 : grid->iconSize().width());
                    QVERIFY2(grid->columnWidth(c) >= needed, qPrintable(row->text(c)));
                }
            QCOMPARE(frame->lbExtMessage->isVisible(), next == 14);
            QVERIFY(!frame->pBar->isVisible());
            QVERIFY(frame->btnNext->isEnabled());
            if (next == 14) {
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
            QCOMPARE(log, QStringList({"Чтение списка карт с сервера....", serverCount, "Чтение списка карт с прибора....",
                                       deviceCount}));
        }
        // The step writes nothing to the device.
        QCOMPARE(wizard.Port.Sim->WithDevice([](RegSim::Registrator& d) { return d.CardCount(); }), device.size());
        if (QByteArray(QTest::currentDataTag()) == "every kind at once")
            TestSupport::SaveScreenshot(wizard.Main.get(), "step07-cards");
        if (QByteArray(QTest::currentDataTag()) == "no cards anywhere")
            TestSupport::SaveScreenshot(wizard.Main.get(), "step07-no-cards");
    }

    void addedCardIsReadyToWrite()
    {
        TCardWizard wizard(sim);
        LayOutDeviceCards(*wizard.Port.Sim, {});
        LayOutServerCards(sim, wizard.Serial, {"17|Зоя Ёлкина|21"});
        wizard.LogIn();
        wizard.Main->GoToStep(7);
        TUserList& cards = *wizard.Main->TheDevice->Cards();
        QCOMPARE(cards.Held(), 1);
        const TUser& card = *cards.Items(0);
        QVERIFY(card.IsNew);
        QCOMPARE(card.Number(), 17);
        QCOMPARE(card.Name(), QString("Зоя Ёлкина"));
        // Both name pictures drawn: their headers and some lit pixels.
        QCOMPARE(card.Data().left(4), QByteArray("\x00\x02\x80\x04", 4));
        QCOMPARE(card.Data().mid(TUser::SmallPictureOffset, 4), QByteArray("\x00\x06\x80\x02", 4));
        QVERIFY(card.Data().mid(4, 1020).count('\0') < 1020);
    }

    void serviceFailureLeadsToServiceCheck()
    {
        TCardWizard wizard(sim);
        wizard.LogIn();
        sim.ScriptFault("UserList");
        wizard.Main->GoToStep(7);
        sim.ClearScript();
        QCOMPARE(wizard.Current(), 3);
    }

    void portRemovedWhileCardsAreRead()
    {
        TCardWizard wizard(sim);
        wizard.LogIn();
        // The notice comes while the step lets the window's events run between two cards.
        bool sent = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TDevice* device = wizard.Main->TheDevice;
            if (!sent && device && device->Cards() && device->Cards()->Held() == 1) {
                sent = true;
                emit wizard.Watcher.Removed(wizard.Port.Path);
            }
        });
        watch.start(0);
        wizard.Main->GoToStep(7);
        watch.stop();
        QVERIFY(sent);
        QCOMPARE(wizard.Current(), 1);
        QVERIFY(!wizard.Main->TheDevice);
        QVERIFY(wizard.LogTexts().contains("Порт [" + wizard.Port.Path + "] отключен"));
    }

    void deviceFailureLeadsToDeviceSearch()
    {
        RegSim::Options options;
        options.noAnswerFromCommand = 3;   // the serial number and ALL_USER are read, then silence
        TCardWizard wizard(sim, options);
        wizard.LogIn();
        wizard.Main->GoToStep(7);
        QCOMPARE(wizard.Current(), 1);
    }
};

QTEST_MAIN(TestUserFrame)
#include "tst_UserFrame.moc"
