#include "LogEcho.h"

#include <QAbstractItemModel>
#include <QTreeWidget>
#include <cstdio>

namespace {
// The columns of the event log.
const int kKindColumn = 0;
const int kTextColumn = 1;
const int kTimeColumn = 2;
}

TLogEcho::TLogEcho(QTreeWidget& log, QObject* parent) : QObject(parent), m_log(log)
{
    // A row comes into the list empty and gets its texts one by one, the time last: it is
    // echoed once it has its time.
    QAbstractItemModel* model = m_log.model();
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { Flush(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { m_echoed = qMin(m_echoed, m_log.topLevelItemCount()); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_echoed = 0; });
    Flush();
}

void TLogEcho::Flush()
{
    while (m_echoed < m_log.topLevelItemCount()) {
        const QTreeWidgetItem* row = m_log.topLevelItem(m_echoed);
        if (row->text(kTimeColumn).isEmpty())
            return;
        ++m_echoed;
        const QString kind = row->text(kKindColumn);
        const QString text = row->text(kTextColumn);
        std::printf("%s  %s  %s\n", row->text(kTimeColumn).toUtf8().constData(), kind.toUtf8().constData(),
                    text.toUtf8().constData());
        std::fflush(stdout);
        emit RowAdded(kind, text);
    }
}
