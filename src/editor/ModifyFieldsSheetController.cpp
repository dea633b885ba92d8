/*
 * Edits a list of field definitions, each a QVariantMap, through a two-column table in a sheet.
 * beginWithFields() copies the list into m_fields; the table model keeps no rows of its own and
 * reads and writes that list by row number through the sheet. A change to the list's shape
 * therefore has to be announced to the model, by row for insert and delete, by a layout change for
 * a drop. Insert, delete, drop and OK first commit a name still being edited. Pairing, held in
 * m_hasSyncID, blocks insert, delete and drop but not renaming or the check boxes.
 */
#include "ModifyFieldsSheetController.h"

#include "EditorWindowController.h"
#include "categories/HXArrayCategories.h"
#include "categories/HXStringCategories.h"
#include "categories/HXWindowCategories.h"
#include "controllers/HXConfirmationController.h"
#include "datafile/RecordData.h"
#include "platform/HXPropertyList.h"
#include "views/HXCheckBoxCell.h"
#include "views/HXDragDeleteTableView.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

// When no translation is installed, translate() returns the English text itself.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// Keys of one field definition. Show may be absent, which counts as shown; Identifier is what a
// drop uses to find the dragged field in the list.
const QString IdentifierKey = QStringLiteral("Identifier");
const QString NameKey = QStringLiteral("Name");
const QString ShowKey = QStringLiteral("Show");
const QString WidthKey = QStringLiteral("Width");

constexpr int ShowColumn = 0;
constexpr int FieldsColumn = 1;

/// The field table: takes drops only of its own rows, between rows (on the row of an empty list).
class FieldTableView : public HXDragDeleteTableView
{
public:
    using HXDragDeleteTableView::HXDragDeleteTableView;

protected:
    // The source is null for a drag from another application, so that is refused just like a drag
    // from another widget, even if it carries the right data type.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->source() != this)
            return event->ignore();
        HXDragDeleteTableView::dragEnterEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // Enter, move and drop arrive as separate events, so each one makes the same check.
        if (event->source() != this)
            return event->ignore();
        HXDragDeleteTableView::dragMoveEvent(event);
    }
    void dropEvent(QDropEvent *event) override
    {
        if (event->source() != this)
            return event->ignore();
        HXDragDeleteTableView::dropEvent(event);
    }
};

/// A name opened for editing shows its text selected.
class NameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        QStyledItemDelegate::setEditorData(editor, index);
        // The selection comes after the base call because that call sets the text, and setting the
        // text of a line edit drops its selection.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->selectAll();
    }
};

} // namespace

