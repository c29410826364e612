#include "FitColumns.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

void FitColumns(QTreeView* list, int spareColumn)
{
    // The room goes to the spare column, not to the last one.
    list->header()->setStretchLastSection(false);
    const int columns = list->header()->count();
    int used = 0;
    for (int c = 0; c < columns; ++c) {
        list->resizeColumnToContents(c);
        used += list->columnWidth(c);
    }
    // The room inside the frame, less a vertical scroll bar that the rows may need.
    const int room = list->width() - 2 * list->frameWidth() - list->verticalScrollBar()->sizeHint().width() - used;
    if (room > 0)
        list->setColumnWidth(spareColumn, list->columnWidth(spareColumn) + room);
}
