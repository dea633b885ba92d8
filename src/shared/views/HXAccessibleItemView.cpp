/*
 * Answers a screen reader's questions about a table or list view, making the interface of a child
 * only when it is asked for. factory() wraps the view in an ItemViewAccessible, whose child()
 * turns a child number into a corner, header or item cell, registers it with Qt and keeps the id,
 * so a number yields the same object until dropChildren() runs. Cells store a position, not text
 * or state, and read the view, its model and its selection at each call. To reach a header, an
 * item cell asks Qt for the view's interface and goes through child() again.
 */
#include "views/HXAccessibleItemView.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

namespace {

class ItemViewAccessible;

/// One child of a view: the corner button, a header cell (a section) or an item cell.
class ItemCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // A header is fixed by its kind and section number, an Item by its model index; text(),
    // rect(), role() and state() branch on this.
    enum Kind { Corner, ColumnHeader, RowHeader, Item };

    ItemCellAccessible(QAbstractItemView *view, Kind kind, int section, const QModelIndex &index = {})
        : m_view(view)
        , m_kind(kind)
        , m_section(section)
        , m_index(index)
    {
    }

    Kind kind() const { return m_kind; }
    int section() const { return m_section; }
    const QPersistentModelIndex &index() const { return m_index; }

    // The corner and the headers last as long as the view. An item cell also ends when the model
    // removes its row or column, because the persistent index turns invalid then.
    bool isValid() const override { return m_view && (m_kind != Item || m_index.isValid()); }
    // A cell is no QObject, so Qt can find it again only by the id that child() registers.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // Looked up at each call instead of stored, so the cell holds no pointer that could outlive
    // the view's interface.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    // Ignored: the text belongs to the model and is not changed through this interface.
    void setText(QAccessible::Text, const QString &) override { }

