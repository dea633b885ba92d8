#pragma once

#include "views/HXTableColumn.h"

#include <QList>
#include <QVariantMap>

class QAbstractItemView;
class HXTableView;

/// Utilities on table views: row enumerations, building columns from descriptions, default sort
/// descriptors, header and data images, truncation to a column.
namespace HXTableViewCategories {

/// Deselects every row.
void selectNone(QAbstractItemView *table);
/// The rows 0 to rows - 1.
QList<int> rowEnumerator(const QAbstractItemView *table);
/// The selected rows in ascending order; all rows when none is selected.
QList<int> selectedOrAllRowsEnumerator(const QAbstractItemView *table);
/// The selected rows when two or more are selected; all rows otherwise.
QList<int> multipleSelectedOrAllRowsEnumerator(const QAbstractItemView *table);
QList<HXTableColumn *> tableColumnEnumerator(const HXTableView *table);

/// Qt alignment of the column descriptions' alignment numbers: 0 left, 1 right, 2 centred,
/// 3 justified, 4 natural (leading).
Qt::Alignment alignmentForTextAlignment(int alignment);

/// Builds a column and appends it to the table. The minimum width is the smaller of @p width and
/// twice the header font's size, the maximum 3000; a sortable column gets the sort prototype
/// (identifier, @p ascending).
HXTableColumn *addTableColumnWithIdentifier(HXTableView *table, const QString &identifier, const QString &title,
    bool editable, bool resizable, bool sortable, bool ascending, float width, int alignment);
/// The same, not sortable, natural alignment.
HXTableColumn *addTableColumnWithIdentifier(
    HXTableView *table, const QString &identifier, const QString &title, bool editable, bool resizable, float width);
/// A column from a description: "Identifier", "Name", "Ascending" (present: sortable), "Width"
/// (below 12 means 100; exactly 16 makes the column fixed), "Alignment", "Editable".
HXTableColumn *addTableColumnWithColumnInfo(HXTableView *table, const QVariantMap &columnInfo);
void addTableColumnsWithArrayOfColumnInfo(
    HXTableView *table, const QVariantList &columnInfos, bool removeAll, bool sizeLast);
/// Removes (and deletes) each given column; the table's own column list may be passed.
void removeTableColumns(HXTableView *table, QList<HXTableColumn *> columns);

/// Gives a table without sort descriptors the single descriptor of the column (none: the first
/// column). Nothing for a view that keeps no sort descriptors.
void registerDefaultSortDescriptorForTableColumnWithIdentifier(
    QAbstractItemView *table, const QString &identifier, bool ascending);
void registerDefaultSortDescriptorForTableColumn(QAbstractItemView *table, HXTableColumn *column, bool ascending);

/// The program's image resource of that name (":/icons/<name>.tiff", else .tif or .png).
QImage imageNamed(const QString &name);
void setHeaderImageNamed(HXTableView *table, const QString &imageName, const QString &identifier);
void setDataImageNamed(HXTableView *table, const QString &imageName, const QString &identifier);
void setHeaderAndDataImageNamed(HXTableView *table, const QString &imageName, const QString &identifier);

/// @p string shortened with @p indicator to fit the column's data cell (column width - 50).
QString truncatedString(
    const HXTableView *table, const QString &string, const QString &indicator, const HXTableColumn *column);

} // namespace HXTableViewCategories
