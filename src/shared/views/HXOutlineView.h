#pragma once

#include <QMenu>
#include <QPointer>
#include <QTreeView>
#include <functional>

/// The program's outline view. Rows are the visible items from the top; the per-cell context menu
/// asks the outline question (column, item) first, then the table question (column, row).
class HXOutlineView : public QTreeView
{
    Q_OBJECT

public:
    using MenuForItemHandler = std::function<QMenu *(HXOutlineView *, int column, const QModelIndex &item)>;
    using MenuForRowHandler = std::function<QMenu *(HXOutlineView *, int column, int row)>;

    explicit HXOutlineView(QWidget *parent = nullptr);

    /// The number of visible rows.
    int numberOfRows() const;
    /// The item shown at @p row (column 0), or an invalid index.
    QModelIndex itemAtRow(int row) const;
    /// The row of @p item, or -1 when it is not shown (inside a collapsed parent).
    int rowForItem(const QModelIndex &item) const;
    /// The selected rows in ascending order.
    QList<int> selectedRows() const;

    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }
    void setMenuForItemHandler(MenuForItemHandler handler) { m_itemHandler = std::move(handler); }
    void setMenuForRowHandler(MenuForRowHandler handler) { m_rowHandler = std::move(handler); }
    virtual QMenu *menuForEvent(const QContextMenuEvent *event);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QMenu> m_menu;
    MenuForItemHandler m_itemHandler;
    MenuForRowHandler m_rowHandler;
};