    QString text(QAccessible::Text t) const override
    {
        // The model is tested separately because a view may be alive without one, and isValid()
        // does not look at it.
        if (!isValid() || !m_view->model())
            return {};
        const QAbstractItemModel *model = m_view->model();
        switch (m_kind) {
        case Corner:
            return {};
        case ColumnHeader:
        case RowHeader: {
            const Qt::Orientation orientation = m_kind == ColumnHeader ? Qt::Horizontal : Qt::Vertical;
            if (t == QAccessible::Description)
                return model->headerData(m_section, orientation, Qt::AccessibleDescriptionRole).toString();
            // A model may give a name for reading aloud that differs from the drawn one; without
            // it the header's display text is used.
            QString name = model->headerData(m_section, orientation, Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? model->headerData(m_section, orientation).toString() : name;
        }
        case Item:
            break;
        }
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        // Name and value are the same string for an item; the other kinds of text, such as help or
        // a shortcut, are empty.
        if (t != QAccessible::Name && t != QAccessible::Value)
            return {};
        const QString name = m_index.data(Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect area;
        const auto *table = qobject_cast<const QTableView *>(m_view.data());
        switch (m_kind) {
        case Corner:
            return {};
        case ColumnHeader:
            if (table && table->horizontalHeader()->isVisible()) {
                QHeaderView *header = table->horizontalHeader();
                // The section's position allows for scrolling and is relative to the header's own
                // viewport, a different widget from the one that holds the cells, so the header's
                // viewport must do the mapping to the screen.
                area = QRect(
                    header->sectionViewportPosition(m_section), 0, header->sectionSize(m_section), header->height());
                return area.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
            }
            return {};
        case RowHeader:
            if (table && table->verticalHeader()->isVisible()) {
                QHeaderView *header = table->verticalHeader();
                area = QRect(
                    0, header->sectionViewportPosition(m_section), header->width(), header->sectionSize(m_section));
                return area.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
            }
            return {};
        case Item:
            area = m_view->visualRect(m_index);
            break;
        }
        // visualRect() is in viewport coordinates and is null for an item that is not laid out,
        // such as one in a hidden row. A null rectangle is not moved, so it stays recognisable as
        // null.
        return area.isNull() ? area : area.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override
    {
        switch (m_kind) {
        case Corner:
            return QAccessible::Pane;
        case ColumnHeader:
            return QAccessible::ColumnHeader;
        case RowHeader:
            return QAccessible::RowHeader;
        case Item:
            break;
        }
        return qobject_cast<const QListView *>(m_view.data()) ? QAccessible::ListItem : QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        // A cell is on the screen only with its view, and only where the view's viewport shows it.
        const QRect area = rect();
        // Taken to screen coordinates because rect() answers in them. With a viewport 150 high
        // whose top is at y 100, a cell scrolled to y 300 does not intersect it and is reported
        // invisible.
        const QRect viewport(m_view->viewport()->mapToGlobal(QPoint(0, 0)), m_view->viewport()->size());
        if (!m_view->isVisible() || area.isEmpty() || (m_kind == Item && !viewport.intersects(area)))
            state.invisible = true;
        // The rest is read through the model index, which the corner and the headers do not have.
        if (m_kind != Item)
            return state;
        const QItemSelectionModel *selection = m_view->selectionModel();
        if (selection && selection->isSelected(m_index))
            state.selected = true;
        // The keys are where the focus widget is: the current cell is focused only in a view that has them.
        if (m_view->hasFocus() && m_view->currentIndex() == m_index)
            state.focused = true;
        // An item without a check state gives an invalid variant, which converts to 0,
        // Qt::Unchecked, so it is not reported as checked.
        if (m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            state.checked = true;
        const Qt::ItemFlags flags = m_index.flags();
        if (flags & Qt::ItemIsSelectable && m_view->selectionMode() != QAbstractItemView::NoSelection) {
            state.selectable = true;
            state.focusable = true;
            // These two describe the view's mode, not the cell. At most one of them is set, and in
            // a single-selection view neither is.
            state.multiSelectable = m_view->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        if (!(flags & Qt::ItemIsEnabled))
            state.disabled = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the table-cell part is the second base class and has its own address
        // inside the object, so a plain `this` passed as void * would point to the wrong base.
        if (type == QAccessible::TableCellInterface && m_kind == Item)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override;
    // A row header stands in no model column and gives -1, as a column header does for its row.
    int columnIndex() const override
    {
        return m_kind == RowHeader ? -1 : m_kind == Item ? m_index.column() : m_section;
    }
    int rowIndex() const override { return m_kind == ColumnHeader ? -1 : m_kind == Item ? m_index.row() : m_section; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // Becomes null when the view is destroyed, which turns a cell that is still held somewhere
    // invalid instead of leaving it with a dangling pointer.
    QPointer<QAbstractItemView> m_view;
    Kind m_kind;
    // The model column of a column header or the model row of a row header; 0 for the corner and
    // -1 for an item, whose position is in m_index.
    int m_section;
    // Persistent, so that it follows its item when rows or columns are inserted or moved.
    QPersistentModelIndex m_index;
};

/// A table or list view: its children are numbered row by row, the header row and column first in a
/// table, as the view numbers them in the focus and selection events it sends.
class ItemViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit ItemViewAccessible(QAbstractItemView *view)
        : QAccessibleWidget(view, qobject_cast<QListView *>(view) ? QAccessible::List : QAccessible::Table)
    {
    }

    ~ItemViewAccessible() override { dropChildren(); }

    // The static cast holds because the constructor takes nothing but an item view.
    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }
    bool isTable() const { return qobject_cast<const QTableView *>(view()) != nullptr; }
    // A table counts its header row whether the header is visible or not, so hiding a header
    // shifts no child number.
    int headerRows() const { return isTable() ? 1 : 0; }
    int headerColumns() const { return isTable() ? 1 : 0; }

    // The child number of an item, or -1 without a model or a valid index. In a table with three
    // columns a row takes 1 + 3 numbers, so the item at row 1, column 2 is (1 + 1) * 4 + 2 + 1 =
    // 11. In a list with one column the number is just the row.
    int logicalIndex(const QModelIndex &index) const
    {
        if (!view()->model() || !index.isValid())
            return -1;
        return (index.row() + headerRows()) * (view()->model()->columnCount() + headerColumns()) + index.column()
            + headerColumns();
    }

    // A pop-up list belongs to its combo box, not to the pop-up's frame.
    QAccessibleInterface *parent() const override
    {
        QWidget *up = view()->parentWidget();
        // The container's class is private to Qt, so it can be recognised only by its name. Its
        // parent widget is the combo box.
        if (up && qstrcmp(up->metaObject()->className(), "QComboBoxPrivateContainer") == 0)
            return QAccessible::queryAccessibleInterface(up->parentWidget());
        return QAccessibleWidget::parent();
    }

    // Headers are included: a table of 2 rows and 3 columns has (2 + 1) * (3 + 1) = 12 children, a
    // list of 5 rows has 5.
    int childCount() const override
    {
        const QAbstractItemModel *model = view()->model();
        if (!model)
            return 0;
        return (model->rowCount(view()->rootIndex()) + headerRows())
            * (model->columnCount(view()->rootIndex()) + headerColumns());
    }

    QAccessibleInterface *child(int logical) const override
    {
        const QAbstractItemModel *model = view()->model();
        if (!model || logical < 0 || logical >= childCount())
            return nullptr;
        // A number asked for before gives the interface registered then; making a second one would
        // lose the id of the first, and with it the means to delete it.
        if (const auto known = m_children.constFind(logical); known != m_children.constEnd())
            return QAccessible::accessibleInterface(*known);
        const int columns = model->columnCount(view()->rootIndex()) + headerColumns();
        // The reverse of logicalIndex(), where -1 stands for the header row or column. With three
        // columns, child 11 gives row 11 / 4 - 1 = 1 and column 11 % 4 - 1 = 2; child 3 gives row
        // -1 and column 2, a column header; child 0 gives -1 for both, the corner.
        int row = logical / columns - headerRows();
        int column = logical % columns - headerColumns();
        ItemCellAccessible *cell = nullptr;
        if (row < 0 && column < 0)
            cell = new ItemCellAccessible(view(), ItemCellAccessible::Corner, 0);
        else if (row < 0)
            cell = new ItemCellAccessible(view(), ItemCellAccessible::ColumnHeader, column);
        else if (column < 0)
            cell = new ItemCellAccessible(view(), ItemCellAccessible::RowHeader, row);
        else
            cell = new ItemCellAccessible(
                view(), ItemCellAccessible::Item, -1, model->index(row, column, view()->rootIndex()));
        // Registering hands the cell to Qt, which owns it from here on. It is released by its id,
        // in dropChildren(), and must not be deleted directly.
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(cell);
        m_children.insert(logical, id);
        return cell;
    }

    // Works the number out from the cell's position without searching m_children. With three
    // columns, the header of column 2 is 2 + 1 = 3 and the header of row 1 is (1 + 1) * 4 = 8. An
    // interface of another type gives -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *cell = dynamic_cast<const ItemCellAccessible *>(child);
        if (!cell || !view()->model())
            return -1;
        switch (cell->kind()) {
        case ItemCellAccessible::Corner:
            return 0;
        case ItemCellAccessible::ColumnHeader:
            return cell->section() + headerColumns();
        case ItemCellAccessible::RowHeader:
            return (cell->section() + headerRows()) * (view()->model()->columnCount() + headerColumns());
        case ItemCellAccessible::Item:
            break;
        }
        return logicalIndex(cell->index());
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates, while indexAt() expects those of the viewport.
        // Where there is no item the index is invalid and the answer is null.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(logicalIndex(index)) : nullptr;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (!view()->model())
            return nullptr;
        // Row and column are the model's, without headers: (0, 0) in a table with three columns is
        // child 5. A position outside the model gives an invalid index, which logicalIndex() turns
        // into -1 and child() into null.
        return child(logicalIndex(view()->model()->index(row, column, view()->rootIndex())));
    }
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QString columnDescription(int column) const override
    {
        return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        return view()->model() ? view()->model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int columnCount() const override { return view()->model() ? view()->model()->columnCount(view()->rootIndex()) : 0; }
    int rowCount() const override { return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0; }
    int selectedCellCount() const override { return int(selectedIndexes().size()); }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (const QModelIndex &index : selectedIndexes())
            if (QAccessibleInterface *cell = child(logicalIndex(index)))
                cells.append(cell);
        return cells;
    }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        // selectedColumns() gives one index for each column that is selected in full, so a column
        // with only some cells selected is not listed. selectedRows() works the same way for rows.
        if (QItemSelectionModel *selection = view()->selectionModel())
            for (const QModelIndex &index : selection->selectedColumns())
                columns.append(index.column());
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (QItemSelectionModel *selection = view()->selectionModel())
            for (const QModelIndex &index : selection->selectedRows())
                rows.append(index.row());
        return rows;
    }
    bool isColumnSelected(int column) const override
    {
        return view()->selectionModel() && view()->selectionModel()->isColumnSelected(column, view()->rootIndex());
    }
    bool isRowSelected(int row) const override
    {
        return view()->selectionModel() && view()->selectionModel()->isRowSelected(row, view()->rootIndex());
    }
    // The first cell stands for its row: the Rows flag makes the selection model extend the change
    // to the full width. The three methods below use the same device.
    bool selectRow(int row) override { return select(row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows); }
    bool selectColumn(int column) override
    {
        return select(0, column, QItemSelectionModel::Select | QItemSelectionModel::Columns);
    }
    bool unselectRow(int row) override
    {
        return select(row, 0, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    bool unselectColumn(int column) override
    {
        return select(0, column, QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
    }

    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        // Cells are made again as they are asked for: after rows or columns come or go, none keeps a
        // number that now belongs to another.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            dropChildren();
    }

private:
    QModelIndexList selectedIndexes() const
    {
        return view()->selectionModel() ? view()->selectionModel()->selectedIndexes() : QModelIndexList();
    }

    // Talks to the selection model directly. That model does not know the view's selection mode,
    // so the mode has to be enforced here. False means that nothing was changed: no model, no
    // selection allowed, or no such cell.
    bool select(int row, int column, QItemSelectionModel::SelectionFlags flags)
    {
        QItemSelectionModel *selection = view()->selectionModel();
        if (!view()->model() || !selection || view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        const QModelIndex index = view()->model()->index(row, column, view()->rootIndex());
        if (!index.isValid())
            return false;
        // In a single-selection view the old selection has to go first, or the new one would be
        // added to it. Deselecting needs no such step.
        if (flags & QItemSelectionModel::Select && view()->selectionMode() == QAbstractItemView::SingleSelection)
            view()->clearSelection();
        selection->select(index, flags);
        return true;
    }

    void dropChildren()
    {
        // The hash is emptied before the interfaces are deleted, so it never holds an id whose
        // interface is already gone.
        const auto ids = m_children;
        m_children.clear();
        for (const QAccessible::Id id : ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Child number to the id of its registered cell. Mutable because child() is const but fills it
    // on demand. The numbers depend on the column count, so the entries are good only until the
    // model's shape changes.
    mutable QHash<int, QAccessible::Id> m_children;
};

// Defined down here because it needs the complete ItemViewAccessible. The headers are row 0 of the
// child grid, so the one for column 2 is child 2 + 1 = 3. A list has no headers and gives an empty
// list.
QList<QAccessibleInterface *> ItemCellAccessible::columnHeaderCells() const
{
    auto *table = dynamic_cast<ItemViewAccessible *>(parent());
    if (!table || !table->isTable() || m_kind != Item)
        return {};
    return { table->child(m_index.column() + table->headerColumns()) };
}

QList<QAccessibleInterface *> ItemCellAccessible::rowHeaderCells() const
{
    auto *table = dynamic_cast<ItemViewAccessible *>(parent());
    if (!table || !table->isTable() || m_kind != Item || !m_view->model())
        return {};
    // The first child of the item's row in the grid: for row 1 with three columns, (1 + 1) * (3 +
    // 1) = 8, which child() resolves to the header of row 1.
    return { table->child((m_index.row() + 1) * (m_view->model()->columnCount() + 1)) };
}

} // namespace

namespace HXAccessibleItemView {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Asked for each class of the object, the most derived first: the table and list classes, and those
    // built on them, get this interface; a tree view keeps Qt's own.
    if (className != QLatin1String("QTableView") && className != QLatin1String("QListView"))
        return nullptr;
    // Qt takes over the new interface; when it deletes it, the destructor releases the cells made
    // for the view.
    auto *view = qobject_cast<QAbstractItemView *>(object);
    return view ? new ItemViewAccessible(view) : nullptr;
}

void install()
{
    QAccessible::installFactory(&factory);
}

} // namespace HXAccessibleItemView
