#pragma once
// The window's view of the event log: a row per event but for the details, with its kind's icon,
// the newest row followed unless the owner has scrolled up, and the selected rows copied for
// support.
#include "EventLog.h"

#include <QIcon>
#include <QList>
#include <QTreeView>

class TLogView : public QTreeView {
    Q_OBJECT
public:
    // icons: by row kind (mkInfo, mkWarning, mkError).
    TLogView(TEventLog& events, const QList<QIcon>& icons, QWidget* parent);

    // The selected rows as lines of tab-separated columns, on the clipboard.
    void CopySelectedRows();

private:
    bool m_following = true;
};
