/*
 * Keeps a list of column objects in step, by index, with the header's sections and the model's
 * columns. applyColumnGeometry() pushes width, resize mode and delegate from the columns to the
 * view, while headerSectionResized() carries a drag back into the column; m_applyingGeometry keeps
 * the first from being taken for the second. Header clicks rearrange the sort descriptors and emit
 * sortDescriptorsChanged(); the rows aren't sorted here.
 */
#include "views/HXTableView.h"

#include "views/HXTableHeaderView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Gives the cells of each table column that column's alignment and font.
class ColumnDelegate : public QStyledItemDelegate
{
public:
    explicit ColumnDelegate(HXTableView *table)
        : QStyledItemDelegate(table)
        , m_table(table)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (HXTableColumn *column = m_table->tableColumnAt(index.column())) {
            // A value the model supplies for the role wins; the column's setting only fills the
            // gap.
            if (!index.data(Qt::TextAlignmentRole).isValid())
                option->displayAlignment = column->dataAlignment() | Qt::AlignVCenter;
            if (!index.data(Qt::FontRole).isValid())
                option->font = column->dataFont();
        }
    }

private:
    HXTableView *m_table;
};

} // namespace

HXTableView::HXTableView(QWidget *parent)
    : QTableView(parent)
{
    m_columnDelegate = new ColumnDelegate(this);
    setItemDelegate(m_columnDelegate);
    setTableHeaderView(new HXTableHeaderView(this));
    verticalHeader()->hide();
}

HXTableView::~HXTableView()
{
    // The columns are children; clear their back pointers before Qt deletes them.
    for (HXTableColumn *column : std::as_const(m_tableColumns))
        column->m_tableView = nullptr;
}

HXTableHeaderView *HXTableView::tableHeaderView() const
{
    return qobject_cast<HXTableHeaderView *>(horizontalHeader());
}

void HXTableView::setTableHeaderView(HXTableHeaderView *header)
{
    header->setParent(this);
    setHorizontalHeader(header);
    connect(header, &QHeaderView::sectionResized, this, &HXTableView::headerSectionResized);
    connect(header, &QHeaderView::sectionClicked, this, &HXTableView::headerSectionClicked);
    // A model set after the columns were added creates the sections later; the stored widths reach
    // them through this signal.
    connect(header, &QHeaderView::sectionCountChanged, this, &HXTableView::applyColumnGeometry);
    applyColumnGeometry();
}

void HXTableView::addTableColumn(HXTableColumn *column)
{
    if (!column || m_tableColumns.contains(column))
        return;
    if (column->m_tableView)
        column->m_tableView->m_tableColumns.removeOne(column);
    column->setParent(this);
    column->m_tableView = this;
    m_tableColumns.append(column);
    applyColumnGeometry();
    horizontalHeader()->viewport()->update();
}

void HXTableView::removeTableColumn(HXTableColumn *column)
{
    if (!column || !m_tableColumns.removeOne(column))
        return;
    column->m_tableView = nullptr;
    // The bound is the count before the removal, so the vacated last slot is cleared too: removing
    // one of three columns clears 0, 1 and 2, and applyColumnGeometry() refills 0 and 1 from the
    // shifted list.
    for (int i = 0; i < m_tableColumns.size() + 1; ++i)
        setItemDelegateForColumn(i, nullptr);
    delete column;
    applyColumnGeometry();
    horizontalHeader()->viewport()->update();
}

int HXTableView::columnWithIdentifier(const QString &identifier) const
{
    for (int i = 0; i < m_tableColumns.size(); ++i) {
        if (m_tableColumns.at(i)->identifier() == identifier)
            return i;
    }
    return -1;
}

HXTableColumn *HXTableView::tableColumnWithIdentifier(const QString &identifier) const
{
    return tableColumnAt(columnWithIdentifier(identifier));
}

HXTableColumn *HXTableView::tableColumnAt(int column) const
{
    return column >= 0 && column < m_tableColumns.size() ? m_tableColumns.at(column) : nullptr;
}

