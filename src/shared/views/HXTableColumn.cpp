/*
 * Keeps one column's settings and tells its table when they change. The setters here store their
 * value and end in changed(), which does nothing while the column belongs to no table.
 */
#include "views/HXTableColumn.h"

#include "views/HXTableView.h"

#include <algorithm>

HXTableColumn::HXTableColumn(const QString &identifier, QObject *parent)
    : QObject(parent)
    , m_identifier(identifier)
    , m_headerCell(std::make_unique<HXTableHeaderCell>())
{
}

HXTableColumn::~HXTableColumn() = default;

void HXTableColumn::setHeaderCell(std::unique_ptr<HXTableHeaderCell> cell)
{
    // Null asks for a plain cell, so headerCell() has a cell to return.
    if (!cell)
        cell = std::make_unique<HXTableHeaderCell>();
    // The new cell's own title, alignment and image are overwritten. The old cell is destroyed
    // below, ending pointers got earlier from headerCell().
    cell->setTitle(m_headerCell->title());
    cell->setAlignment(m_headerCell->alignment());
    cell->setImage(m_headerCell->image());
    m_headerCell = std::move(cell);
    changed();
}

void HXTableColumn::setDataAlignment(Qt::Alignment alignment)
{
    m_dataAlignment = alignment;
    changed();
}

void HXTableColumn::setDataFont(const QFont &font)
{
    m_dataFont = font;
    changed();
}

void HXTableColumn::setDataCell(QAbstractItemDelegate *cell)
{
    m_dataCell = cell;
    changed();
}

void HXTableColumn::setResizable(bool resizable)
{
    m_resizable = resizable;
    changed();
}

void HXTableColumn::setMinWidth(qreal width)
{
    m_minWidth = std::max<qreal>(0, width);
    m_maxWidth = std::max(m_maxWidth, m_minWidth);
    m_width = std::clamp(m_width, m_minWidth, m_maxWidth);
    changed();
}

void HXTableColumn::setMaxWidth(qreal width)
{
    m_maxWidth = std::max<qreal>(0, width);
    // The newest limit wins: from the defaults, a maximum of 5 lowers the minimum from 10 to 5 and
    // the width from 100 to 5. Ordering the limits first keeps std::clamp valid.
    m_minWidth = std::min(m_minWidth, m_maxWidth);
    m_width = std::clamp(m_width, m_minWidth, m_maxWidth);
    changed();
}

void HXTableColumn::setWidth(qreal width)
{
    m_width = std::clamp(width, m_minWidth, m_maxWidth);
    changed();
}

void HXTableColumn::changed()
{
    if (m_tableView)
        m_tableView->tableColumnDidChange(this);
}