/// The two columns of the field table over the sheet's working copy.
class FieldTableModel : public QAbstractTableModel
{
public:
    explicit FieldTableModel(ModifyFieldsSheetController *sheet)
        : QAbstractTableModel(sheet)
        , m_sheet(sheet)
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A table has no child rows: a valid parent has to give 0, or each cell would seem to
        // contain the whole list again.
        return parent.isValid() ? 0 : m_sheet->fieldCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // An index can point past the end of a list that has become shorter; it gets an empty
        // value.
        if (!index.isValid() || index.row() >= m_sheet->fieldCount())
            return QVariant();
        if (index.column() == ShowColumn) {
            // This column gives no display text, so the box stands alone; the accessible text says
            // the same state in words.
            if (role == Qt::CheckStateRole)
                return m_sheet->fieldShown(index.row()) ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::AccessibleTextRole)
                return m_sheet->fieldShown(index.row()) ? text("Shown") : text("Hidden");
            return QVariant();
        }
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_sheet->fieldName(index.row());
        return QVariant();
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // An edit of a row that no longer exists is only committed.
        if (!index.isValid() || index.row() >= m_sheet->fieldCount())
            return false;
        // The check state arrives as a number: Qt::Checked is 2, and any other value hides the
        // field.
        if (index.column() == ShowColumn && role == Qt::CheckStateRole)
            m_sheet->setFieldShown(index.row(), value.toInt() == Qt::Checked);
        else if (index.column() == FieldsColumn && role == Qt::EditRole)
            m_sheet->setFieldName(index.row(), value.toString());
        else
            return false;
        // The sheet's setters change only the list, so the view hears of the edit from here.
        emit dataChanged(index, index);
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        return section == ShowColumn ? text("Show") : text("Fields");
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The invalid index stands for the table itself. A drop between rows counts as a drop on
        // it, so without this flag no reordering would be accepted.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        flags |= index.column() == ShowColumn ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        // Drops go between rows; only an empty list takes one on itself.
        return flags;
    }

    QStringList mimeTypes() const override { return { ModifyFieldsSheetController::FieldsPasteboardType }; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QList<int> rows;
        // The view passes one index per selected cell, so a selected row comes twice, once for
        // each column. Cells of rows 2 and 0 give the list 0, 2 after sorting.
        for (const QModelIndex &index : indexes)
            if (!rows.contains(index.row()))
                rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return m_sheet->writeRows(rows);
    }

    bool dropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent) override
    {
        // The row is -1 when the drop is not between rows: it then goes to the row it fell on, or
        // to the end when it fell on none. In a list of 4, a drop on the space below gives 4.
        const int target = row >= 0 ? row : (parent.isValid() ? parent.row() : rowCount());
        return m_sheet->acceptDrop(data, target);
    }

    void reload()
    {
        // A layout change makes the view read the rows again. A model reset would also clear the
        // selection and the current index.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    void insertedRow(int row)
    {
        beginInsertRows(QModelIndex(), row, row);
        endInsertRows();
    }
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::endRemoveRows;

private:
    // Not owned: the sheet is this model's parent and holds the list it shows.
    ModifyFieldsSheetController *m_sheet;
};

ModifyFieldsSheetController::ModifyFieldsSheetController() = default;

ModifyFieldsSheetController::~ModifyFieldsSheetController() = default;

// Makes the table a FieldTableView, which refuses foreign drops, while the rest of the sheet
// handles it as an HXDragDeleteTableView. Any other class name gives null.
QWidget *ModifyFieldsSheetController::createCustomWidget(const QString &className, QWidget *parent, const QString &name)
{
    if (className != QLatin1String("HXDragDeleteTableView"))
        return nullptr;
    auto *table = new FieldTableView(parent);
    table->setObjectName(name);
    return table;
}

void ModifyFieldsSheetController::setup()
{
    m_fieldTableView = outlet<HXDragDeleteTableView>("fieldTableView");
    m_insertFieldButton = outlet<QPushButton>("insertFieldButton");
    m_deleteFieldButton = outlet<QPushButton>("deleteFieldButton");
    // If one of the three is absent, nothing is connected and m_model stays null, which
    // reloadTable(), insertField() and deleteFieldDidEnd() test for.
    if (!m_fieldTableView || !m_insertFieldButton || !m_deleteFieldButton)
        return;
    m_model = new FieldTableModel(this);
    m_fieldTableView->setModel(m_model);
    // The view does not take ownership of a delegate, so the table is made its parent.
    m_fieldTableView->setItemDelegateForColumn(FieldsColumn, new NameDelegate(m_fieldTableView));
    m_fieldTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fieldTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_fieldTableView->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_fieldTableView->verticalHeader()->hide();
    m_fieldTableView->verticalHeader()->setDefaultSectionSize(m_fieldTableView->fontMetrics().height() + 8);
    m_fieldTableView->horizontalHeader()->setStretchLastSection(true);
    m_fieldTableView->setAccessibleName(text("Fields"));
    setupCheckboxColumn();
    connect(m_insertFieldButton, &QPushButton::clicked, this, [this] { insertField(); });
    connect(m_deleteFieldButton, &QPushButton::clicked, this, [this] { deleteField(); });
    // This has to follow setModel(), which creates the selection model; a later setModel() would
    // leave the connection on the old one.
    connect(m_fieldTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { tableViewSelectionDidChange(); });
    // Return presses OK only.
    for (QPushButton *button : contentWidget()->findChildren<QPushButton *>())
        button->setAutoDefault(button == okayButton);
}

