/*
 * Brings context-menu requests from the columns of a column view to the delegate that draws their
 * cells. createColumn() watches each new column's viewport, and eventFilter() asks the delegate
 * there for a menu.
 */
#include "views/HXBrowser.h"

#include "views/HXEditableBrowserCell.h"

#include <QContextMenuEvent>
#include <QMenu>

HXBrowser::HXBrowser(QWidget *parent)
    : QColumnView(parent)
{
}

// Null without a handler, which means no menu.
QMenu *HXBrowser::menuForRow(int row, int column)
{
    return m_menuHandler ? m_menuHandler(this, row, column) : nullptr;
}

// Counts the steps from the column's root up to the browser's: a column showing a grandchild of
// the root is number 2.
int HXBrowser::columnOfView(const QAbstractItemView *columnView) const
{
    int column = 0;
    for (QModelIndex at = columnView->rootIndex(); at.isValid() && at != rootIndex(); at = at.parent())
        ++column;
    return column;
}

QAbstractItemView *HXBrowser::createColumn(const QModelIndex &rootIndex)
{
    QAbstractItemView *column = QColumnView::createColumn(rootIndex);
    column->viewport()->installEventFilter(this);
    return column;
}

bool HXBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ContextMenu) {
        auto *viewport = qobject_cast<QWidget *>(watched);
        auto *column = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
        // A column with another delegate, such as a preview, keeps the default handling.
        auto *cell = column ? qobject_cast<HXEditableBrowserCell *>(column->itemDelegate()) : nullptr;
        if (cell) {
            auto *menuEvent = static_cast<QContextMenuEvent *>(event);
            const QModelIndex index = column->indexAt(menuEvent->pos());
            if (QMenu *menu = cell->menuForEvent(menuEvent, column->visualRect(index), column)) {
                // popup() returns at once, so the menu must outlive this call.
                menu->popup(menuEvent->globalPos());
                return true;
            }
        }
    }
    return QColumnView::eventFilter(watched, event);
}
