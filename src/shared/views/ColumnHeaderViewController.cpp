/*
 * Combines the header's own column positions with a row height taken from the table; without a
 * table the header's height is used.
 */
#include "views/ColumnHeaderViewController.h"

#include "views/HXTableView.h"

ColumnHeaderViewController::ColumnHeaderViewController(QWidget *parent)
    : HXTableHeaderView(parent)
{
}

QRect ColumnHeaderViewController::headerRectOfColumn(int column) const
{
    if (column < 0 || column >= count())
        return {};
    int height = this->height();
    if (const HXTableView *table = tableView()) {
        const QHeaderView *rows = table->verticalHeader();
        // An empty table has no row 0 to measure, so the default height stands in.
        height = rows->count() > 0 ? rows->sectionSize(0) : rows->defaultSectionSize();
    }
    return QRect(sectionViewportPosition(column), 0, sectionSize(column), height);
}
