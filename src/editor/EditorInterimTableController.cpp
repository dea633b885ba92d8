/*
 * Feeds two tables from the window controller's state: Basic shows the current record's fields,
 * List one row per record the catalog has selected. The models hold no field values: reads and
 * edits go through the window to the record. What they do keep is a row count, plus the List's
 * columns, so a change in the window's data shows up after reload(). The controller ties the
 * models to the window's views and turns a move to another List row into a save followed by a
 * load. While m_reloading is set, row changes made by the controller itself do not start that
 * path.
 */
#include "EditorInterimTableController.h"

#include "EditorWindowController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>

namespace {
// Sits in m_identifiers beside the real field identifiers and marks the column that is read from
// textString() and cannot be edited, so it has to differ from any field's Identifier.
const QString TextColumn = QStringLiteral("Text");

bool isShown(const QVariantMap &definition)
{
    // A definition without a "Show" entry counts as shown; only an entry that converts to false
    // hides the field.
    const QVariant show = definition.value(QStringLiteral("Show"));
    return !show.isValid() || show.toBool();
}

QString firstLine(const QString &text)
{
    // "ab\ncd" gives "ab", and text without a newline is taken whole. The cap of 300 UTF-16 units
    // keeps a long paragraph from filling a cell.
    const int end = text.indexOf(QLatin1Char('\n'));
    QString line = end < 0 ? text : text.left(end);
    if (line.size() > 300)
        line.truncate(300);
    return line;
}
} // namespace

// Basic table

EditorBasicTableModel::EditorBasicTableModel(EditorWindowController *window)
    : QAbstractTableModel(window)
    , m_window(window)
{
}

int EditorBasicTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_rows;
}

int EditorBasicTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant EditorBasicTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const QVariantMap definition = m_window->fieldInformationAtIndex(index.row());
    if (index.column() == 0)
        return definition.value(QStringLiteral("Name")).toString();
    const auto &record = m_window->currentRecord();
    // Without a current record the names still appear, next to empty values.
    return record ? record->fieldValue(definition.value(QStringLiteral("Identifier")).toString()) : QString();
}

bool EditorBasicTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Repeats the conditions of flags(), because setData() can also be called without going
    // through a view's editor.
    if (role != Qt::EditRole || index.column() != 1 || m_window->isClone() || m_window->nowSyncing())
        return false;
    const auto &record = m_window->currentRecord();
    if (!record)
        return false;
    const QString identifier
        = m_window->fieldInformationAtIndex(index.row()).value(QStringLiteral("Identifier")).toString();
    // A definition without an identifier would otherwise store the value under an empty key.
    if (identifier.isEmpty())
        return false;
    // Cleaning comes before the comparison, so an edit that differs only in what cleaning removes
    // does not count as a change.
    const QString cleaned = EditorWindowController::cleanedFieldValue(value.toString());
    // Equal text alone is not enough to skip the write: a field whose key is not yet in fields()
    // is stored even then. An unchanged value is accepted without marking anything as changed.
    if (record->fieldValue(identifier) == cleaned && record->fields().contains(identifier))
        return true;
    record->fields().insert(identifier, cleaned);
    record->modified();
    m_window->setCurrentRecordDirty(true);
    m_window->setDatafileChanged();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags EditorBasicTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the value column can be edited, and only while a record is shown.
    if (index.column() == 1 && m_window->currentRecord() && !m_window->isClone() && !m_window->nowSyncing())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant EditorBasicTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    return section == 0 ? QCoreApplication::translate("Localizable", "Field")
                        : QCoreApplication::translate("Localizable", "Value");
}

void EditorBasicTableModel::reload()
{
    // A reset makes the view drop its selection and any open editor, so it is kept for a changed
    // number of fields. With the same number, dataChanged refreshes both columns in place.
    const int rows = m_window->currentRecordNumberOfFields();
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    } else if (m_rows > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, 1));
    }
}

// List table

EditorListTableModel::EditorListTableModel(EditorWindowController *window)
    : QAbstractTableModel(window)
    , m_window(window)
{
}

int EditorListTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int EditorListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_identifiers.size());
}

QString EditorListTableModel::columnIdentifier(int column) const
{
    // value() gives an empty string for a column out of range, where at() would assert.
    return m_identifiers.value(column);
}

QVariant EditorListTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const auto record = m_window->recordAtIndex(index.row());
    if (!record)
        return QVariant();
    const QString identifier = m_identifiers.value(index.column());
    if (identifier == TextColumn)
        return firstLine(record->textString());
    return record->fieldValue(identifier);
}