void HXTableView::sizeLastColumnToFit()
{
    if (m_tableColumns.isEmpty())
        return;
    QHeaderView *header = horizontalHeader();
    qreal others = 0;
    for (int i = 0; i + 1 < m_tableColumns.size(); ++i)
        others += i < header->count() ? header->sectionSize(i) : m_tableColumns.at(i)->width();
    // The last column gets what the others leave: 500 visible pixels less columns of 120 and 180
    // give 200.
    m_tableColumns.last()->setWidth(viewport()->width() - others);
}

void HXTableView::setSortDescriptors(const QList<HXTableSortDescriptor> &descriptors)
{
    if (descriptors == m_sortDescriptors)
        return;
    m_sortDescriptors = descriptors;
    horizontalHeader()->viewport()->update();
    emit sortDescriptorsChanged();
}

QMenu *HXTableView::menuForEvent(const QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // Over a cell the handler's answer is final: null means no menu there, not the view's own.
    if (index.isValid() && index.row() >= 0 && index.column() >= 0 && m_menuHandler)
        return m_menuHandler(this, tableColumnAt(index.column()), index.row());
    return m_menu;
}

void HXTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QMenu *menu = menuForEvent(event)) {
        menu->popup(event->globalPos());
        event->accept();
    } else {
        event->ignore();
    }
}

bool HXTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (HXTableColumn *column = tableColumnAt(index.column()); column && !column->isEditable())
        return false;
    return QTableView::edit(index, trigger, event);
}

void HXTableView::tableColumnDidChange(HXTableColumn *column)
{
    if (column->m_tableView == this)
        applyColumnGeometry();
    horizontalHeader()->viewport()->update();
    viewport()->update();
}

void HXTableView::applyColumnGeometry()
{
    if (m_applyingGeometry)
        return;
    // resizeSection() emits sectionResized, which leads straight into headerSectionResized().
    // Without the flag a stored width of 80.4 would come back as the rounded 80 and overwrite the
    // column's value.
    m_applyingGeometry = true;
    QHeaderView *header = horizontalHeader();
    const int shown = std::min<int>(header->count(), m_tableColumns.size());
    for (int i = 0; i < shown; ++i) {
        HXTableColumn *column = m_tableColumns.at(i);
        header->setSectionResizeMode(i, column->isResizable() ? QHeaderView::Interactive : QHeaderView::Fixed);
        header->resizeSection(i, qRound(column->width()));
        setItemDelegateForColumn(i, column->dataCell());
    }
    m_applyingGeometry = false;
}

void HXTableView::headerSectionResized(int logicalIndex, int oldSize, int newSize)
{
    HXTableColumn *column = tableColumnAt(logicalIndex);
    if (!column || m_applyingGeometry)
        return;
    // With limits of 40 and 200, a drag to 230 stores 200 and sets the section back to 200. The
    // flag stops that second resize from being handled as another drag.
    const qreal clamped = std::clamp<qreal>(newSize, column->minWidth(), column->maxWidth());
    column->m_width = clamped;
    if (qRound(clamped) != newSize) {
        m_applyingGeometry = true;
        horizontalHeader()->resizeSection(logicalIndex, qRound(clamped));
        m_applyingGeometry = false;
    }
}

void HXTableView::headerSectionClicked(int logicalIndex)
{
    HXTableColumn *column = tableColumnAt(logicalIndex);
    if (!column || !column->sortDescriptorPrototype())
        return;
    // Only a click on the leading key flips its direction; another column starts with its
    // prototype's. The clicked key moves to the front and the rest stay as secondary keys: from
    // name, size, a click on size gives size, name, and a second click reverses size only.
    HXTableSortDescriptor first = *column->sortDescriptorPrototype();
    if (!m_sortDescriptors.isEmpty() && m_sortDescriptors.first().key == first.key)
        first.ascending = !m_sortDescriptors.first().ascending;
    QList<HXTableSortDescriptor> sorts = m_sortDescriptors;
    sorts.removeIf([&](const HXTableSortDescriptor &d) { return d.key == first.key; });
    sorts.prepend(first);
    setSortDescriptors(sorts);
}
