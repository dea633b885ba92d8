#include "views/HXDragDeleteTableView.h"

#include <QCursor>
#include <QDrag>

HXDragDeleteTableView::HXDragDeleteTableView(QWidget *parent)
    : HXTableView(parent)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void HXDragDeleteTableView::startDrag(Qt::DropActions supportedActions)
{
    QModelIndexList indexes;
    for (const QModelIndex &index : selectedIndexes()) {
        if (model()->flags(index) & Qt::ItemIsDragEnabled)
            indexes.append(index);
    }
    if (indexes.isEmpty())
        return;
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    // Unlike the item view's own drag, a move does not remove rows here: only the data source
    // deletes, when the rows are dropped outside the table.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    m_dragPasteboard = data;
    const Qt::DropAction operation = drag->exec(supportedActions, defaultDropAction());
    draggedImageEndedAt(operation);
    drag->deleteLater();
}

void HXDragDeleteTableView::draggedImageEndedAt(Qt::DropAction)
{
    const QPoint where = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(where))
        return;
    if (m_deleteHandler)
        m_deleteHandler(this, m_dragPasteboard);
}
