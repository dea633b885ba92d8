/*
 * Lays out the selected records as a table over numbered pages and draws them. setTableView()
 * takes the columns, records and fields, works out the rows per page and builds the page list; the
 * range check and the drawing then rely on that list. A page stores only row numbers and indexes,
 * and the records themselves are fetched when it is drawn. The selection is counted again at that
 * moment, so rows that have since gone are drawn as empty cells.
 */
#include "TablePrintView.h"

#include "PrintHeaderLine.h"

#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortedData.h"
#include "views/HXTableColumn.h"
#include "views/HXTableHeaderCell.h"
#include "views/HXTableView.h"

#include <QHeaderView>
#include <QPainter>

#include <algorithm>
#include <cmath>

TablePrintColumns TablePrintColumns::fromTableView(const HXTableView *table, double rowHeight)
{
    TablePrintColumns columns;
    columns.rowHeight = rowHeight;
    // Without a table the result has the row height but no columns; later lookups then give width
    // 0 and an empty title.
    if (!table)
        return columns;
    columns.font = table->horizontalHeader()->font();
    for (const HXTableColumn *column : table->tableColumns()) {
        columns.widths.append(column->width());
        // A column without a header cell still adds a title, which keeps titles and widths at the
        // same indexes.
        columns.titles.append(column->headerCell() ? column->headerCell()->title() : QString());
    }
    return columns;
}

TablePrintView::TablePrintView(const QSizeF &frame)
    : m_frame(frame)
{
}

void TablePrintView::setTableView(const TablePrintColumns &columns, std::shared_ptr<SubsetSortedData> catalog,
    std::shared_ptr<DatafileRecordsData> records, const QVariantList &fields, bool printHeader, const QString &)
{
    m_columns = columns;
    m_catalog = std::move(catalog);
    m_records = std::move(records);
    m_fieldInfoArray = fields;
    m_fieldIdentifiers.clear();
    // Hidden fields are included, so that an index into the field definitions also finds its
    // identifier here.
    for (const QVariant &field : fields)
        m_fieldIdentifiers.append(field.toMap().value(QStringLiteral("Identifier")).toString());
    m_printHeader = printHeader;
    // Must come before buildPagesArray(), which divides by this number.
    m_rowsPerPage = rowsPerPage(m_frame.height(), m_columns.rowHeight, printHeader);
    buildPagesArray();
}

int TablePrintView::rowsPerPage(double frameHeight, double rowHeight, bool printHeader)
{
    if (rowHeight <= 0)
        return 1;
    // With a height of 706 and rows of 17, the header line gives 688 / 17 = 40.5, so 40 rows;
    // without it, 697.05 / 17 is just over 41, so 41 rows.
    const double rows = printHeader ? (frameHeight - 18) / rowHeight : (frameHeight - rowHeight / 1.9) / rowHeight;
    // Zero rows would leave the bands undefined: a page too short for a row still prints one.
    return std::max(1, int(std::trunc(std::max(0.0, rows))));
}

// Depends on m_columns, m_fieldInfoArray, m_catalog and m_rowsPerPage, and must run again when one
// of them changes. The two lists of a group run in parallel: entry i of both describes the same
// printed column.
void TablePrintView::buildPagesArray()
{
    // Column groups: shown fields, each taking the width of the table column of its shown position.
    struct Group
    {
        QList<int> fields;
        QList<int> columns;
    };
    std::vector<Group> groups;
    Group current;
    double sum = 0;
    int shown = 0;
    for (int index = 0; index < m_fieldInfoArray.size(); ++index) {
        if (!DatafileSettingsData::fieldIsShown(m_fieldInfoArray.at(index).toMap()))
            continue;
        // Counts shown fields only, because the table has no column for a hidden one: if field 1
        // of 0 to 2 is hidden, field 2 takes column 1.
        const int column = shown++;
        const double width = m_columns.widths.value(column, 0.0);
        sum += width;
        // Columns fill a group until the next one would overflow. With a width of 500 and three
        // columns of 200, the third brings the sum to 600 and opens a second group with the sum
        // back at 200. A column wider than the page gets a group to itself, as the test for an
        // empty group prevents a blank page before it.
        if (sum > m_frame.width() && !current.fields.isEmpty()) {
            groups.push_back(current);
            current = Group();
            sum = width;
        }
        current.fields.append(index);
        current.columns.append(column);
    }
    // Added even when empty, so there is at least one group, and one page, when no field is shown.
    groups.push_back(current);

    // The band count rounds up: 45 records at 40 per page give (45 + 39) / 40 = 2 bands, with rows
    // 0 to 39 and 40 to 44.
    const int n = m_catalog ? m_catalog->countSelected() : 0;
    const int p = m_rowsPerPage;
    // No selected record still gives one page: the header row.
    const int bands = std::max(1, (n + p - 1) / p);
    m_pages.clear();
    m_pages.reserve(size_t(bands) * groups.size());
    for (int band = 0; band < bands; ++band) {
        for (const Group &group : groups) {
            Page page;
            page.firstRow = band * p;
            page.lastRow = std::min(band * p + p - 1, n - 1);
            page.visibleFields = group.fields;
            page.visibleColumns = group.columns;
            m_pages.push_back(std::move(page));
        }
    }
}

