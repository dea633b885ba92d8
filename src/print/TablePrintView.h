#pragma once

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

class DatafileRecordsData;
class HXTableView;
class QPainter;
class SubsetSortedData;

/// What the list print takes from the List view's table: column widths and titles (the shown fields in
/// order, then the free-form text column, which is not printed), the row height and the header font.
struct TablePrintColumns
{
    QList<double> widths;
    QStringList titles;
    double rowHeight = 17;
    QFont font;

    static TablePrintColumns fromTableView(const HXTableView *table, double rowHeight);
};

/// The List layout's print view: one row per selected record and one column per shown field, cut into
/// bands of rows that fit the page height and groups of columns that fit its width; pages run band by
/// band, and within a band from the left group to the right.
class TablePrintView
{
public:
    /// One page: rows "firstRow" to "lastRow" of the selection (both included; lastRow is firstRow − 1
    /// on the one page of an empty selection), and the fields of one column group.
    struct Page
    {
        int firstRow = 0;
        int lastRow = -1;
        QList<int> visibleFields; // indexes into the field definitions
        QList<int> visibleColumns; // indexes into the table's columns
    };

    explicit TablePrintView(const QSizeF &frame);

    void setTableView(const TablePrintColumns &columns, std::shared_ptr<SubsetSortedData> catalog,
        std::shared_ptr<DatafileRecordsData> records, const QVariantList &fields, bool printHeader,
        const QString &title);

    /// (H − 18) ÷ r with the header line, (H − r ÷ 1.9) ÷ r without it, truncated; a page too short for
    /// one row still holds one, so that every record prints.
    static int rowsPerPage(double frameHeight, double rowHeight, bool printHeader);
    void buildPagesArray();

    int rowsPerPage() const { return m_rowsPerPage; }
    int pageCount() const { return int(m_pages.size()); }
    const std::vector<Page> &pages() const { return m_pages; }

    /// The pages to print for a requested range (`from`, `to` counted from 1, 0 for all): false when the
    /// first lies after the last; a range reaching past the last page is cut to the pages that exist.
    bool knowsPageRange(int from, int to, int *first, int *last) const;

    /// Draws page `page` (from 1) with the painter at the view's top-left corner, in points.
    void drawPage(QPainter *painter, int page) const;
    /// The header line of page `page` (from 1), the painter in paper coordinates.
    void drawPageBorder(QPainter *painter, int page) const;

    void setPrintJobTitle(const QString &title) { m_printJobTitle = title; }
    QString printJobTitle() const { return m_printJobTitle; }
    void setHeaderRect(const QRectF &rect) { m_headerRect = rect; }
    void setHeaderMoment(const QDateTime &moment) { m_headerMoment = moment; }

private:
    QSizeF m_frame;
    int m_rowsPerPage = 1;
    bool m_printHeader = false;
    QRectF m_headerRect;
    QString m_printJobTitle;
    QDateTime m_headerMoment;
    TablePrintColumns m_columns;
    std::shared_ptr<SubsetSortedData> m_catalog;
    std::shared_ptr<DatafileRecordsData> m_records;
    QVariantList m_fieldInfoArray;
    QStringList m_fieldIdentifiers;
    std::vector<Page> m_pages;
};
