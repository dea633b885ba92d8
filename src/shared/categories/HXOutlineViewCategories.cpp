/*
 * Translates between the rows of an outline view and model indexes to read or set its selection.
 * Reading goes from selected rows to items; selecting looks up each item's row and passes over
 * those without one.
 */
#include "categories/HXOutlineViewCategories.h"

#include "views/HXOutlineView.h"

#include <QItemSelectionModel>

namespace HXOutlineViewCategories {

QModelIndex selectedItem(const HXOutlineView *outline)
{
    const QList<int> rows = outline->selectedRows();
    if (rows.isEmpty())
        return {};
    // With several rows selected, the current one if it is among them, else the last.
    const int current = outline->rowForItem(outline->currentIndex());
    return outline->itemAtRow(rows.contains(current) ? current : rows.last());
}

QModelIndexList selectedOrAllItems(const HXOutlineView *outline, bool orAll)
{
    QList<int> rows = outline->selectedRows();
    if (orAll && rows.isEmpty()) {
        for (int row = 0; row < outline->numberOfRows(); ++row)
            rows.append(row);
    }
    QModelIndexList items;
    for (int row : std::as_const(rows)) {
        const QModelIndex item = outline->itemAtRow(row);
        // Rows without a valid index are left out, so the result can be shorter than the row list.
        if (item.isValid())
            items.append(item);
    }
    return items;
}

void selectItems(HXOutlineView *outline, const QModelIndexList &items, bool byExtendingSelection)
{
    QItemSelectionModel *selection = outline->selectionModel();
    if (!selection)
        return;
    // This happens before the items are looked at, so an empty list without extending deselects
    // everything.
    if (!byExtendingSelection)
        selection->clearSelection();
    for (const QModelIndex &item : items) {
        if (outline->rowForItem(item) >= 0)
            selection->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace HXOutlineViewCategories