bool EditorListTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || m_window->isClone() || m_window->nowSyncing())
        return false;
    const QString identifier = m_identifiers.value(index.column());
    const auto record = m_window->recordAtIndex(index.row());
    // The text column shows just a shortened first line; writing that back would lose the rest of
    // the text.
    if (!record || identifier.isEmpty() || identifier == TextColumn)
        return false;
    const QString cleaned = EditorWindowController::cleanedFieldValue(value.toString());
    if (record->fieldValue(identifier) == cleaned && record->fields().contains(identifier))
        return true;
    record->fields().insert(identifier, cleaned);
    record->modified();
    // Any listed record can be edited here, not just the current one. The dirty flag belongs to
    // the current record, while the datafile counts as changed in both cases.
    if (record == m_window->currentRecord())
        m_window->setCurrentRecordDirty(true);
    m_window->setDatafileChanged();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags EditorListTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_identifiers.value(index.column()) != TextColumn && !m_window->isClone() && !m_window->nowSyncing())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant EditorListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row numbers start at 1 for the user: section 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_titles.value(section);
}

void EditorListTableModel::setupColumns()
{
    // The two lists must stay parallel, since a column number indexes both. The reset covers the
    // moment when they are empty or of different lengths.
    beginResetModel();
    m_identifiers.clear();
    m_titles.clear();
    const QVariantList fields = m_window->settings() ? m_window->settings()->fields() : QVariantList();
    for (const QVariant &field : fields) {
        const QVariantMap definition = field.toMap();
        if (!isShown(definition))
            continue;
        m_identifiers.append(definition.value(QStringLiteral("Identifier")).toString());
        m_titles.append(definition.value(QStringLiteral("Name")).toString());
    }
    // The text column is always last. With three fields, one of them hidden, the fields take
    // columns 0 and 1 and the text takes column 2.
    m_identifiers.append(TextColumn);
    m_titles.append(m_window->settings() ? m_window->settings()->textName() : QString());
    m_rows = m_window->catalog() ? m_window->catalog()->countSelected() : 0;
    endResetModel();
}

void EditorListTableModel::reload()
{
    const int rows = m_window->catalog() ? m_window->catalog()->countSelected() : 0;
    if (rows != m_rows) {
        // Row counts change with adds and deletes; a layout change keeps an open editor.
        emit layoutAboutToBeChanged();
        m_rows = rows;
        emit layoutChanged();
    }
    // Without rows or columns there is no valid corner index to report.
    if (m_rows > 0 && !m_identifiers.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_identifiers.size()) - 1));
}

// Controller

EditorInterimTableController::EditorInterimTableController(EditorWindowController *window)
    : QObject(window)
    , m_window(window)
    , m_basicModel(new EditorBasicTableModel(window))
    , m_listModel(new EditorListTableModel(window))
{
    basicTableView()->setModel(m_basicModel);
    listTableView()->setModel(m_listModel);
    // setModel() gives a view a new selection model, so these connections must follow it. Setting
    // another model later would leave them tied to the old one.
    connect(listTableView()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &EditorInterimTableController::listSelectionChanged);
    connect(basicTableView()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            // An invalid index means that no row is current; the last field is then remembered.
            if (current.isValid())
                m_currentField = current.row();
        });
}

QTableView *EditorInterimTableController::basicTableView() const
{
    return m_window->basicTableView();
}

QTableView *EditorInterimTableController::listTableView() const
{
    return m_window->listTableView();
}

void EditorInterimTableController::setupTables()
{
    // Rebuilding the columns can disturb the current row, which must not load a record.
    m_reloading = true;
    m_listModel->setupColumns();
    // Needs settings to be present, unlike setupColumns(), which also copes without them.
    const QVariantList fields = m_window->settings()->fields();
    int column = 0;
    for (const QVariant &field : fields) {
        const QVariantMap definition = field.toMap();
        if (!isShown(definition))
            continue;
        // The counter advances for shown fields only, in step with setupColumns(). If the second
        // of three fields is hidden, the first and third set the widths of columns 0 and 1, and
        // the text column below is 2.
        listTableView()->setColumnWidth(column++, int(definition.value(QStringLiteral("Width"), 150.0).toDouble()));
    }
    // With no fields at all, the text is the only column and gets a fixed wide setting.
    listTableView()->setColumnWidth(column, fields.isEmpty() ? 3000 : int(m_window->settings()->textColumnWidth()));
    m_basicModel->reload();
    m_reloading = false;
}

void EditorInterimTableController::changeMode(const QString &mode)
{
    // Any mode other than "Basic" shows the List table.
    m_window->modeTabView()->setCurrentWidget(mode == QLatin1String("Basic") ? basicTableView() : listTableView());
}

