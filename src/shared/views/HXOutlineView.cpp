/*
 * Numbers the tree's shown items by walking down from the first one with indexBelow, so rows shift
 * as parents open and close, and each lookup costs a walk. selectedRows goes through rowForItem
 * for each selected cell. A right click goes from contextMenuEvent to menuForEvent, which picks a
 * handler's menu or the view's own.
 */
#include "views/HXOutlineView.h"

#include <QContextMenuEvent>
#include <QHeaderView>

HXOutlineView::HXOutlineView(QWidget *parent)
    : QTreeView(parent)
{
}

int HXOutlineView::numberOfRows() const
{
    int rows = 0;
    for (QModelIndex item = model() ? model()->index(0, 0, rootIndex()) : QModelIndex(); item.isValid();
         item = indexBelow(item))
        ++rows;
    return rows;
}

QModelIndex HXOutlineView::itemAtRow(int row) const
{
    if (row < 0 || !model())
        return {};
    QModelIndex item = model()->index(0, 0, rootIndex());
    for (int i = 0; i < row && item.isValid(); ++i)
        item = indexBelow(item);
    return item;
}

int HXOutlineView::rowForItem(const QModelIndex &item) const
{
    if (!item.isValid() || !model())
        return -1;
    // The walk below stays in column 0, so an index from another column would never match.
    const QModelIndex wanted = item.siblingAtColumn(0);
    for (QModelIndex parent = wanted.parent(); parent.isValid() && parent != rootIndex(); parent = parent.parent()) {
        if (!isExpanded(parent))
            return -1;
    }
    int row = 0;
    for (QModelIndex at = model()->index(0, 0, rootIndex()); at.isValid(); at = indexBelow(at), ++row) {
        if (at == wanted)
            return row;
    }
    return -1;
}

QList<int> HXOutlineView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        const int row = rowForItem(index);
        // A row selected across three columns arrives as three indexes and is kept once; items
        // inside collapsed parents give -1 and are left out.
        if (row >= 0 && !rows.contains(row))
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QMenu *HXOutlineView::menuForEvent(const QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    const int column = index.isValid() ? index.column() : -1;
    const QModelIndex item = index.isValid() ? index.siblingAtColumn(0) : QModelIndex();
    // A null menu from this handler is final; the row handler and the view's own menu are not
    // tried.
    if (column >= 0 && item.isValid() && m_itemHandler)
        return m_itemHandler(this, column, item);
    const int row = rowForItem(item);
    if (column >= 0 && row >= 0 && m_rowHandler)
        return m_rowHandler(this, column, row);
    return m_menu;
}

void HXOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForEvent(event)) {
        menu->popup(event->globalPos());
        event->accept();
    } else {
        event->ignore();
    }
}
