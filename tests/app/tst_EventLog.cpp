// The event log without a window: the text that goes to the makers with the owner's remarks,
// and the rows as a table for the window's view.
#include "EventLog.h"
#include "FeedbackText.h"

#include <QtTest>

namespace {
using TRows = QList<QPair<QString, int>>;
}

// Each test fills a fresh TEventLog through Add, so no rows carry over from one data row or test
// to the next.
class TestEventLog : public QObject {
    Q_OBJECT
private slots:
    void feedbackText_data()
    {
        QTest::addColumn<TRows>("rows");
        // Each expected line with %1 for the row's time.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("hasError");
        QTest::newRow("empty log") << TRows{} << QStringList{} << false;
        // %1 stays unfilled here because Add stamps the time itself; the test puts it in once the
        // rows exist.
        QTest::newRow("no error")
            << TRows{{"Старт программы....", mkInfo}, {"Порт [/dev/ttyUSB1] отключен", mkWarning}}
            << QStringList{"Инфо\t%1\tСтарт программы....", "Предупреждение\t%1\tПорт [/dev/ttyUSB1] отключен"} << false;
        QTest::newRow("an error among others")
            << TRows{{"Старт программы....", mkInfo}, {"[Device Error] Устройство не найдено.", mkError}, {"Далее", mkInfo}}
            << QStringList{"Инфо\t%1\tСтарт программы....", "Ошибка\t%1\t[Device Error] Устройство не найдено.", "Инфо\t%1\tДалее"}
            << true;
        // Nothing is escaped: a tab inside a message looks like one more column, and its bare \n
        // stays distinct from the \r\n that ends a row.
        QTest::newRow("error last, tabs and line ends of the text kept")
            << TRows{{"a\tb", mkWarning}, {"строка 1\nстрока 2", mkError}}
            << QStringList{"Предупреждение\t%1\ta\tb", "Ошибка\t%1\tстрока 1\nстрока 2"} << true;
    }
    void feedbackText()
    {
        QFETCH(TRows, rows);
        QFETCH(QStringList, lines);
        QFETCH(bool, hasError);
        TEventLog log;
        for (const auto& row : rows)
            log.Add(row.first, row.second);
        QString expected;
        for (int i = 0; i < lines.size(); ++i) {
            // The expected line takes its time from the log itself, so a missing time would match
            // on both sides and go unnoticed without this check.
            QVERIFY(!log.Rows()[i].Time.isEmpty());
            // The last row gets its \r\n too, and an empty log gives an empty text.
            expected += lines[i].arg(log.Rows()[i].Time) + "\r\n";
        }
        const TFeedbackLog feedback = FeedbackText(log);
        QCOMPARE(feedback.Text, expected);
        QCOMPARE(feedback.HasError, hasError);
        // One error is enough to send the whole log, the rows before and after it included;
        // without an error there is nothing to send, though Text is still filled.
        QCOMPARE(feedback.ToSend(), hasError ? expected : QString());
    }

    void tableShowsTheRows()
    {
        TEventLog log;
        // The spy has to be connected before the first Add, or that row's signal is missed.
        QSignalSpy inserted(&log, &QAbstractItemModel::rowsInserted);
        QList<int> added;
        log.OnAdded = [&](const TEventRow& row) { added << row.Kind; };
        log.Add("Поиск регистратора....", mkInfo);
        log.Add("Нарушена связь с веб-службой.", mkError);
        // This counts signals, not rows: two rows announced together would give 1.
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(added, QList<int>({mkInfo, mkError}));
        QCOMPARE(log.rowCount(), 2);
        QCOMPARE(log.columnCount(), int(TEventLog::ColumnCount));
        const QStringList headers{"Тип сообщения", "Действие", "Время"};
        for (int column = 0; column < TEventLog::ColumnCount; ++column)
            QCOMPARE(log.headerData(column, Qt::Horizontal).toString(), headers[column]);
        // Row 1 is the second one added, the error; its kind is read both as the shown word and,
        // through KindRole, as the number.
        const QModelIndex kind = log.index(1, TEventLog::colKind);
        QCOMPARE(kind.data().toString(), QString("Ошибка"));
        QCOMPARE(kind.data(TEventLog::KindRole).toInt(), int(mkError));
        QCOMPARE(log.index(1, TEventLog::colText).data().toString(), QString("Нарушена связь с веб-службой."));
        QCOMPARE(log.index(1, TEventLog::colTime).data().toString(), log.Rows()[1].Time);
        // Only the message, which a narrow column cuts, has a tip.
        QCOMPARE(log.index(1, TEventLog::colText).data(Qt::ToolTipRole).toString(), QString("Нарушена связь с веб-службой."));
        QVERIFY(kind.data(Qt::ToolTipRole).isNull());
        log.Clear();
        QCOMPARE(log.rowCount(), 0);
        // Clear empties the rows the feedback is built from, not just the table's count.
        QVERIFY(FeedbackText(log).Text.isEmpty());
    }
};

// The log is tested as a bare item model, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_EventLog.moc"
