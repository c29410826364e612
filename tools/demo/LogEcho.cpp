/*
 * Prints each event log row once and passes it on, with m_echoed counting the rows already
 * handled.
 */
#include "LogEcho.h"

#include "EventLog.h"

#include <cstdio>

TLogEcho::TLogEcho(TEventLog& log, QObject* parent) : QObject(parent), m_log(log)
{
    connect(&m_log, &QAbstractItemModel::rowsInserted, this, [this] { Flush(); });
    connect(&m_log, &QAbstractItemModel::modelReset, this, [this] { m_echoed = 0; });
    Flush();
}

void TLogEcho::Flush()
{
    // The count moves on before the signal goes out, so a listener that adds a row does not get
    // this one again.
    while (m_echoed < m_log.Rows().size()) {
        const TEventRow& row = m_log.Rows()[m_echoed++];
        const QString kind = TEventLog::KindText(row.Kind);
        std::printf("%s  %s  %s\n", row.Time.toUtf8().constData(), kind.toUtf8().constData(), row.Text.toUtf8().constData());
        std::fflush(stdout);
        emit RowAdded(kind, row.Text);
    }
}
