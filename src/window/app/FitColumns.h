#pragma once
// A report list's columns as wide as their texts (header included), the room left over given
// to one column, so that no name is cut while a narrow column has room to spare. With too
// little room that column gives way.
class QTreeView;

void FitColumns(QTreeView* list, int spareColumn);
