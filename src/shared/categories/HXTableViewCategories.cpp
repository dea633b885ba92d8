/*
 * Builds table columns from separate arguments or stored descriptions, reads a view's selection as
 * row numbers, sets a default sort order and puts named images into headers and cells. The column
 * builders all end in the one full overload, which sets a column up before handing it to the
 * table. Header and data images come from the same resource lookup. Row functions accept any Qt
 * item view, while column work needs an HXTableView; where a plain view is passed for sorting, a
 * cast decides and other views are left alone.
 */
#include "categories/HXTableViewCategories.h"

#include "categories/HXStringCategories.h"

#include "views/HXTableHeaderView.h"
#include "views/HXTableView.h"

#include <QFile>
#include <QFontInfo>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// A data cell that shows one image in every row, centred.
class ImageCell : public QStyledItemDelegate
{
public:
    ImageCell(const QImage &image, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_image(image)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        QStyledItemDelegate::paint(painter, background, QModelIndex());
        if (m_image.isNull())
            return;
        // Drawn at its own size around the cell's centre; nothing here scales or clips it, so a
        // larger image reaches past the cell.
        QRect target(QPoint(), m_image.size());
        target.moveCenter(option.rect.center());
        painter->drawImage(target, m_image);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return m_image.size(); }

private:
    QImage m_image;
};

// Sizes of fonts are in points; the program sets fonts by pixel size, one point to the pixel.
qreal fontPointSize(const QFont &font)
{
    // Qt reports -1 for the size a font was not set by, so these tests pick the one in force.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return QFontInfo(font).pixelSize();
}

QList<int> sortedSelectedRows(const QAbstractItemView *table)
{
    QList<int> rows;
    // A view without a model may have no selection model; that reads as nothing selected.
    if (!table->selectionModel())
        return rows;
    // selectedRows lists rows selected in full. Once there is one, rows with only some cells
    // selected are left out, as the cell search below runs only when the list is empty.
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty()) {
        // A selection of single cells still selects their rows.
        for (const QModelIndex &index : table->selectionModel()->selectedIndexes()) {
            // Several selected cells of one row add that row once.
            if (!rows.contains(index.row()))
                rows.append(index.row());
        }
    }
    // The selection comes in the order its ranges were made, not from top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

namespace HXTableViewCategories {

void selectNone(QAbstractItemView *table)
{
    table->clearSelection();
}

QList<int> rowEnumerator(const QAbstractItemView *table)
{
    QList<int> rows;
    // Counts the rows directly under the view's root; a view without a model gives an empty list.
    const int count = table->model() ? table->model()->rowCount(table->rootIndex()) : 0;
    rows.reserve(count);
    for (int row = 0; row < count; ++row)
        rows.append(row);
    return rows;
}

QList<int> selectedOrAllRowsEnumerator(const QAbstractItemView *table)
{
    const QList<int> rows = sortedSelectedRows(table);
    return rows.isEmpty() ? rowEnumerator(table) : rows;
}

QList<int> multipleSelectedOrAllRowsEnumerator(const QAbstractItemView *table)
{
    const QList<int> rows = sortedSelectedRows(table);
    // A single selected row counts as no choice: with only row 3 selected all rows are returned,
    // with rows 3 and 5 just those two.
    return rows.size() >= 2 ? rows : rowEnumerator(table);
}

QList<HXTableColumn *> tableColumnEnumerator(const HXTableView *table)
{
    return table->tableColumns();
}

// Numbers not listed, 0 and negative ones included, mean left. Qt gives AlignLeading the same
// value as AlignLeft, so 4 and the default yield the same flag.
Qt::Alignment alignmentForTextAlignment(int alignment)
{
    switch (alignment) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignJustify;
    case 4:
        return Qt::AlignLeading;
    default:
        return Qt::AlignLeft;
    }
}

HXTableColumn *addTableColumnWithIdentifier(HXTableView *table, const QString &identifier, const QString &title,
    bool editable, bool resizable, bool sortable, bool ascending, float width, int alignment)
{
    auto *column = new HXTableColumn(identifier);
    const Qt::Alignment qtAlignment = alignmentForTextAlignment(alignment);
    column->headerCell()->setTitle(title);
    column->headerCell()->setAlignment(qtAlignment);
    const QFont headerFont = table->horizontalHeader()->font();
    column->setDataFont(headerFont);
    column->setDataAlignment(qtAlignment);
    column->setEditable(editable);
    column->setResizable(resizable);
    column->setMaxWidth(3000.0);
    // The minimum does not exceed the requested width: with a 13 pixel header font, a column of
    // 100 gets 26, but one of 16 gets 16.
    column->setMinWidth(std::min<qreal>(width, 2 * fontPointSize(headerFont)));
    column->setWidth(width);
    if (sortable)
        column->setSortDescriptorPrototype(HXTableSortDescriptor { identifier, ascending });
    table->addTableColumn(column);
    column->setWidth(width);
    return column;
}

