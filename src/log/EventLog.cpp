#include "EventLog.h"

#include <QLocale>
#include <QThread>

namespace {
const char* const kKindTexts[] = {"Инфо", "Предупреждение", "Ошибка"};
const char* const kHeaderTexts[] = {"Тип сообщения", "Действие", "Время"};
}

TEventLog::TEventLog(QObject* parent) : QAbstractTableModel(parent) {}

QString TEventLog::KindText(int kind) { return QString::fromUtf8(kKindTexts[qBound(0, kind, 2)]); }

QString TEventLog::TimeText(const QDateTime& time)
{
    const QLocale locale = QLocale::system();
    // Qt's long time format names the time zone; the log shows the clock time only.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(time.date(), QLocale::ShortFormat) + ' ' + locale.toString(time.time(), timeFormat.trimmed());
}

void TEventLog::Add(const QString& text, int kind) { Append(text, kind, false); }

void TEventLog::AddDetail(const QString& text, int kind) { Append(text, kind, true); }

void TEventLog::Append(const QString& text, int kind, bool detail)
{
    TEventRow row{TimeText(QDateTime::currentDateTime()), qBound(0, kind, 2), text, detail};
    // Work on another thread writes too: its row joins the log on the log's own thread, where the
    // views read it, in the order the rows came, with the time it was written.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, row] { Insert(row); }, Qt::QueuedConnection);
        return;
    }
    Insert(row);
}

void TEventLog::Insert(const TEventRow& row)
{
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size()));
    m_rows.append(row);
    endInsertRows();
    if (OnAdded)
        OnAdded(m_rows.last());
}

void TEventLog::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int TEventLog::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TEventLog::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TEventLog::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TEventRow& row = m_rows[index.row()];
    if (role == KindRole)
        return row.Kind;
    if (role == DetailRole)
        return row.Detail;
    // Long messages are cut at the column's edge; the tip shows them whole.
    if (role == Qt::ToolTipRole)
        return index.column() == colText ? QVariant(row.Text) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case colKind:
        return KindText(row.Kind);
    case colText:
        return row.Text;
    case colTime:
        return row.Time;
    default:
        return {};
    }
}

QVariant TEventLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(kHeaderTexts[section]);
}
