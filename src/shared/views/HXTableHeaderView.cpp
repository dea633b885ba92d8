/*
 * Draws the horizontal header from the table's column objects. Painting a section looks up its
 * column through the parent table and hands the drawing to that column's header cell; a section
 * without a column, or a header whose parent is no HXTableView, falls back to Qt's own drawing.
 * The style option methods put the same column's title, alignment and sort arrow into Qt's option.
 */
#include "views/HXTableHeaderView.h"

#include "views/HXTableView.h"

#include <QPainter>

HXTableHeaderView::HXTableHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    // Each column keeps its own minimum; the header's common one must not raise it.
    setMinimumSectionSize(1);
}

HXTableView *HXTableHeaderView::tableView() const
{
    return qobject_cast<HXTableView *>(parentWidget());
}

HXTableColumn *HXTableHeaderView::tableColumnAt(int logicalIndex) const
{
    HXTableView *table = tableView();
    return table ? table->tableColumnAt(logicalIndex) : nullptr;
}

void HXTableHeaderView::styleOptionForSection(QStyleOptionHeader *option, int logicalIndex) const
{
    initStyleOption(option);
    initStyleOptionForIndex(option, logicalIndex);
}

void HXTableHeaderView::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    HXTableColumn *column = tableColumnAt(logicalIndex);
    if (!column)
        return;
    const HXTableHeaderCell *cell = column->headerCell();
    option->text = cell->image().isNull() ? cell->title() : QString();
    option->textAlignment = cell->alignment() | Qt::AlignVCenter;
    // Qt's own arrow is cleared, then set from the first sort descriptor alone: with name before
    // size in the list, the name section can show an arrow and the size section shows none.
    option->sortIndicator = QStyleOptionHeader::None;
    const QList<HXTableSortDescriptor> sorts = tableView()->sortDescriptors();
    if (!sorts.isEmpty() && column->sortDescriptorPrototype() && sorts.first().key == column->identifier())
        option->sortIndicator = sorts.first().ascending ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
}

void HXTableHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    HXTableColumn *column = tableColumnAt(logicalIndex);
    if (!column || !rect.isValid()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    column->headerCell()->drawWithFrame(painter, rect, this, logicalIndex);
    painter->restore();
}
