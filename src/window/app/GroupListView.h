#pragma once
// A report list whose rows can be gathered under group headers. Rows are added as in a plain
// list; with the group view on they appear under the header of their group, groups in the order
// they were inserted in front of each other. Rows whose group names no group (-1, a card that
// has no group) come last under a header of their own: they are never hidden.
#include <QTreeWidget>
#include <QVector>

class TGroupListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TGroupListView(QWidget* parent = nullptr);

    // Removes every row and every group; the group view goes off.
    void Clear();
    // Appends a row with the texts of its columns; returns its index.
    int AddRow(const QStringList& texts);
    int RowCount() const { return int(m_rows.size()); }
    QTreeWidgetItem* Row(int index) const { return m_rows.value(index); }

    // A group in front of the groups already there; its header is aligned left.
    void InsertGroup(int id, const QString& header);
    void SetRowGroup(int row, int id);
    void SetGroupViewEnabled(bool enabled);
    bool GroupViewEnabled() const { return m_groupView; }
    // The header of the rows whose group names no group.
    QString UngroupedHeader = QStringLiteral("Без карты");

    // The header texts as shown, top to bottom (empty while the group view is off).
    QStringList GroupHeaders() const;
    // The header a row is shown under; empty while the group view is off.
    QString HeaderOf(int row) const;

private:
    struct TGroup {
        int Id;
        QString Header;
    };
    void Rebuild();
    QTreeWidgetItem* HeaderItem(const QString& text);

    QVector<TGroup> m_groups;
    QVector<QTreeWidgetItem*> m_rows;
    QVector<int> m_rowGroups;
    bool m_groupView = false;
};
