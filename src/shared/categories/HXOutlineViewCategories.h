#pragma once

#include <QModelIndexList>

class HXOutlineView;

/// Utilities on outline views: the selected items and selecting items.
namespace HXOutlineViewCategories {

/// The item at the selected row; an invalid index when no row is selected.
QModelIndex selectedItem(const HXOutlineView *outline);
/// The items at the selected rows, or with @p orAll at every row when none is selected.
QModelIndexList selectedOrAllItems(const HXOutlineView *outline, bool orAll);
/// Selects the rows of the shown items among @p items; unless extending, deselects all first.
void selectItems(HXOutlineView *outline, const QModelIndexList &items, bool byExtendingSelection);

} // namespace HXOutlineViewCategories