void ModifyFieldsSheetController::setupCheckboxColumn()
{
    if (!m_fieldTableView)
        return;
    // The check box alone: a narrow column that the user does not resize.
    QHeaderView *header = m_fieldTableView->horizontalHeader();
    header->setSectionResizeMode(ShowColumn, QHeaderView::Fixed);
    m_fieldTableView->setColumnWidth(ShowColumn, 52);
    // This method runs in setup() and again at every begin; the test keeps it from adding another
    // delegate each time.
    if (!qobject_cast<HXCheckBoxCell *>(m_fieldTableView->itemDelegateForColumn(ShowColumn)))
        m_fieldTableView->setItemDelegateForColumn(ShowColumn, new HXCheckBoxCell(m_fieldTableView));
}

// Replaces the working list without the deep copy that beginWithFields() makes, and leaves the
// pairing flag as it was.
void ModifyFieldsSheetController::setFields(const QVariantList &fields)
{
    m_fields = fields;
    reloadTable();
}

void ModifyFieldsSheetController::beginModifyFieldsForWindow(
    QWidget *window, const QVariantMap &settings, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    // A missing key reads as empty, so settings without "SyncID" count as unpaired and settings
    // without "Fields" open an empty list.
    beginWithFields(window, settings.value(QStringLiteral("Fields")).toList(),
        !settings.value(QStringLiteral("SyncID")).toString().isEmpty(), delegate, std::move(didEnd), contextInfo);
}

void ModifyFieldsSheetController::beginWithFields(QWidget *window, const QVariantList &fields, bool paired,
    QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    if (!m_fieldTableView)
        return;
    m_fields = HXArrayCategories::deepCopy(fields);
    setupCheckboxColumn();
    m_fieldTableView->clearSelection();
    reloadTable();
    m_fieldTableView->scrollToTop();
    m_hasSyncID = paired;
    m_fieldTableView->setDragDropMode(QAbstractItemView::DragDrop);
    // A QTableView overwrites the cell under a drop by default; with this off, drops insert
    // between rows.
    m_fieldTableView->setDragDropOverwriteMode(false);
    m_fieldTableView->setDropIndicatorShown(true);
    // Clearing a selection that is already empty sends no signal, so the button cannot rely on
    // tableViewSelectionDidChange() here.
    m_deleteFieldButton->setEnabled(false);
    m_insertFieldButton->setEnabled(!m_hasSyncID);
    // Kept for deleteFieldDidEnd(); the QPointer becomes null if the delegate is destroyed first.
    m_fieldsDelegate = delegate;
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
    // The table has the focus with no row selected.
    m_fieldTableView->setFocus();
    // An item view that gains the focus with no current cell picks one itself, so the clearing has
    // to come after setFocus().
    m_fieldTableView->selectionModel()->clearCurrentIndex();
}

void ModifyFieldsSheetController::reloadTable()
{
    if (m_model)
        m_model->reload();
}