bool TablePrintView::knowsPageRange(int from, int to, int *first, int *last) const
{
    const int count = pageCount();
    // Zero or less means an open end: of 4 pages, 2 to 0 gives 2 to 4, and 3 to 9 gives 3 to 4. A
    // request for 6 to 9 returns false, although both results have been written by then.
    if (from <= 0 && to <= 0) {
        *first = 1;
        *last = count;
        return true;
    }
    const int start = std::max(1, from);
    const int end = to <= 0 ? count : to;
    if (start > end)
        return false;
    // A range past the last page is cut to the pages that exist.
    *first = start;
    *last = std::min(end, count);
    return *first <= *last;
}

void TablePrintView::drawPage(QPainter *painter, int pageNumber) const
{
    if (pageNumber < 1 || pageNumber > pageCount())
        return;
    const Page &page = m_pages[size_t(pageNumber - 1)];
    const double W = m_frame.width();
    const double H = m_frame.height();
    const double r = m_columns.rowHeight;
    const int p = m_rowsPerPage;
    const QRectF frame(0, 0, W, H);
    const QColor headerGrey = QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1.0f);
    const QColor lightGrey = QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 1.0f);
    const int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    painter->save();
    painter->setFont(m_columns.font);
    painter->fillRect(frame, Qt::white);
    const int selected = m_catalog ? m_catalog->countSelected() : 0;
    // The band's records, looked up once.
    std::vector<std::shared_ptr<RecordData>> records;
    // One entry for each row of the band, null past the selection or without a record store. The
    // loop below goes column by column, so fetching there would repeat the lookup for every
    // column.
    records.reserve(size_t(p));
    for (int row = page.firstRow; row < page.firstRow + p; ++row)
        records.push_back(row < selected && m_records
                ? m_records->recordForIdentifier(m_catalog->selectedIdentifierAtIndex(row))
                : nullptr);

    double x = 0;
    for (int i = 0; i < page.visibleColumns.size(); ++i) {
        const int column = page.visibleColumns.at(i);
        const double w = m_columns.widths.value(column, 0.0);
        // Header cell.
        const QRectF header(x, 0, w, r);
        // setClipRect() replaces the clip in force, including the caller's, until the final
        // restore(). The extra point leaves room for the right border line.
        painter->setClipRect(frame.adjusted(0, 0, 1, 0));
        painter->fillRect(header, headerGrey);
        painter->setPen(QPen(Qt::black, 1));
        painter->drawRect(header);
        // Titles and values stay inside their cell and inside the page's view: a column wider than the
        // page is cut at the view's edge, never printed into the margin.
        const QRectF title(x + 1, 0, std::max(0.0, w - 2), r);
        painter->setClipRect(title.intersected(frame));
        painter->drawText(title, textFlags, m_columns.titles.value(column));
        // Cells of every row of the band, also past the last record.
        const QString identifier = m_fieldIdentifiers.value(page.visibleFields.value(i, -1));
        for (int j = 0; j < p; ++j) {
            // Row 0 of the grid is the column header, so record j starts one row lower: with rows
            // of 17, the first record is at 17.
            const QRectF cell(x, r * (j + 1), w, r);
            painter->setClipRect(frame.adjusted(0, 0, 1, 0));
            painter->setPen(QPen(lightGrey, 1));
            painter->drawRect(cell);
            const auto &record = records[size_t(j)];
            if (!record)
                continue;
            const QString value = record->fields().value(identifier).toString();
            if (value.isEmpty())
                continue;
            const QRectF inside = cell.adjusted(1, 0, -1, 0);
            painter->setClipRect(inside.intersected(frame));
            painter->setPen(Qt::black);
            painter->drawText(inside, textFlags, value);
        }
        x += w;
    }
    painter->setClipRect(frame.adjusted(0, 0, 1, 1));
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(Qt::NoBrush);
    // Drawn last, so that the black outlines of the body and the whole table lie over the grey
    // cell lines.
    painter->drawRect(QRectF(0, r, W + 1, p * r));
    painter->drawRect(QRectF(0, 0, W + 1, (p + 1) * r));
    painter->restore();
}

// The header rectangle, title and moment must have been set beforehand; they are used as they
// stand. The false argument selects the List form, with the date beside the page number.
void TablePrintView::drawPageBorder(QPainter *painter, int page) const
{
    if (m_printHeader)
        PrintHeaderLine::draw(painter, m_headerRect, m_printJobTitle, m_headerMoment, page, false);
}
