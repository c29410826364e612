#include "LogView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QScrollBar>
#include <QSortFilterProxyModel>

namespace {

// The rows an owner reads; the details wait in the log file for support.
class TOwnerRows : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        return !sourceModel()->index(row, 0, parent).data(TEventLog::DetailRole).toBool();
    }
};

// The log's rows with the icon of their kind beside the kind's name.
class TKindIcons : public QIdentityProxyModel {
public:
    TKindIcons(const QList<QIcon>& icons, QObject* parent) : QIdentityProxyModel(parent), m_icons(icons) {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DecorationRole && index.column() == TEventLog::colKind)
            return m_icons.value(index.data(TEventLog::KindRole).toInt());
        return QIdentityProxyModel::data(index, role);
    }

private:
    const QList<QIcon> m_icons;
};

}

TLogView::TLogView(TEventLog& events, const QList<QIcon>& icons, QWidget* parent) : QTreeView(parent)
{
    auto* owners = new TOwnerRows(this);
    owners->setSourceModel(&events);
    auto* shown = new TKindIcons(icons, this);
    shown->setSourceModel(owners);
    setModel(shown);
    // Wide enough for "Предупреждение" beside its icon in the bundled fonts.
    setColumnWidth(TEventLog::colKind, 135);
    setColumnWidth(TEventLog::colText, 265);
    setColumnWidth(TEventLog::colTime, 150);
    // A wider log gives its room to the messages, not to the time.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(TEventLog::colText, QHeaderView::Stretch);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::ExtendedSelection);

    // The newest row stays in view, so an error is seen when it happens; an owner who has
    // scrolled up to read an earlier row is left where they are.
    connect(shown, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        const QScrollBar* bar = verticalScrollBar();
        m_following = bar->value() >= bar->maximum();
    });
    connect(shown, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_following)
            scrollToBottom();
    });

    // Support asks for the log's words; the owner copies the rows rather than retype them.
    auto* copy = new QAction("Копировать", this);
    copy->setEnabled(false);
    connect(copy, &QAction::triggered, this, &TLogView::CopySelectedRows);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, copy,
            [this, copy] { copy->setEnabled(selectionModel()->hasSelection()); });
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TLogView::CopySelectedRows()
{
    QStringList lines;
    const QAbstractItemModel* shown = model();
    const auto cell = [shown](int row, int column) { return shown->index(row, column).data().toString(); };
    for (int i = 0; i < shown->rowCount(); ++i)
        if (selectionModel()->isRowSelected(i, QModelIndex()))
            lines << cell(i, TEventLog::colKind) + '\t' + cell(i, TEventLog::colText) + '\t' + cell(i, TEventLog::colTime);
    QApplication::clipboard()->setText(lines.join('\n') + '\n');
}
