#include "GroupListView.h"

#include <QHeaderView>

namespace {
// A row whose cells tell their whole text as a tip: a narrow column cuts a long verdict short.
class TRowItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    QVariant data(int column, int role) const override
    {
        return QTreeWidgetItem::data(column, role == Qt::ToolTipRole ? int(Qt::DisplayRole) : role);
    }
};
}

TGroupListView::TGroupListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The owner reads a long report from the keyboard too: Tab, then the arrows and the page keys.
    setFocusPolicy(Qt::StrongFocus);
    setIconSize(QSize(16, 16));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    // The selection stays visible when the list loses the focus.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
    header()->setStretchLastSection(true);
}

void TGroupListView::Clear()
{
    // The rows are children of headers while the group view is on: take them back first.
    m_groupView = false;
    Rebuild();
    clear();
    m_rows.clear();
    m_rowGroups.clear();
    m_groups.clear();
}

int TGroupListView::AddRow(const QStringList& texts)
{
    auto* item = new TRowItem(texts);
    m_rows.append(item);
    m_rowGroups.append(-1);
    if (m_groupView)
        Rebuild();
    else
        addTopLevelItem(item);
    return int(m_rows.size()) - 1;
}

void TGroupListView::InsertGroup(int id, const QString& header)
{
    m_groups.prepend({id, header});
    if (m_groupView)
        Rebuild();
}

void TGroupListView::SetRowGroup(int row, int id)
{
    if (row < 0 || row >= m_rowGroups.size())
        return;
    m_rowGroups[row] = id;
    if (m_groupView)
        Rebuild();
}

void TGroupListView::SetGroupViewEnabled(bool enabled)
{
    m_groupView = enabled;
    Rebuild();
}

QTreeWidgetItem* TGroupListView::HeaderItem(const QString& text)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(Qt::ItemIsEnabled);
    item->setFirstColumnSpanned(true);
    item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = font();
    bold.setBold(true);
    item->setFont(0, bold);
    item->setForeground(0, QColor(0, 51, 153));
    return item;
}

void TGroupListView::Rebuild()
{
    // Detach the rows from wherever they are, drop the headers, then lay the rows out again.
    for (QTreeWidgetItem* row : m_rows) {
        if (QTreeWidgetItem* parent = row->parent())
            parent->removeChild(row);
        else if (const int index = indexOfTopLevelItem(row); index >= 0)
            takeTopLevelItem(index);
    }
    clear();
    if (!m_groupView) {
        for (QTreeWidgetItem* row : m_rows)
            addTopLevelItem(row);
        return;
    }
    const auto place = [this](const QString& headerText, const auto& belongs) {
        QTreeWidgetItem* header = nullptr;
        for (int i = 0; i < m_rows.size(); ++i) {
            if (!belongs(m_rowGroups[i]))
                continue;
            if (!header) {
                header = HeaderItem(headerText);
                addTopLevelItem(header);
                header->setFirstColumnSpanned(true);
            }
            header->addChild(m_rows[i]);
        }
        if (header)
            header->setExpanded(true);
    };
    for (const TGroup& group : m_groups)
        place(group.Header, [&](int id) { return id == group.Id; });
    place(UngroupedHeader, [this](int id) {
        for (const TGroup& group : m_groups)
            if (group.Id == id)
                return false;
        return true;
    });
}

QStringList TGroupListView::GroupHeaders() const
{
    QStringList headers;
    if (m_groupView)
        for (int i = 0; i < topLevelItemCount(); ++i)
            headers << topLevelItem(i)->text(0);
    return headers;
}

QString TGroupListView::HeaderOf(int row) const
{
    QTreeWidgetItem* item = m_rows.value(row);
    return item && item->parent() ? item->parent()->text(0) : QString();
}
