#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QPair>
#include <QString>

class EditorWindowController;
class QTableView;

// Interim tables of the editor window, to be replaced by EditorTableController and ZPTableView:
// the Basic table (field names and the shown record's values) and the List table (one row per
// selected record, one column per shown field, then the first line of the free-form text). The
// operations keep the names the window controller calls on the real table controller.

/// The Basic table's rows: one per field definition; column 0 the name, column 1 the editable value.
class EditorBasicTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit EditorBasicTableModel(EditorWindowController *window);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reload();

private:
    EditorWindowController *m_window;
    int m_rows = 0;
};

/// The List table's rows: one per selected record; a column per shown field, then "Text".
class EditorListTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit EditorListTableModel(EditorWindowController *window);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    /// Rebuilds the columns from the field definitions.
    void setupColumns();
    void reload();
    /// Field identifier of a column; "Text" for the last one.
    QString columnIdentifier(int column) const;

private:
    EditorWindowController *m_window;
    QStringList m_identifiers;
    QStringList m_titles;
    int m_rows = 0;
};

class EditorInterimTableController : public QObject
{
    Q_OBJECT
public:
    explicit EditorInterimTableController(EditorWindowController *window);

    void setupTables();
    void changeMode(const QString &mode);
    void reload();
    QString currentTableViewName() const;
    QTableView *currentTableView() const;
    QTableView *basicTableView() const;
    QTableView *listTableView() const;
    int currentField() const { return m_currentField; }
    void setCurrentField(int field) { m_currentField = field; }
    void selectRow(int recordIndex);
    /// Starts editing the value cell of the current field (Basic) or the current cell (List).
    void tableViewHit();
    /// Selects the row only and edits the cell, its whole text selected.
    void editCell(int row, int column);
    /// Starts editing a cell and selects `length` characters from `location` in it. Basic table: the
    /// column is the field index and the row is not used; List table: column and row of the cell.
    void selectRangeInField(QTableView *table, int column, int row, qsizetype location, qsizetype length);
    /// The range last selected by selectRangeInField (location, length).
    QPair<qsizetype, qsizetype> tableTextSelectedRange() const { return m_currentSelection; }
    EditorBasicTableModel *basicModel() const { return m_basicModel; }
    EditorListTableModel *listModel() const { return m_listModel; }

private:
    void listSelectionChanged();

    EditorWindowController *m_window;
    EditorBasicTableModel *m_basicModel;
    EditorListTableModel *m_listModel;
    int m_currentField = 0;
    QPair<qsizetype, qsizetype> m_currentSelection{0, 0};
    bool m_reloading = false;
};
