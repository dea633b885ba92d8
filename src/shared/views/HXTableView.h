#pragma once

#include "views/HXTableColumn.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <functional>

class HXTableHeaderView;

/// The program's table view. Besides Qt's table it keeps a list of table columns (identifier, title,
/// width limits, resizability, editability, sort prototype), the sort descriptors, the menu attached
/// to the view and the per-cell context menu question.
///
/// Column i of the list is section i of the header and column i of the model: the model supplies as
/// many columns as the table has table columns. A column without a model column is kept but not shown.
class HXTableView : public QTableView
{
    Q_OBJECT

public:
    /// The delegate question for a per-cell context menu: the table, the column under the click (none
    /// when the header has no table column there) and the row. A null answer means no menu.
    using MenuForTableColumnHandler = std::function<QMenu *(HXTableView *, HXTableColumn *, int row)>;

    explicit HXTableView(QWidget *parent = nullptr);
    ~HXTableView() override;

    /// The header the table draws its columns with; an HXTableHeaderView set by setTableHeaderView().
    HXTableHeaderView *tableHeaderView() const;
    /// Replaces the horizontal header; the table takes ownership.
    void setTableHeaderView(HXTableHeaderView *header);

    const QList<HXTableColumn *> &tableColumns() const { return m_tableColumns; }
    /// Appends a column; the table takes ownership.
    void addTableColumn(HXTableColumn *column);
    /// Removes and deletes a column of this table.
    void removeTableColumn(HXTableColumn *column);
    /// The index of the column with the identifier, or -1.
    int columnWithIdentifier(const QString &identifier) const;
    HXTableColumn *tableColumnWithIdentifier(const QString &identifier) const;
    /// The column at index @p column, or none.
    HXTableColumn *tableColumnAt(int column) const;
    /// Widens or narrows the last column so that the columns fill the visible width.
    void sizeLastColumnToFit();

    QList<HXTableSortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<HXTableSortDescriptor> &descriptors);

    /// The menu attached to the view, shown by a right click where no per-cell menu applies; not owned.
    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }
    /// Installs (or, with an empty function, removes) the answer to the per-cell menu question.
    void setMenuForTableColumnHandler(MenuForTableColumnHandler handler) { m_menuHandler = std::move(handler); }
    /// The context menu for a right click: the delegate's menu over a cell, else the view's own.
    virtual QMenu *menuForEvent(const QContextMenuEvent *event);

    /// Puts a table column's geometry (width, limits, resize mode) onto the header.
    void tableColumnDidChange(HXTableColumn *column);

    using QTableView::edit;

signals:
    void sortDescriptorsChanged();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void applyColumnGeometry();
    void headerSectionResized(int logicalIndex, int oldSize, int newSize);
    void headerSectionClicked(int logicalIndex);

    QList<HXTableColumn *> m_tableColumns;
    QList<HXTableSortDescriptor> m_sortDescriptors;
    QPointer<QMenu> m_menu;
    MenuForTableColumnHandler m_menuHandler;
    QAbstractItemDelegate *m_columnDelegate = nullptr;
    bool m_applyingGeometry = false;
};
