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
    // The room inside the frame, less the vertical scroll bar: the one shown, or for a list not
    // laid out yet the one its rows may need.
    const int inside = list->isVisible() ? list->viewport()->width()
                                         : list->width() - 2 * list->frameWidth() - list->verticalScrollBar()->sizeHint().width();
    const int room = inside - used;
    // Too little room: the spare column gives way, its texts cut rather than another column's.
    list->setColumnWidth(spareColumn, qMax(list->columnWidth(spareColumn) + room, 40));
}
