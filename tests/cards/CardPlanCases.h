/*
 * Holds each case's starting cards next to the outcome expected of the plan, all as short texts,
 * so that a failed comparison can be read directly. A test calls AddCardPlanCases from its data
 * function, lays out the first two columns, runs the plan and compares the rest. PlanOf turns the
 * device's live card list into the form of the "plan" column, so it has to be called after the
 * run. The early rows each single out one rule, and the last one mixes them.
 */
#pragma once
// The card plans of the card step, as a QtTest data table shared by the test of the plan and the
// test of the step that shows it. Columns: device and server cards (as LayOutCards takes them),
// the plan's rows as "name|on device|on server|action|ID", the device's card list afterwards as
// "number name: kept|removed|new", whether the cards changed, and the count the plan returns.
#include "uUser.h"

#include <QtTest>

// Removed cards are still counted by Held() and stay in the list with a mark, so they appear here
// too. A card marked both new and removed would read "new", as IsNew is tested first.
inline QStringList PlanOf(TUserList& cards)
{
    QStringList plan;
    for (int i = 0; i < cards.Held(); ++i) {
        const TUser& card = *cards.Items(i);
        plan << QString::number(card.Number()) + " " + card.Name() + ": "
                    + (card.IsNew ? "new" : card.Removed ? "removed" : "kept");
    }
    return plan;
}

// Works only inside a QtTest data function, where a table is being filled. The values of each row
// must follow the order and types of the columns below.
inline void AddCardPlanCases()
{
    const QString kLong = QStringLiteral("Константинопольская");   // 19 letters, the device keeps 16
    QTest::addColumn<QStringList>("device");
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("count");

    QTest::newRow("no cards anywhere") << QStringList{} << QStringList{} << QStringList{} << QStringList{} << false
                                       << 0;
    // With no card on the device, states 22, 23 and 7 give no row at all: there is nothing to
    // remove and nothing to add.
    QTest::newRow("only blocked and deleted server cards")
        << QStringList{} << QStringList{"501|БЛОК|22", "502|УДАЛ|23", "503|ИНОЕ|7"} << QStringList{} << QStringList{}
        << false << 0;
    QTest::newRow("no server cards, three on the device")
        << QStringList{"11|Анна", "12|Борис", "13|Вера"} << QStringList{}
        << QStringList{"Анна|НЕТ|УДАЛЕНА|карта удаляется|11", "Борис|НЕТ|УДАЛЕНА|карта удаляется|12",
                       "Вера|НЕТ|УДАЛЕНА|карта удаляется|13"}
        << QStringList{"11 Анна: removed", "12 Борис: removed", "13 Вера: removed"} << true << 3;
    QTest::newRow("the same on both sides")
        << QStringList{"11|ANNA", "12|Борис"} << QStringList{"11|ANNA|21", "12|Борис|21"}
        << QStringList{"ANNA|АКТИВНА|АКТИВНА|карта обслуживается|11", "Борис|АКТИВНА|АКТИВНА|карта обслуживается|12"}
        << QStringList{"11 ANNA: kept", "12 Борис: kept"} << false << 2;
    // The row shows the server's spelling while the list keeps the device's "Anna". The card is
    // neither new nor removed, yet the cards count as changed. The count is 2 for a single row, so
    // it is not simply the number of rows.
    QTest::newRow("letter case differs") << QStringList{"11|Anna"} << QStringList{"11|ANNA|21"}
                                         << QStringList{"ANNA|АКТИВНА|АКТИВНА|карта обслуживается|11"}
                                         << QStringList{"11 Anna: kept"} << true << 2;
    // The blanks are trimmed before the names are compared and shown, so nothing changes and the
    // count is 1.
    QTest::newRow("blanks around the login")
        << QStringList{"11|ANNA"} << QStringList{"11|  ANNA |21"}
        << QStringList{"ANNA|АКТИВНА|АКТИВНА|карта обслуживается|11"} << QStringList{"11 ANNA: kept"} << false << 1;
    QTest::newRow("a long Cyrillic name as the device keeps it")
        << QStringList{"11|" + kLong} << QStringList{"11|" + kLong + "|21"}
        << QStringList{kLong + "|АКТИВНА|АКТИВНА|карта обслуживается|11"}
        << QStringList{"11 " + kLong.left(16) + ": kept"} << false << 1;
    // The server's name has 18 letters and the device's 16. Comparing them whole would report a
    // change on every run, since the device can never hold the last two.
    QTest::newRow("a long name that differs after 16 letters stays")
        << QStringList{"11|" + kLong.left(16)} << QStringList{"11|" + kLong.left(16) + "ИЙ|21"}
        << QStringList{kLong.left(16) + "ИЙ|АКТИВНА|АКТИВНА|карта обслуживается|11"}
        << QStringList{"11 " + kLong.left(16) + ": kept"} << false << 1;
    // The names part at the 16th letter, "Z" against "с", which the device does store, so this
    // difference counts as a change.
    QTest::newRow("a long name that differs within 16 letters")
        << QStringList{"11|" + kLong.left(15) + "Z"} << QStringList{"11|" + kLong + "|21"}
        << QStringList{kLong + "|АКТИВНА|АКТИВНА|карта обслуживается|11"}
        << QStringList{"11 " + kLong.left(15) + "Z: kept"} << true << 2;
    // The server card pairs with the first device card only. The second has the same number but is
    // left without a partner, so it is removed.
    QTest::newRow("two device cards of one number")
        << QStringList{"11|Анна", "11|Анна 2"} << QStringList{"11|Анна|21"}
        << QStringList{"Анна|АКТИВНА|АКТИВНА|карта обслуживается|11", "Анна 2|НЕТ|УДАЛЕНА|карта удаляется|11"}
        << QStringList{"11 Анна: kept", "11 Анна 2: removed"} << true << 3;
    QTest::newRow("a blocked server card that the device lacks")
        << QStringList{"11|Анна"} << QStringList{"11|Анна|21", "12|Борис|22"}
        << QStringList{"Анна|АКТИВНА|АКТИВНА|карта обслуживается|11"} << QStringList{"11 Анна: kept"} << false << 1;
    // Rows follow the device's slots, then come the added cards. The unknown state 99 removes a
    // card as 23 does. Жанна is blocked and not on the device, so she gets no row: five device
    // cards and Елена make six.
    QTest::newRow("every kind at once")
        << QStringList{"11|Анна", "12|Борис", "13|Вера", "14|Глеб", "15|Дина"}
        << QStringList{"11|Анна|21", "12|Борис|22", "13|Вера|23", "14|Глеб|99", "16|Елена|21", "17|Жанна|22"}
        << QStringList{"Анна|АКТИВНА|АКТИВНА|карта обслуживается|11",
                       "Борис|АКТИВНА|БЛОКИРОВАНА|карта временно удаляется|12",
                       "Вера|АКТИВНА|УДАЛЕНА|карта удаляется|13", "Глеб|АКТИВНА|УДАЛЕНА|карта удаляется|14",
                       "Дина|НЕТ|УДАЛЕНА|карта удаляется|15", "Елена|НЕТ|АКТИВНА|добавляется новая карта|16"}
        << QStringList{"11 Анна: kept",    "12 Борис: removed", "13 Вера: removed",
                       "14 Глеб: removed", "15 Дина: removed",  "16 Елена: new"}
        << true << 11;
}