QList<int> ModifyFieldsSheetController::selectedRows() const
{
    QList<int> rows;
    if (!m_fieldTableView || !m_fieldTableView->selectionModel())
        return rows;
    // The selection model lists here only rows selected in every column, one index for each, in no
    // promised order; deleteFieldDidEnd() and insertField() need them ascending.
    for (const QModelIndex &index : m_fieldTableView->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ModifyFieldsSheetController::editNameAtRow(int row)
{
    const QModelIndex name = m_model->index(row, FieldsColumn);
    // Selecting the row may have opened it already; a second edit() of an open cell fails.
    const QWidget *focus = m_fieldTableView->window()->focusWidget();
    // An open editor is a child of the viewport, so focus inside it while this cell is current
    // means the name is already open.
    if (focus && !focus->isHidden() && m_fieldTableView->viewport()->isAncestorOf(focus)
        && m_fieldTableView->currentIndex() == name)
        return;
    // The row is selected already: the current index moves without a selection command, which with
    // Ctrl held (a Ctrl+click that left this row alone selected) would toggle the row and come back here.
    m_fieldTableView->selectionModel()->setCurrentIndex(name, QItemSelectionModel::NoUpdate);
    m_fieldTableView->edit(name);
}

void ModifyFieldsSheetController::tableViewSelectionDidChange()
{
    // The select() call below would enter this method again; the flag stops that, and
    // deleteFieldDidEnd() sets it for the same purpose.
    if (m_reselecting)
        return;
    const QList<int> rows = selectedRows();
    // One selected row opens its name for editing. Two or more open nothing and leave the Delete
    // button as it was.
    if (rows.size() == 1) {
        const int row = rows.first();
        m_reselecting = true;
        forceEndEditing();
        reloadTable();
        // Whatever keys are held: selectRow() would toggle the row under Ctrl.
        m_fieldTableView->selectionModel()->select(
            m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_reselecting = false;
        editNameAtRow(row);
        m_deleteFieldButton->setEnabled(!m_hasSyncID);
    } else if (rows.isEmpty()) {
        m_deleteFieldButton->setEnabled(false);
    }
}

void ModifyFieldsSheetController::forceEndEditing()
{
    if (m_fieldTableView)
        HXWindowCategories::forceEndEditingForView(this, m_fieldTableView);
}

void ModifyFieldsSheetController::okay()
{
    // Text still in the name editor is not in m_fields yet; committing it first lets fields()
    // include it when the sheet ends.
    forceEndEditing();
    HXSheetController::okay();
}

void ModifyFieldsSheetController::insertField()
{
    // The button is disabled while paired, but a direct call has to be stopped too.
    if (m_hasSyncID || !m_model)
        return;
    const QList<int> rows = selectedRows();
    // The new field goes below the last selected row, or to the top with none selected: rows 1 and
    // 3 give index 4.
    int index = rows.isEmpty() ? 0 : rows.last() + 1;
    forceEndEditing();
    // No Show key is set, so fieldShown() reports the new field as shown. The fresh identifier
    // lets a later drop find it.
    QVariantMap definition;
    definition.insert(IdentifierKey, HXStringCategories::universallyUniqueIdentifier());
    definition.insert(NameKey, text("New Field"));
    definition.insert(WidthKey, 150.0);
    // QList::insert() accepts positions from 0 to the size only.
    if (index > m_fields.size())
        index = int(m_fields.size());
    m_fields.insert(index, definition);
    m_model->insertedRow(index);
    // Selecting the row normally opens its name through tableViewSelectionDidChange();
    // editNameAtRow() then finds it open and returns.
    m_fieldTableView->selectRow(index);
    editNameAtRow(index);
}

// Only asks the question. The removal happens in deleteFieldDidEnd(), on the rows selected when
// the answer comes.
void ModifyFieldsSheetController::deleteField()
{
    if (m_hasSyncID)
        return;
    forceEndEditing();
    HXConfirmationController::beginConfirmForWindow(this, text("Are you sure you want to delete the field?"),
        text("Warning: Deleting a field will result in the loss of any data contained in that field."), QString(), this,
        [this](HXConfirmationController *, int returnCode, const QVariant &) { deleteFieldDidEnd(returnCode); });
}

void ModifyFieldsSheetController::deleteFieldDidEnd(int returnCode)
{
    if (returnCode != HXConfirmationController::YesReturn || !m_model)
        return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // The selection shrinks as rows go. Without the flag, the moment when one selected row is left
    // would open its name for editing in the middle of the loop.
    m_reselecting = true;
    // Goes from the bottom up so that the rows still to be removed keep their numbers: with 1 and
    // 3, removing 1 first would turn 3 into 2.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        const int row = rows.at(i);
        if (row >= m_fields.size())
            continue;
        m_model->beginRemoveRows(QModelIndex(), row, row);
        m_fields.removeAt(row);
        m_model->endRemoveRows();
    }
    m_fieldTableView->clearSelection();
    m_reselecting = false;
    // The selection changes above were ignored because of the flag, so the button is set directly.
    m_deleteFieldButton->setEnabled(false);
    // A delegate of another class, or one already destroyed, gives null here and is not told.
    if (auto *window = qobject_cast<EditorWindowController *>(m_fieldsDelegate.data()))
        window->setFieldsDeleted(true);
}

// The caller owns the returned object; in a drag, the view passes it on to QDrag. Row numbers
// outside the list are skipped.
QMimeData *ModifyFieldsSheetController::writeRows(const QList<int> &rows) const
{
    QVariantList dragged;
    for (int row : rows)
        if (row >= 0 && row < m_fields.size())
            dragged.append(m_fields.at(row));
    auto *data = new QMimeData();
    data->setData(FieldsPasteboardType, HXPropertyList::writeXml(dragged));
    return data;
}

bool ModifyFieldsSheetController::acceptDrop(const QMimeData *data, int row)
{
    if (m_hasSyncID || !data || !data->hasFormat(FieldsPasteboardType))
        return false;
    const QVariantList dragged = HXPropertyList::read(data->data(FieldsPasteboardType)).toList();
    // Data that holds no definitions is refused before the list is touched.
    if (dragged.isEmpty())
        return false;
    forceEndEditing();
    int target = row;
    // Each dragged definition is found by its identifier: the property-list round trip can change how
    // a whole dictionary compares.
    for (const QVariant &definition : dragged) {
        const QString identifier = definition.toMap().value(IdentifierKey).toString();
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).toMap().value(IdentifierKey).toString() != identifier)
                continue;
            m_fields.removeAt(i);
            // Removing a field above the target moves the target up by one. In A B C D, dropping A
            // at 3 leaves B C D with target 2, and the result is B C A D.
            if (i < target)
                --target;
            break;
        }
    }
    // A target outside the list, negative ones included, means the end.
    if (target < 0 || target > m_fields.size())
        target = int(m_fields.size());
    // Advancing the target keeps the dragged fields together in their dragged order: A and D
    // dropped at 2 in A B C D give B A D C.
    for (const QVariant &definition : dragged)
        m_fields.insert(target++, definition.toMap());
    // The selection goes by row position, and those rows may now hold other fields.
    m_fieldTableView->clearSelection();
    reloadTable();
    return true;
}

