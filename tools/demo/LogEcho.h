#pragma once
// The event log of the main window, row by row as it grows: printed to standard output, one
// line per row, and told to whoever listens.
#include <QObject>

class TEventLog;

class TLogEcho : public QObject {
    Q_OBJECT
public:
    explicit TLogEcho(TEventLog& log, QObject* parent = nullptr);

signals:
    void RowAdded(const QString& kind, const QString& text);

private:
    void Flush();

    TEventLog& m_log;
    int m_echoed = 0;
};