QString EditorInterimTableController::currentTableViewName() const
{
    return m_window->modeTabView()->currentWidget() == basicTableView() ? QStringLiteral("Basic")
                                                                        : QStringLiteral("List");
}

QTableView *EditorInterimTableController::currentTableView() const
{
    return currentTableViewName() == QLatin1String("Basic") ? basicTableView() : listTableView();
}

void EditorInterimTableController::reload()
{
    // Setting the current index below emits currentRowChanged; the flag keeps
    // listSelectionChanged() from saving and loading in answer to it.
    m_reloading = true;
    m_basicModel->reload();
    m_listModel->reload();
    const int row = m_window->indexOfCurrentRecord();
    if (m_listModel->rowCount() > 0 && m_listModel->columnCount() > 0) {
        // m_currentField may come from a Basic row, so it can exceed the List's columns: 7 with
        // four columns becomes 3.
        const QModelIndex target
            = m_listModel->index(row, std::clamp(m_currentField, 0, m_listModel->columnCount() - 1));
        listTableView()->selectionModel()->setCurrentIndex(
            target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (currentTableViewName() == QLatin1String("List"))
            listTableView()->scrollTo(target);
    }
    m_reloading = false;
}

void EditorInterimTableController::selectRow(int recordIndex)
{
    // In the List, selecting a row other than the current record's also loads that record through
    // listSelectionChanged(). In Basic the record index plays no part, and the selection returns
    // to the first field.
    if (currentTableViewName() == QLatin1String("List")) {
        if (m_listModel->rowCount() > recordIndex && recordIndex >= 0)
            listTableView()->selectRow(recordIndex);
    } else if (m_basicModel->rowCount() > 0) {
        basicTableView()->selectRow(0);
        // Set explicitly, because no signal comes when row 0 was already current.
        m_currentField = 0;
    }
}

void EditorInterimTableController::tableViewHit()
{
    QTableView *table = currentTableView();
    QModelIndex index;
    if (table == basicTableView()) {
        // The inner max keeps the upper bound from falling to -1 in an empty table, which
        // std::clamp does not allow. The index is then invalid and the check below returns.
        const int row = std::clamp(m_currentField, 0, std::max(0, m_basicModel->rowCount() - 1));
        index = m_basicModel->index(row, 1);
    } else {
        const int row = m_window->indexOfCurrentRecord();
        const int column = std::clamp(m_currentField, 0, std::max(0, m_listModel->columnCount() - 1));
        index = m_listModel->index(row, column);
    }
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEditable))
        return;
    table->setCurrentIndex(index);
    table->edit(index);
}

void EditorInterimTableController::selectRangeInField(
    QTableView *table, int column, int row, qsizetype location, qsizetype length)
{
    QModelIndex index;
    if (table == basicTableView()) {
        index = m_basicModel->index(column, 1);
        if (!index.isValid() || !m_window->currentRecord())
            return;
        m_currentField = column;
    } else {
        index = m_listModel->index(row, column);
        if (!index.isValid() || !m_window->recordAtIndex(row))
            return;
        m_currentField = column;
    }
    if (!(index.flags() & Qt::ItemIsEditable))
        return;
    // In the List, moving to another row first saves and loads through listSelectionChanged(); the
    // editor opens after that.
    table->setCurrentIndex(index);
    table->edit(index);
    // edit() puts its line edit in the viewport. A closed editor may linger there until it is
    // deleted, so the visible one is taken.
    for (QLineEdit *editor : table->viewport()->findChildren<QLineEdit *>()) {
        if (editor->isVisible()) {
            editor->setSelection(int(location), int(length));
            break;
        }
    }
    // Reached only for an editable cell; the earlier returns leave the previous range in place.
    m_currentSelection = {location, length};
}

void EditorInterimTableController::listSelectionChanged()
{
    if (m_reloading || currentTableViewName() != QLatin1String("List"))
        return;
    const QModelIndex current = listTableView()->currentIndex();
    // Being on the current record's row already means there is nothing to load, and loading again
    // would be wasted.
    if (!current.isValid() || current.row() == m_window->indexOfCurrentRecord())
        return;
    // Remembered so that reload() can return to the same column.
    m_currentField = current.column();
    // The save has to come first, while the record being left is still the current one.
    m_window->autoSaveChanges(false);
    m_window->loadRecordAtIndex(current.row());
}

void EditorInterimTableController::editCell(int row, int column)
{
    QTableView *table = currentTableView();
    const QModelIndex index = table->model()->index(row, column);
    if (!index.isValid())
        return;
    table->setFocus(Qt::OtherFocusReason);
    // The whole row is highlighted while the given cell becomes current. A read-only cell is still
    // selected, just not opened.
    table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (index.flags() & Qt::ItemIsEditable)
        table->edit(index);
}