bool ModifyFieldsSheetController::fieldShown(int row) const
{
    const QVariantMap definition = m_fields.value(row).toMap();
    // A missing key counts as shown. A row outside the list gives an empty map, so it reads as
    // shown as well.
    return !definition.contains(ShowKey) || definition.value(ShowKey).toBool();
}

QString ModifyFieldsSheetController::fieldName(int row) const
{
    // A row outside the list gives an empty name.
    return m_fields.value(row).toMap().value(NameKey).toString();
}

// Changes the list only; a caller other than the model's setData() has to refresh the table
// itself.
void ModifyFieldsSheetController::setFieldShown(int row, bool shown)
{
    if (row < 0 || row >= m_fields.size())
        return;
    // toMap() returns a copy, so the changed map has to be written back to the list.
    QVariantMap definition = m_fields.at(row).toMap();
    definition.insert(ShowKey, shown);
    m_fields[row] = definition;
}

void ModifyFieldsSheetController::setFieldName(int row, const QString &name)
{
    if (row < 0 || row >= m_fields.size())
        return;
    QVariantMap definition = m_fields.at(row).toMap();
    // A typed name enters the datafile as any typed text does: with no character XML 1.0 forbids.
    definition.insert(NameKey, RecordData::storableText(name));
    m_fields[row] = definition;
}

void NewDatafileSheetController::beginNewDatafileForWindow(
    QWidget *window, const QVariantMap &, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    // Passing false for the pairing leaves insert, delete and drop available, and with an empty
    // list the first insert goes to row 0.
    beginWithFields(window, QVariantList(), false, delegate, std::move(didEnd), contextInfo);
}