HXTableColumn *addTableColumnWithIdentifier(
    HXTableView *table, const QString &identifier, const QString &title, bool editable, bool resizable, float width)
{
    // With sortable false the ascending argument has no effect.
    return addTableColumnWithIdentifier(table, identifier, title, editable, resizable, false, false, width, 4);
}

HXTableColumn *addTableColumnWithColumnInfo(HXTableView *table, const QVariantMap &columnInfo)
{
    // The presence of this entry makes the column sortable and its value gives the direction, so a
    // stored false means sortable and descending, not unsortable.
    const QVariant ascending = columnInfo.value(QStringLiteral("Ascending"));
    float width = columnInfo.value(QStringLiteral("Width"), 0.0).toFloat();
    // The fixed-width test sees the stored width; only then does a tiny width become the default.
    const bool resizable = width != 16.0f;
    // A missing or unreadable width was read as 0 and becomes 100 here, while 12 itself is kept.
    if (width < 12.0f)
        width = 100.0f;
    return addTableColumnWithIdentifier(table, columnInfo.value(QStringLiteral("Identifier")).toString(),
        columnInfo.value(QStringLiteral("Name")).toString(),
        columnInfo.value(QStringLiteral("Editable"), false).toBool(), resizable, ascending.isValid(),
        ascending.toBool(), width, columnInfo.value(QStringLiteral("Alignment"), 0).toInt());
}

void addTableColumnsWithArrayOfColumnInfo(
    HXTableView *table, const QVariantList &columnInfos, bool removeAll, bool sizeLast)
{
    if (removeAll)
        removeTableColumns(table, table->tableColumns());
    // An entry that is not a map reads as an empty one and still adds a column, without name or
    // identifier and 100 wide.
    for (const QVariant &info : columnInfos)
        addTableColumnWithColumnInfo(table, info.toMap());
    if (sizeLast)
        table->sizeLastColumnToFit();
}

// The list is taken by value, so the loop walks its own copy while the table's columns are being
// removed.
void removeTableColumns(HXTableView *table, QList<HXTableColumn *> columns)
{
    for (HXTableColumn *column : std::as_const(columns))
        table->removeTableColumn(column);
}

void registerDefaultSortDescriptorForTableColumnWithIdentifier(
    QAbstractItemView *table, const QString &identifier, bool ascending)
{
    auto *hxTable = qobject_cast<HXTableView *>(table);
    // When the lookup yields null, the function called here falls back to the first column.
    registerDefaultSortDescriptorForTableColumn(
        table, hxTable ? hxTable->tableColumnWithIdentifier(identifier) : nullptr, ascending);
}

void registerDefaultSortDescriptorForTableColumn(QAbstractItemView *table, HXTableColumn *column, bool ascending)
{
    auto *hxTable = qobject_cast<HXTableView *>(table);
    // Only a default: a sort order that is already set stays as it is.
    if (!hxTable || !hxTable->sortDescriptors().isEmpty())
        return;
    if (!column)
        column = hxTable->tableColumnAt(0);
    if (!column)
        return;
    hxTable->setSortDescriptors({ HXTableSortDescriptor { column->identifier(), ascending } });
}

// The first extension that exists decides, tiff before tif before png. A file that is there but
// cannot be read ends the search too and gives a null image, as does an unknown name.
QImage imageNamed(const QString &name)
{
    for (const QLatin1String extension : { QLatin1String("tiff"), QLatin1String("tif"), QLatin1String("png") }) {
        const QString path = QStringLiteral(":/icons/") + name + u'.' + extension;
        if (QFile::exists(path))
            return QImage(path);
    }
    return QImage();
}

void setHeaderImageNamed(HXTableView *table, const QString &imageName, const QString &identifier)
{
    if (HXTableColumn *column = table->tableColumnWithIdentifier(identifier)) {
        column->headerCell()->setImage(imageNamed(imageName));
        // Told after the header cell has its new image, so that the table finds the changed state.
        table->tableColumnDidChange(column);
    }
}

void setDataImageNamed(HXTableView *table, const QString &imageName, const QString &identifier)
{
    // The cell is created as a child of the column and is deleted with it at the latest.
    if (HXTableColumn *column = table->tableColumnWithIdentifier(identifier))
        column->setDataCell(new ImageCell(imageNamed(imageName), column));
}

void setHeaderAndDataImageNamed(HXTableView *table, const QString &imageName, const QString &identifier)
{
    setHeaderImageNamed(table, imageName, identifier);
    setDataImageNamed(table, imageName, identifier);
}

QString truncatedString(
    const HXTableView *, const QString &string, const QString &indicator, const HXTableColumn *column)
{
    // Keeps 50 of the column's width free: 120 leaves 70 for the text, and at 50 or less there is
    // no room, so a text comes back as the indicator alone. The column must not be null.
    const int width = int(column->width() - 50);
    return HXStringCategories::truncatedStringWithIndicator(string, indicator, column->dataFont(), width);
}

} // namespace HXTableViewCategories
