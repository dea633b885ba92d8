#pragma once

#include "EditorBasicTableModel.h"
#include "EditorListTableModel.h"
#include "ZPTableView.h"

#include <QFont>
#include <QMenu>
#include <QModelIndex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <memory>

class EditorWindowController;
class HXTableColumn;
class QStackedWidget;
class QTextDocument;
class RecordData;
class ZPFieldEditor;

/// The data source and delegate of the editor window's two tables: the Basic table (one row per field
/// of the shown record) and the List table (one row per selected record, one column per shown field,
/// then the first line of the free-form text).
///
/// It builds the columns from the field definitions, computes row heights (wrapped values in the Basic
/// table), cleans typed values, starts every cell edit and the moves between cells, accepts dropped
/// text, marks web addresses in an edited cell, fits and stores column widths and offers the List
/// cells' sort menu.
class EditorTableController : public QObject
{
    Q_OBJECT

public:
    struct Range
    {
        int location = 0;
        int length = 0;
        bool operator==(const Range &) const = default;
    };

    explicit EditorTableController(EditorWindowController *window);
    ~EditorTableController() override;

    // Set-up and mode.
    void setupTables();
    void setupListTable();
    void setListViewRowHeight();
    float listViewRowHeight() const { return m_listViewRowHeight; }
    /// The base row height of a fields font of integer size @p size.
    static float rowHeightForFont(const QFont &font, int size);
    void changeMode(const QString &mode);
    void reload();
    void useAlternatingColorChanged();

    // Queries.
    ZPTableView *basicTableView() const { return m_basicTableView; }
    ZPTableView *listTableView() const { return m_listTableView; }
    EditorWindowController *theEditorWindowController() const { return m_window; }
    EditorBasicTableModel *basicModel() const { return m_basicModel; }
    EditorListTableModel *listModel() const { return m_listModel; }
    QMenu *sortMenu() const { return m_sortMenu; }
    QFont fieldFont() const { return m_fieldFont; }
    QString currentTableViewName() const;
    ZPTableView *currentTableView() const;
    int currentField() const { return m_currentField; }
    void setCurrentField(int field) { m_currentField = field; }
    /// The range last selected by selectRangeInField (location, length).
    QPair<qsizetype, qsizetype> tableTextSelectedRange() const
    {
        return { m_currentSelection.location, m_currentSelection.length };
    }
    std::shared_ptr<RecordData> recordForRow(int row) const;
    void selectRow(int recordIndex);
    /// Starts editing a cell and selects @p range in it. In the Basic table @p column is the field index
    /// and @p row is not used.
    void selectRangeInField(ZPTableView *table, int column, int row, Range range);
    void selectRangeInField(QTableView *table, int column, int row, qsizetype location, qsizetype length);
    /// Selects only @p row of the current table and edits the cell with its whole text selected, links
    /// marked (the keyboard moves between fields).
    void editCell(int row, int column);
    void updateLineWrapping();
    void activateURLInField();
    /// Starts editing the cell that was hit; with no @p clicked index, the cell the window asks for.
    void tableViewHit(ZPTableView *table = nullptr, const QModelIndex &clicked = QModelIndex());
    void singleClicked(ZPTableView *table, const QModelIndex &clicked);
    void doubleClicked(ZPTableView *table, const QModelIndex &clicked);

    // Column fitting.
    void adjustColumnWidthToHeaderContent(ZPTableView *table, HXTableColumn *column);
    void adjustColumnWidthToFieldContent(ZPTableView *table, HXTableColumn *column);
    void adjustColumnWidthToLargerOfFieldOrHeaderContent(ZPTableView *table, HXTableColumn *column);
    void adjustAllColumnsToMaximumContent();
    void adjustAllColumnsToLargerOfFieldOrHeaderContent();

    // Data source and delegate questions of the tables.
    int numberOfRowsInTableView(const ZPTableView *table) const;
    bool zpTableViewShouldEditTableColumn(const ZPTableView *table, int column, int row) const;
    bool textShouldBeginEditing() const;
    void controlTextDidChange(ZPTableView *table, ZPFieldEditor *editor);
    /// The height of a row; Basic rows with wrapped values grow by whole lines.
    float heightOfRow(const ZPTableView *table, int row);
    void tableViewSelectionDidChange(ZPTableView *table);
    void tableViewColumnDidResize(ZPTableView *table, HXTableColumn *column);
    void mouseDownInHeaderOfTableColumn(ZPTableView *table, HXTableColumn *column, Qt::KeyboardModifiers modifiers);
    QMenu *menuForTableColumn(ZPTableView *table, HXTableColumn *column, int row);
    /// A text dropped at @p pos of @p table's viewport; @p source is the drag's source object.
    bool acceptDrop(
        ZPTableView *table, const QString &text, const QPoint &pos, Qt::KeyboardModifiers modifiers, QObject *source);
    /// The controller's own end-of-edit moves in the Basic table (the rules of systems whose table does
    /// not move by itself).
    void textDidEndEditing(int movement);
    /// Gives every Basic row its height again.
    void layoutBasicRows();

    /// The range of the first address in @p range of @p string (field text: "[" and "]" end an
    /// address); length 0 at the range's end when there is none.
    static Range urlRangeInString(const QString &string, Range range, bool *needHttp, bool *needMailto);

private:
    QStackedWidget *modeTabView() const;
    /// The field editor of the cell being edited in either table; none otherwise.
    ZPFieldEditor *activeCellEditor() const;
    /// Edits the cell, reusing an editor already open on it; @p selectAll selects the text, else the
    /// insertion point goes to the end.
    ZPFieldEditor *openCellEditor(ZPTableView *table, const QModelIndex &index, bool selectAll);
    void selectOnlyRow(ZPTableView *table, int row);
    void storeFieldWidth(const QString &identifier, float width);
    float widthOf(const QString &string) const;
    /// The width a List column needs to show `value` whole: its width plus the allowance q, and no
    /// less than the cell's own padding asks.
    float contentWidth(const ZPTableView *table, const QString &value, float q) const;
    /// Field identifier of a List column or a Basic row.
    QString fieldIdentifierAt(const ZPTableView *table, int column, int row) const;
    void moveToCell(ZPTableView *table, int row, int column);

    EditorWindowController *m_window;
    int m_currentField = 0;
    Range m_currentSelection;
    float m_listViewRowHeight = 17.0f;
    QFont m_fieldFont;
    std::unique_ptr<QTextDocument> m_fakeColumn;
    ZPTableView *m_basicTableView;
    ZPTableView *m_listTableView;
    EditorBasicTableModel *m_basicModel;
    EditorListTableModel *m_listModel;
    QPointer<QMenu> m_sortMenu;
    bool m_observing = false;
    bool m_reloading = false;
    bool m_settingUp = false;
};
