#pragma once
// The event log of a run: its rows (time, kind, text) in the order they came. The work writes
// into it; the window's log view shows it but for the details, the feedback step reads it, the
// command-line tool prints it, and every row also goes to the log file.
#include "MessageKind.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QVector>

#include <functional>

struct TEventRow {
    QString Time;   // as the user's regional settings write it, taken when the row came
    int Kind = mkInfo;
    QString Text;
    // A row for support rather than for the owner (a programmer's block, an image block's
    // address): the log file keeps it, the window's view leaves it out.
    bool Detail = false;
};

class TEventLog : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { colKind, colText, colTime, ColumnCount };
    // The row's kind as a number (mkInfo, mkWarning, mkError), for views that show an icon.
    static constexpr int KindRole = Qt::UserRole;
    // The row's Detail.
    static constexpr int DetailRole = Qt::UserRole + 1;

    explicit TEventLog(QObject* parent = nullptr);

    // From any thread; a row written on another thread than the log's own is in Rows() once the
    // log's thread has run its events.
    void Add(const QString& text, int kind);
    void AddDetail(const QString& text, int kind);
    void Clear();
    const QVector<TEventRow>& Rows() const { return m_rows; }

    // "Инфо", "Предупреждение", "Ошибка".
    static QString KindText(int kind);
    // The user's short date and long time now, as the system's regional settings give them.
    static QString TimeText(const QDateTime& time);

    // Called for every row added, after it is in the log.
    std::function<void(const TEventRow&)> OnAdded;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // "Тип сообщения", "Действие", "Время".
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void Append(const QString& text, int kind, bool detail);
    void Insert(const TEventRow& row);

    QVector<TEventRow> m_rows;
};
