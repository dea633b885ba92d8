/*
 * Runs the two tables of an editor window: Basic, with one row per field of the current record,
 * and List, with one row per record and a last column for the free-form text. setupTables takes
 * fonts and columns from the datafile's settings, builds the tables and ends in reload, which
 * fills the models and selects the current record's row again. Clicks, selection changes, drops
 * and Tab or Return moves end in openCellEditor, which commits an open edit before it starts
 * another. m_reloading marks selection changes made by code, so that the selection handler ignores
 * them, and m_settingUp does the same for column widths. m_currentField holds a row in Basic but a
 * column in List, so read it together with the shown table.
 */
#include "EditorTableController.h"
#include "EditorLinks.h"

#include "EditorBasicTableModel.h"
#include "EditorListTableModel.h"
#include "EditorWindowController.h"
#include "ZPTableView.h"
#include "categories/HXStringCategories.h"
#include "categories/HXTableViewCategories.h"
#include "categories/HXTextWrapping.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"
#include "views/ColumnHeaderCellController.h"
#include "views/ColumnHeaderViewController.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

#include <cmath>

namespace {
// The two mode names. changeMode and currentTableViewName treat whatever is not Basic as List, so
// an unknown mode string shows the List table.
const QString Basic = QStringLiteral("Basic");
const QString List = QStringLiteral("List");
// Keys of a field's definition map in the settings. storeFieldWidth finds a field by its
// identifier, not by its name or position, so a width stays with its field when the columns move.
const QString IdentifierKey = QStringLiteral("Identifier");
const QString NameKey = QStringLiteral("Name");
const QString WidthKey = QStringLiteral("Width");
const QString UseAlternatingColorChanged = QStringLiteral("UseAlternatingColorChanged");

// The space between a table's cells, on each side of the value column's text.
constexpr float IntercellSpacingWidth = 3.0f;
// A wrapped row never grows past this many points, however narrow its column.
constexpr float MaximumRowHeight = 4000.0f;

// Characters that make controlTextDidChange pass the typed or pasted text through
// cleanedFieldValue. The two hexadecimal values are Unicode's line and paragraph separators, which
// a test for \n and \r alone would miss.
bool isLineBreakOrTab(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\t' || u == 0x2028 || u == 0x2029;
}

// Looks the text up in the "Localizable" context. Qt returns the English source text itself when
// no translation is found, so titles stay readable in every language.
QString textString(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

bool userDefault(const QString &key)
{
    return HXUserDefaults::standardUserDefaults().boolForKey(key);
}

} // namespace

EditorTableController::EditorTableController(EditorWindowController *window)
    : QObject(window)
    , m_window(window)
    , m_fakeColumn(std::make_unique<QTextDocument>())
    , m_basicTableView(window->basicTableView())
    , m_listTableView(window->listTableView())
    , m_basicModel(new EditorBasicTableModel(window, this))
    , m_listModel(new EditorListTableModel(window, this))
{
    // Without the margin the document's height is that of its text lines alone, which is what
    // heightOfRow compares with the row height. setupTables makes a fresh document and has to
    // clear the margin again.
    m_fakeColumn->setDocumentMargin(0);
    m_listTableView->setTableHeaderView(new ColumnHeaderViewController(m_listTableView));
    // The models are set before the connections below are made: setModel gives a view a new
    // selection model, and a connection to the former one would stay silent.
    m_basicTableView->setModel(m_basicModel);
    m_listTableView->setModel(m_listModel);
    m_basicTableView->horizontalHeader()->hide();
    m_basicTableView->setShowGrid(false);
    m_basicTableView->setWordWrap(true);
    m_listTableView->setWordWrap(false);
    m_listTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_listTableView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    for (ZPTableView *table : { m_basicTableView, m_listTableView }) {
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, table] { tableViewSelectionDidChange(table); });
        connect(table, &QAbstractItemView::clicked, this,
            [this, table](const QModelIndex &index) { tableViewHit(table, index); });
        // A press on a field's name that selects its row opens the value's editor at once, and the view
        // then sends no click: the name's hit is taken from the press, so its value is selected.
        if (table == m_basicTableView)
            connect(table, &QAbstractItemView::pressed, this, [this, table](const QModelIndex &index) {
                if (index.column() == 0)
                    tableViewHit(table, index);
            });
        connect(table, &QAbstractItemView::doubleClicked, this,
            [this, table](const QModelIndex &index) { doubleClicked(table, index); });
        // The cast holds because the handler is installed on these two views only, and both are
        // ZPTableView objects.
        table->setMenuForTableColumnHandler([this](HXTableView *view, HXTableColumn *column, int row) {
            return menuForTableColumn(static_cast<ZPTableView *>(view), column, row);
        });
    }
    // Stores a width the user has dragged. Widths set by code raise m_settingUp first; without
    // that test, rebuilding the columns would write each interim width back to the settings as if
    // it had been chosen.
    connect(m_listTableView->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_settingUp)
            tableViewColumnDidResize(m_listTableView, m_listTableView->tableColumnAt(column));
    });

    // The List cells' sort menu: each item runs one of the window's column sorts.
    m_sortMenu = new QMenu(m_listTableView);
    m_sortMenu->setObjectName(QStringLiteral("sortMenu"));
    // Each row joins a title marked for translation, the action's object name and the window
    // method it runs. The titles are translated in the loop below, when the menu is built.
    const struct
    {
        const char *title;
        const char *action;
        void (EditorWindowController::*sort)();
    } items[] = {
        { QT_TRANSLATE_NOOP("Localizable", "Sort Alphabetically"), "sortAlpha:", &EditorWindowController::sortAlpha },
        { QT_TRANSLATE_NOOP("Localizable", "Sort Alphabetically, Reversed"),
            "sortAlphaReverse:", &EditorWindowController::sortAlphaReverse },
        { QT_TRANSLATE_NOOP("Localizable", "Sort Numerically"), "sortNumeric:", &EditorWindowController::sortNumeric },
        { QT_TRANSLATE_NOOP("Localizable", "Sort Numerically, Reversed"),
            "sortNumericReverse:", &EditorWindowController::sortNumericReverse },
        { QT_TRANSLATE_NOOP("Localizable", "Sort as Dates"),
            "sortAsStandardDates:", &EditorWindowController::sortAsStandardDates },
        { QT_TRANSLATE_NOOP("Localizable", "Sort as Dates, Reversed"),
            "sortAsStandardDatesReverse:", &EditorWindowController::sortAsStandardDatesReverse },
        { QT_TRANSLATE_NOOP("Localizable", "Sort as E-mail Dates"),
            "sortAsEmailDates:", &EditorWindowController::sortAsEmailDates },
        { QT_TRANSLATE_NOOP("Localizable", "Sort as E-mail Dates, Reversed"),
            "sortAsEmailDatesReverse:", &EditorWindowController::sortAsEmailDatesReverse },
    };
    for (const auto &item : items) {
        QAction *action = m_sortMenu->addAction(textString(item.title));
        action->setObjectName(QLatin1String(item.action));
        // The member pointer is copied because the lambda outlives both the loop variable and the
        // local array.
        const auto sort = item.sort;
        connect(action, &QAction::triggered, m_window, [this, sort] { (m_window->*sort)(); });
    }
}

// The observer is registered by setupTables, not by the constructor, so a controller that was
// never set up has nothing to remove. The registered callback captures this object and must not
// outlive it.
EditorTableController::~EditorTableController()
{
    if (m_observing)
        HXNotificationCenter::defaultCenter().removeObserver(this);
}

QStackedWidget *EditorTableController::modeTabView() const
{
    return m_window->modeTabView();
}

// Set-up and mode

float EditorTableController::rowHeightForFont(const QFont &font, int size)
{
    // Line height plus a quarter of the font size and half a point, cut to a whole number. With
    // ascent 12, descent 3 and size 12 that is 15 + 3 + 0.5 = 18.5, so 18. The measured height of
    // "Tg", a tall letter and one with a descender, is the lower limit, so the cut cannot clip the
    // text.
    const QFontMetricsF metrics(font);
    // Qt's descent is positive below the baseline.
    const double t = (metrics.ascent() + metrics.descent()) + size * 0.25 + 0.5;
    const float truncated = std::trunc(float(t));
    return std::max(truncated, HXStringCategories::heightOfStringWithFont(QStringLiteral("Tg"), font));
}

// Without settings the former height stays in force. setupTables calls this before setupListTable,
// which uses the result for the rows of both tables and for the header.
void EditorTableController::setListViewRowHeight()
{
    DatafileSettingsData *settings = m_window->settings();
    if (!settings)
        return;
    m_listViewRowHeight = rowHeightForFont(settings->fieldsFont(), settings->fieldsFontSize());
}

// Can be called again whenever fonts or fields change. The order matters: open edits are committed
// while their columns still exist, then the row height and font are set, then the columns are
// built from them, and reload comes last because it does nothing while the List model has no
// columns.
void EditorTableController::setupTables()
{
    DatafileSettingsData *settings = m_window->settings();
    if (!settings)
        return;
    // Columns are rebuilt: an edit in progress is stored first.
    m_basicTableView->commitCellEditor();
    m_listTableView->commitCellEditor();
    setListViewRowHeight();
    m_fieldFont = settings->fieldsFont();
    m_fakeColumn = std::make_unique<QTextDocument>();
    m_fakeColumn->setDocumentMargin(0);
    m_fakeColumn->setDefaultFont(m_fieldFont);
    m_basicModel->setFieldFont(m_fieldFont);
    m_listModel->setFieldFont(m_fieldFont);
    setupListTable();
    reload();
    // Registered on the first successful set-up only; a second registration would run the handler
    // twice for one change.
    if (!m_observing) {
        m_observing = true;
        HXNotificationCenter::defaultCenter().addObserver(this, UseAlternatingColorChanged, nullptr,
            [this](const HXNotification &) { useAlternatingColorChanged(); });
    }
}

// Rebuilds the columns of both tables from the settings. The settings must exist here, which
// setupTables has checked, and m_listViewRowHeight and m_fieldFont must already be up to date.
void EditorTableController::setupListTable()
{
    DatafileSettingsData *settings = m_window->settings();
    // Rebuilding the columns clears the selection; that is no choice of a record.
    const bool wasReloading = m_reloading;
    // The former value is kept and put back at the end, so a caller that had already raised the
    // flag does not lose its protection.
    m_reloading = true;
    m_settingUp = true;
    const bool alternating = userDefault(QStringLiteral("GeneralUseAlternatingColors"));
    m_listTableView->setAlternatingRowColors(alternating);
    m_basicTableView->setAlternatingRowColors(alternating);
    m_listTableView->setTableViewController(this);
    m_basicTableView->setTableViewController(this);
    m_listTableView->setIsBasicView(false);
    m_basicTableView->setIsBasicView(true);

    const int height = int(m_listViewRowHeight);
    HXTableViewCategories::removeTableColumns(m_listTableView, m_listTableView->tableColumns());
    m_listTableView->verticalHeader()->setMinimumSectionSize(1);
    m_listTableView->verticalHeader()->setDefaultSectionSize(height);

    QStringList identifiers;
    QStringList titles;
    const QVariantList fields = settings->fields();
    QList<float> widths;
    for (const QVariant &field : fields) {
        const QVariantMap definition = field.toMap();
        // A hidden field gets no column, so a column's number can be lower than its field's index
        // in the settings. menuForTableColumn does the conversion back.
        if (!DatafileSettingsData::fieldIsShown(definition))
            continue;
        identifiers.append(definition.value(IdentifierKey).toString());
        titles.append(definition.value(NameKey).toString());
        // A definition without a width gets 150.
        widths.append(float(definition.value(WidthKey, 150.0).toDouble()));
    }
    // The text column has to stay last: the loop below and acceptDrop recognise it by its
    // position, other methods by its identifier. With two shown fields the identifiers number
    // three and the text column is at index 2.
    identifiers.append(EditorListTableModel::TextColumn);
    titles.append(settings->textName());
    widths.append(3000.0f);
    m_listModel->setColumns(identifiers, titles);

    QHeaderView *header = m_listTableView->horizontalHeader();
    header->setFont(m_fieldFont);
    header->setFixedHeight(height + 2);
    header->setStretchLastSection(false);
    for (int i = 0; i < identifiers.size(); ++i) {
        const bool text = i == identifiers.size() - 1;
        HXTableColumn *column = HXTableViewCategories::addTableColumnWithIdentifier(
            m_listTableView, identifiers.at(i), titles.at(i), !text, true, widths.at(i));
        column->setDataFont(m_fieldFont);
        column->setHeaderCell(std::make_unique<ColumnHeaderCellController>());
        column->headerCell()->setTitle(titles.at(i));
    }
    // This fits the last column to the view, but the text column then gets its stored width, or
    // 3000 when the datafile has no fields and the text is the only column.
    m_listTableView->sizeLastColumnToFit();
    if (HXTableColumn *text = m_listTableView->tableColumnWithIdentifier(EditorListTableModel::TextColumn))
        text->setWidth(fields.isEmpty() ? 3000.0 : settings->textColumnWidth());

    // Basic table: the names column as wide as the widest name, the values column takes the rest.
    m_basicTableView->verticalHeader()->setMinimumSectionSize(1);
    m_basicTableView->verticalHeader()->setDefaultSectionSize(height);
    m_basicTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Hidden fields are measured too, as the loop does not ask fieldIsShown. A widest name of 63.7
    // points is cut to 63 and gets 8 points of room, which makes 71.
    float nameWidth = 0;
    for (const QVariant &field : fields)
        nameWidth = std::max(nameWidth,
            std::trunc(
                HXStringCategories::widthOfStringWithFont(field.toMap().value(NameKey).toString(), m_fieldFont)));
    nameWidth += 8.0f;
    HXTableViewCategories::removeTableColumns(m_basicTableView, m_basicTableView->tableColumns());
    HXTableColumn *names = HXTableViewCategories::addTableColumnWithIdentifier(
        m_basicTableView, QStringLiteral("Field"), textString("Field"), false, true, nameWidth);
    names->setDataFont(m_fieldFont);
    HXTableColumn *values = HXTableViewCategories::addTableColumnWithIdentifier(
        m_basicTableView, QStringLiteral("Value"), textString("Value"), true, true, 150);
    values->setDataFont(m_fieldFont);
    m_basicTableView->sizeLastColumnToFit();
    m_basicTableView->horizontalHeader()->setStretchLastSection(true);
    // Cleared only after both tables have their final widths; from here on a resize counts as the
    // user's.
    m_settingUp = false;
    m_reloading = wasReloading;
}

void EditorTableController::changeMode(const QString &mode)
{
    ZPTableView *shown = mode == Basic ? m_basicTableView : m_listTableView;
    ZPTableView *hidden = mode == Basic ? m_listTableView : m_basicTableView;
    modeTabView()->setCurrentWidget(shown);
    m_listTableView->setIsBasicView(false);
    m_basicTableView->setIsBasicView(true);
    // Only the shown table has a current cell, so that assistive technology sees one focused object; the
    // hidden table keeps its selection. Neither change touches the selection, so no record is loaded.
    hidden->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    // The shown table may have lost its current cell when it was last hidden. The first selected
    // cell becomes current again, and NoUpdate keeps the selection as it is, so no selection
    // signal follows. With nothing selected there is no cell to take and the table stays without
    // one.
    QItemSelectionModel *selection = shown->selectionModel();
    if (!selection->currentIndex().isValid() && selection->hasSelection())
        selection->setCurrentIndex(selection->selectedIndexes().constFirst(), QItemSelectionModel::NoUpdate);
}

// Fills both models from the window and brings the List's selection in line with the current
// record. The flag is false at the end whatever it was before, so a caller that needs it for later
// steps must raise it again after this call.
void EditorTableController::reload()
{
    if (m_listModel->columnCount() == 0)
        return;
    m_reloading = true;
    m_basicModel->reload();
    m_listModel->reload();
    layoutBasicRows();
    const int row = m_window->indexOfCurrentRecord();
    // A current record outside the list, such as index -1, leaves the selection as the models'
    // reload left it.
    if (row >= 0 && row < m_listModel->rowCount()) {
        const QModelIndex target = m_listModel->index(row, 0);
        QItemSelectionModel *selection = m_listTableView->selectionModel();
        if (currentTableViewName() != List) {
            // The hidden List keeps the record's row selected without a current cell (see changeMode).
            if (!selection->isRowSelected(row))
                selection->select(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            if (!selection->isRowSelected(row) || selection->currentIndex().row() != row)
                selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // An open editor holds the view in place, so a reload during an edit does not scroll
            // the cell away from under the typing.
            if (!m_listTableView->cellEditor())
                m_listTableView->scrollTo(target);
        }
    }
    m_reloading = false;
}

void EditorTableController::useAlternatingColorChanged()
{
    const bool alternating = userDefault(QStringLiteral("GeneralUseAlternatingColors"));
    m_basicTableView->setAlternatingRowColors(alternating);
    m_listTableView->setAlternatingRowColors(alternating);
}

// Queries

QString EditorTableController::currentTableViewName() const
{
    // Read from the stacked widget on each call, not kept in a member, so it follows changeMode at
    // once and cannot disagree with what is on screen.
    return modeTabView()->currentWidget() == m_basicTableView ? Basic : List;
}

ZPTableView *EditorTableController::currentTableView() const
{
    return currentTableViewName() == Basic ? m_basicTableView : m_listTableView;
}

std::shared_ptr<RecordData> EditorTableController::recordForRow(int row) const
{
    return m_window->recordAtIndex(row);
}

// Makes the row selected and current at column 0. A row that is both already is left alone, so no
// signal is sent and the current cell keeps its column. Unless m_reloading is set, a real change
// runs tableViewSelectionDidChange before this returns.
void EditorTableController::selectOnlyRow(ZPTableView *table, int row)
{
    const QModelIndex index = table->model()->index(row, 0);
    if (!index.isValid())
        return;
    QItemSelectionModel *selection = table->selectionModel();
    if (selection->isRowSelected(row) && selection->currentIndex().row() == row)
        return;
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void EditorTableController::selectRow(int recordIndex)
{
    // In List the selection is meant to reach the handler, which loads the record. In Basic the
    // record index is not used: the first field is selected with the handler held off, so no
    // editor opens.
    if (currentTableViewName() == List) {
        if (recordIndex >= 0 && recordIndex < m_listModel->rowCount())
            selectOnlyRow(m_listTableView, recordIndex);
    } else if (m_basicModel->rowCount() > 0) {
        m_reloading = true;
        selectOnlyRow(m_basicTableView, 0);
        m_reloading = false;
        m_currentField = 0;
    }
}

// At most one of the two tables is expected to have an editor, since openCellEditor commits both
// before it opens one. Basic is asked first.
ZPFieldEditor *EditorTableController::activeCellEditor() const
{
    if (ZPFieldEditor *editor = m_basicTableView->cellEditor())
        return editor;
    return m_listTableView->cellEditor();
}

// Returns the focused editor of the cell, or null when the cell takes no edits. Callers must check
// for null before they update m_currentField or the links.
ZPFieldEditor *EditorTableController::openCellEditor(ZPTableView *table, const QModelIndex &index, bool selectAll)
{
    // An editor already open on this very cell is reused, so text that has been typed but not
    // committed stays in it.
    ZPFieldEditor *editor = table->editingIndex() == index ? table->cellEditor() : nullptr;
    if (!editor) {
        // Both tables are committed, because the edit in progress may belong to the other one.
        // This comes before the current cell changes, so the value is stored while its own record
        // and cell are still in place.
        m_basicTableView->commitCellEditor();
        m_listTableView->commitCellEditor();
        table->setCurrentIndex(index);
        // A cell that takes no edits (the text column, a clone's or a syncing window's) only becomes current.
        if (index.flags() & Qt::ItemIsEditable)
            table->edit(index);
        editor = table->cellEditor();
    }
    if (!editor)
        return nullptr;
    editor->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        editor->selectAll();
    else
        editor->setCursorPosition(int(editor->text().size()));
    return editor;
}

void EditorTableController::selectRangeInField(ZPTableView *table, int column, int row, Range range)
{
    // The arguments count differently in the two tables. In List, column is the field and row the
    // record. In Basic, column is the field, which is the table's row, and row is ignored: column
    // 2 means the cell at row 2, column 1.
    ZPFieldEditor *editor = nullptr;
    if (table == m_listTableView) {
        if (column >= 0 && column < m_listModel->columnCount()
            && (m_listModel->flags(m_listModel->index(row, column)) & Qt::ItemIsEditable)
            && zpTableViewShouldEditTableColumn(table, column, row)) {
            // The field is recorded before the row is selected. The selection is not held off
            // here, so in a shown List the handler loads the row's record before the editor opens
            // on it.
            m_currentField = column;
            selectOnlyRow(table, row);
            editor = openCellEditor(table, m_listModel->index(row, column), true);
        }
    } else if (table == m_basicTableView) {
        const QModelIndex index = m_basicModel->index(column, 1);
        if (m_basicModel->columnCount() > 1 && (m_basicModel->flags(index) & Qt::ItemIsEditable)
            && zpTableViewShouldEditTableColumn(table, 1, column)) {
            m_currentField = column;
            // Held off, because the handler would call tableViewHit and updateLineWrapping, and
            // the latter comes back to this method.
            m_reloading = true;
            selectOnlyRow(table, column);
            m_reloading = false;
            editor = openCellEditor(table, index, true);
        }
    }
    if (editor) {
        // The range may have been made for a longer text, so it is cut to fit. In a text of 5
        // characters, location 3 with length 10 becomes location 3 with length 2.
        const int size = int(editor->text().size());
        const int location = std::clamp(range.location, 0, size);
        editor->setSelection(location, std::clamp(range.length, 0, size - location));
    }
    // Kept as it was asked for, not as cut, and also when no editor opened. updateLineWrapping
    // falls back on it when Basic has no editor.
    m_currentSelection = range;
}

void EditorTableController::selectRangeInField(
    QTableView *table, int column, int row, qsizetype location, qsizetype length)
{
    // The table must be one of this controller's two views, as the cast is not checked. Positions
    // are narrowed to int, which the editor's own positions use.
    selectRangeInField(static_cast<ZPTableView *>(table), column, row, Range { int(location), int(length) });
}

// Lays the Basic rows out again and returns to the same field and selection. It does nothing when
// Basic is hidden and has no open editor. Callers set m_currentField first, because that is the
// field it reopens.
void EditorTableController::updateLineWrapping()
{
    if (currentTableViewName() != Basic && !m_basicTableView->cellEditor())
        return;
    const int field = m_currentField;
    Range range = m_currentSelection;
    // The caret is read before the reload and put back by selectRangeInField. A caret at position
    // 4 with nothing selected gives the range 4 with length 0, so typing goes on at the same
    // place.
    if (ZPFieldEditor *editor = m_basicTableView->cellEditor()) {
        range.location = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
        range.length = int(editor->selectedText().size());
    }
    m_reloading = true;
    m_basicModel->reload();
    layoutBasicRows();
    m_reloading = false;
    selectRangeInField(m_basicTableView, field, 0, range);
}

// Links in an edited cell

EditorTableController::Range EditorTableController::urlRangeInString(
    const QString &string, Range range, bool *needHttp, bool *needMailto)
{
    // Converts between this class's range type and that of EditorLinks, and fixes the allowed
    // characters to those for fields, the same set activateURLInField uses.
    const EditorLinks::Range found = EditorLinks::urlRangeInString(string, { range.location, range.length }, needHttp,
        needMailto, EditorLinks::fieldAllowedCharacters());
    return Range { found.location, found.length };
}

void EditorTableController::activateURLInField()
{
    // Works on whichever cell is being edited, so it has to run after openCellEditor. The links
    // are computed anew from the whole text and replace the editor's list; an empty result clears
    // it.
    ZPFieldEditor *editor = activeCellEditor();
    DatafileSettingsData *settings = m_window->settings();
    if (!editor || !settings || !settings->automaticallyEnableLinks())
        return;
    QList<ZPFieldEditor::Link> links;
    for (const EditorLinks::Link &link : EditorLinks::findLinks(editor->text(), EditorLinks::fieldAllowedCharacters()))
        links.append(ZPFieldEditor::Link { link.location, link.length, link.url });
    editor->setLinks(links);
}

// Starting edits

void EditorTableController::tableViewHit(ZPTableView *table, const QModelIndex &clicked)
{
    // An invalid index means that the call comes from a selection change and not from a click, and
    // a null table stands for the shown one. The column comes from the click, but the row comes
    // from the selection.
    if (!table)
        table = currentTableView();
    const bool basic = table == m_basicTableView;
    int column = clicked.isValid() ? clicked.column() : -1;
    bool select = false;
    if (basic) {
        // A click on a field's name edits its value in column 1. The value is selected as a whole
        // only if the user's setting asks for it.
        if (column == 0) {
            column = 1;
            select = userDefault(QStringLiteral("GeneralHighlightFieldText"));
        } else if (column < 0) {
            column = 1;
        }
    } else {
        // Without a click the field edited last is used again. A number that no longer fits, such
        // as 7 in a table of 5 columns, falls back to column 0.
        if (column < 0)
            column = m_window->lastHitField();
        if (column < 0 || column >= m_listModel->columnCount())
            column = 0;
        select = !clicked.isValid();
    }
    // The row is looked for in turn in the current cell, in the selected rows, and in the last
    // field for Basic or the current record for List. If none gives a valid cell, the hit is
    // ignored.
    int row = table->selectionModel()->currentIndex().row();
    if (row < 0 && !table->selectionModel()->selectedRows().isEmpty())
        row = table->selectionModel()->selectedRows().first().row();
    if (row < 0)
        row = basic ? m_currentField : m_window->indexOfCurrentRecord();
    const QModelIndex index = table->model()->index(row, column);
    if (!index.isValid())
        return;
    HXTableColumn *tableColumn = table->tableColumnAt(column);
    if (tableColumn && tableColumn->isEditable()) {
        if (!(index.flags() & Qt::ItemIsEditable) || !zpTableViewShouldEditTableColumn(table, column, row))
            return;
        if (!openCellEditor(table, index, select))
            return;
        // The field is recorded before updateLineWrapping, which reopens the editor on
        // m_currentField and would otherwise go back to the field just left. With live wrapping
        // this step is skipped, as controlTextDidChange lays the rows out at each change.
        if (basic) {
            m_currentField = row;
            DatafileSettingsData *settings = m_window->settings();
            if (settings->fieldWrapping() && !settings->liveFieldWrapping())
                updateLineWrapping();
        } else {
            m_currentField = column;
        }
        m_window->setLastHitField(m_currentField);
        // Comes last, as updateLineWrapping may have opened a different editor, and links set
        // before it would be on the old one.
        activateURLInField();
    } else if (!basic) {
        // A List column that is not editable leads to the free-form text view instead of a cell
        // editor.
        m_window->activateFreeformText();
    }
}

void EditorTableController::singleClicked(ZPTableView *table, const QModelIndex &clicked)
{
    if (!clicked.isValid())
        return;
    // A click on a name opens the value beside it with all of it selected; a click on a value puts
    // the caret at its end. This method does not itself update m_currentField or the window's last
    // hit field.
    const bool names = table == m_basicTableView && clicked.column() == 0;
    const QModelIndex index = names ? clicked.siblingAtColumn(1) : clicked;
    if ((index.flags() & Qt::ItemIsEditable) && zpTableViewShouldEditTableColumn(table, index.column(), index.row()))
        openCellEditor(table, index, names);
}

void EditorTableController::doubleClicked(ZPTableView *table, const QModelIndex &clicked)
{
    if (!clicked.isValid())
        return;
    // As with a single click, a name stands for its value, but here the value is selected in both
    // cases and its links are marked.
    const QModelIndex index = table == m_basicTableView && clicked.column() == 0 ? clicked.siblingAtColumn(1) : clicked;
    if ((index.flags() & Qt::ItemIsEditable) && zpTableViewShouldEditTableColumn(table, index.column(), index.row())) {
        openCellEditor(table, index, true);
        activateURLInField();
    }
}

// Data source and delegate

int EditorTableController::numberOfRowsInTableView(const ZPTableView *table) const
{
    // Basic counts the current record's fields, List the catalog's selected records. A window
    // without a catalog has an empty List.
    if (table == m_basicTableView)
        return m_window->currentRecordNumberOfFields();
    return m_window->catalog() ? m_window->catalog()->countSelected() : 0;
}

// Basic shows one record in all its rows, so the row plays no part there; in List each row needs a
// record of its own. Callers test the cell's editable flag as well.
bool EditorTableController::zpTableViewShouldEditTableColumn(const ZPTableView *table, int, int row) const
{
    if (table == m_basicTableView)
        return m_window->currentRecord() != nullptr;
    return m_window->recordAtIndex(row) != nullptr;
}

bool EditorTableController::textShouldBeginEditing() const
{
    return !m_window->isClone() && !m_window->nowSyncing();
}

void EditorTableController::controlTextDidChange(ZPTableView *table, ZPFieldEditor *editor)
{
    const QString text = editor->text();
    if (std::any_of(text.cbegin(), text.cend(), isLineBreakOrTab)) {
        // Selection and caret are read before setText, which moves the caret, and are put back
        // afterwards. Start -1 means that nothing was selected.
        const int start = editor->hasSelectedText() ? editor->selectionStart() : -1;
        const int length = int(editor->selectedText().size());
        const int cursor = editor->cursorPosition();
        editor->setText(EditorWindowController::cleanedFieldValue(text));
        if (start >= 0)
            editor->setSelection(start, length);
        else
            editor->setCursorPosition(cursor);
    }
    // The row grows while the user types. This can run again from here through the editor, so the
    // text must already be free of breaks.
    DatafileSettingsData *settings = m_window->settings();
    if (table == m_basicTableView && settings && settings->liveFieldWrapping())
        updateLineWrapping();
    m_window->setCurrentRecordDirty(true);
    // A clone's record is not marked as modified.
    if (const auto &record = m_window->currentRecord(); record && !m_window->isClone())
        record->modified();
    // The typed value reaches the record only when the edit ends; the datafile counts as changed now,
    // so that saving, closing and quitting end the edit and keep it instead of passing it by.
    m_window->setDatafileChanged();
}

// Returns one row's height for List, without wrapping, and for an empty value. Otherwise it
// estimates the number of lines and, unless the settings prefer speed, corrects the estimate by
// laying the text out.
float EditorTableController::heightOfRow(const ZPTableView *table, int row)
{
    const float h = m_listViewRowHeight;
    DatafileSettingsData *settings = m_window->settings();
    if (table != m_basicTableView || !settings || !settings->fieldWrapping())
        return h;
    const auto &record = m_window->currentRecord();
    if (!record)
        return h;
    const QString value = record->fieldValue(m_window->fieldInformationAtIndex(row).value(IdentifierKey).toString());
    if (value.isEmpty())
        return h;
    // A squeezed window can give the values column no width at all.
    QHeaderView *header = m_basicTableView->horizontalHeader();
    // The lower limit of 1 also keeps the division below from dividing by zero.
    const float w = std::max(1.0f, float(header->count() > 1 ? header->sectionSize(1) : m_basicTableView->width()));
    const float W = HXStringCategories::widthOfStringWithFont(value, m_fieldFont);
    // The text's width on one line, divided by the column's, plus one, cut to whole lines. With h
    // 18 and a column of 100, a text 250 wide gives 3 lines, so 54 points. A width of exactly 200
    // also gives 3, which leaves a spare line.
    float height = std::trunc(W / w + 1.0f) * h;
    if (!settings->fieldWrappingCriteriaIsSpeed()) {
        m_fakeColumn->setDefaultFont(m_fieldFont);
        // The cell's spacing is taken off on both sides: a column of 100 leaves 94 for the text.
        m_fakeColumn->setTextWidth(std::max(1.0f, w - 2 * IntercellSpacingWidth));
        // A value too long for a word boundary is broken anywhere, as the free-form text is; the old
        // value goes first, so that only the new one is laid out in the new mode.
        QTextOption option = m_fakeColumn->defaultTextOption();
        if (const QTextOption::WrapMode mode = HXTextWrapping::wrapModeFor(value); mode != option.wrapMode()) {
            m_fakeColumn->clear();
            option.setWrapMode(mode);
            m_fakeColumn->setDefaultTextOption(option);
        }
        m_fakeColumn->setPlainText(value);
        const float r = float(m_fakeColumn->documentLayout()->documentSize().height());
        // Grows by whole lines and does not shrink: an estimate of 54 against a measured 60 gives
        // 72. The row height h must be above zero for this to end, so setListViewRowHeight has to
        // have run.
        while (r > height && height < MaximumRowHeight)
            height += h;
    }
    // The larger of h and the limit is used, so that a huge font still gets one full row.
    return std::min(height, std::max(h, MaximumRowHeight));
}

// Sets the height of each Basic row from the current values. Rows that already have the right
// height are skipped, which saves the header a resize and the view a new layout.
void EditorTableController::layoutBasicRows()
{
    QHeaderView *rows = m_basicTableView->verticalHeader();
    const int count = m_basicModel->rowCount();
    for (int row = 0; row < count; ++row) {
        const int height = int(heightOfRow(m_basicTableView, row));
        if (rows->sectionSize(row) != height)
            rows->resizeSection(row, height);
    }
}

void EditorTableController::tableViewSelectionDidChange(ZPTableView *table)
{
    // Selections made by code while a reload or rebuild runs are no choice by the user; without
    // this test they would save, load or open an editor in the middle of it.
    if (m_reloading)
        return;
    if (table == m_listTableView) {
        // A hidden List keeps a selected row, but changes to it must not load a record.
        if (m_listModel->columnCount() == 0 || currentTableViewName() != List)
            return;
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        int row = selected.isEmpty() ? -1 : selected.first().row();
        if (row < 0) {
            // With a single record, an emptied selection is undone: pending changes are dealt with
            // by the window and row 0 is selected again, with the handler held off so that it does
            // not call itself.
            if (m_listModel->rowCount() == 1) {
                m_window->saveIfDifferentRecord(nullptr);
                m_reloading = true;
                selectOnlyRow(table, 0);
                m_reloading = false;
            }
            row = 0;
        }
        const auto record = m_window->recordAtIndex(row);
        // The record already shown is not loaded again. For a different one, changes are saved
        // first, because loading replaces the current record that they belong to.
        if (!record || record != m_window->currentRecord()) {
            m_window->autoSaveChanges(false);
            m_window->loadRecordAtIndex(row);
        }
        if (m_window->settings()->fields().isEmpty())
            m_window->activateFreeformText();
    } else if (m_window->currentRecordNumberOfFields() > 0 && currentTableViewName() == Basic) {
        // Choosing a field in Basic opens its editor at once. The rows are then laid out again, so
        // the value of the field just left gets its new height.
        tableViewHit(table);
        updateLineWrapping();
    }
}

void EditorTableController::storeFieldWidth(const QString &identifier, float width)
{
    DatafileSettingsData *settings = m_window->settings();
    // A copy of the list: the changed map goes back into the list, and the list back into the
    // settings, or the new width would be lost. An unknown identifier changes nothing and does not
    // mark the settings as changed.
    QVariantList fields = settings->fields();
    for (QVariant &field : fields) {
        QVariantMap definition = field.toMap();
        if (definition.value(IdentifierKey).toString() != identifier)
            continue;
        definition.insert(WidthKey, double(width));
        field = definition;
        settings->setFields(fields);
        settings->setDatafileSettingsDidChange(true);
        return;
    }
}

void EditorTableController::tableViewColumnDidResize(ZPTableView *table, HXTableColumn *column)
{
    // Basic's widths are worked out by setupListTable and are not stored, and a clone does not
    // write widths to the settings.
    if (table != m_listTableView || !column || m_window->isClone())
        return;
    DatafileSettingsData *settings = m_window->settings();
    const float width
        = float(table->horizontalHeader()->sectionSize(table->columnWithIdentifier(column->identifier())));
    if (column->identifier() == EditorListTableModel::TextColumn) {
        settings->setTextColumnWidth(width);
        settings->setDatafileSettingsDidChange(true);
    } else {
        storeFieldWidth(column->identifier(), width);
    }
}

float EditorTableController::widthOf(const QString &string) const
{
    return HXStringCategories::widthOfStringWithFont(string, m_fieldFont);
}

// The larger of two measures: the text's width plus q, and the width the style asks for, with a
// point for the grid line. A text 80 wide with q 6 gives 86; if the style needs 90 and the grid is
// shown, the result is 91.
float EditorTableController::contentWidth(const ZPTableView *table, const QString &value, float q) const
{
    // A cell here keeps more room beside its text (the style's text margins and the grid line) than
    // the allowance q; a column fitted to its contents must show its widest value whole, not elided.
    QStyleOptionViewItem cell;
    cell.initFrom(table);
    cell.widget = table;
    cell.font = m_fieldFont;
    cell.fontMetrics = QFontMetrics(m_fieldFont);
    cell.text = value;
    cell.features = QStyleOptionViewItem::HasDisplay;
    const int needed = table->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), table).width()
        + (table->showGrid() ? 1 : 0);
    return std::max(widthOf(value) + q, float(needed));
}

void EditorTableController::adjustColumnWidthToHeaderContent(ZPTableView *table, HXTableColumn *column)
{
    if (!column || table->tableColumns().size() <= 1)
        return;
    DatafileSettingsData *settings = m_window->settings();
    // The smallest width is two font heights in pixels, so the field font needs a pixel size: Qt
    // reports -1 for a font set in points. The room q is an integer division, so size 13 gives 6.
    const float m = 2.0f * float(m_fieldFont.pixelSize());
    const float q = float(settings->fieldsFontSize() / 2);
    // setWidth makes the header report a resize. The flag keeps tableViewColumnDidResize out, and
    // the width is stored explicitly below.
    m_settingUp = true;
    if (column->identifier() == EditorListTableModel::TextColumn) {
        const float w = widthOf(settings->textName()) + q;
        // A title wider than the stored width leaves the text column as it is: with 300 stored, a
        // title needing 80 gives 80, and one needing 400 gives 300.
        const float width = w > settings->textColumnWidth() ? settings->textColumnWidth() : std::max(m, w);
        column->setWidth(width);
        settings->setTextColumnWidth(width);
        settings->setDatafileSettingsDidChange(true);
    } else {
        const float width = std::max(m, widthOf(column->headerCell()->title()) + q);
        column->setWidth(width);
        storeFieldWidth(column->identifier(), width);
    }
    m_settingUp = false;
}

void EditorTableController::adjustColumnWidthToFieldContent(ZPTableView *table, HXTableColumn *column)
{
    if (!column || table->tableColumns().size() <= 1)
        return;
    DatafileSettingsData *settings = m_window->settings();
    const float m = 2.0f * float(m_fieldFont.pixelSize());
    const float q = float(settings->fieldsFontSize() / 2);
    const bool text = column->identifier() == EditorListTableModel::TextColumn;
    float width = m;
    const int rows = m_listModel->rowCount();
    // Measures the value of each record in the list, so the time grows with the number of records.
    // Missing records are skipped, and an empty table leaves the smallest width m.
    for (int row = 0; row < rows; ++row) {
        const auto record = m_window->recordAtIndex(row);
        if (!record)
            continue;
        QString value;
        if (text) {
            const QString &all = record->textString();
            // Only the text's first line counts, so "abc\ndef" is measured as "abc".
            const qsizetype end = all.indexOf(QLatin1Char('\n'));
            value = end < 0 ? all : all.left(end);
            if (end < 0 && value.endsWith(QLatin1Char('\r')))
                value.chop(1);
        } else {
            value = record->fieldValue(column->identifier());
        }
        width = std::max(width, contentWidth(table, value, q));
    }
    m_settingUp = true;
    column->setWidth(width);
    if (text) {
        // The width is read back from the column, so the settings get what the column reports and
        // not the number requested.
        settings->setTextColumnWidth(float(column->width()));
        settings->setDatafileSettingsDidChange(true);
    } else {
        storeFieldWidth(column->identifier(), float(column->width()));
    }
    m_settingUp = false;
}

// Only widens a field's column. If the title needs 78, a column of 60 becomes 78 and is stored,
// while one of 120 stays. The text column is set to 300 without measuring.
void EditorTableController::adjustColumnWidthToLargerOfFieldOrHeaderContent(ZPTableView *, HXTableColumn *column)
{
    if (!column)
        return;
    m_settingUp = true;
    if (column->identifier() == EditorListTableModel::TextColumn) {
        column->setWidth(300.0);
    } else {
        const float hw = widthOf(column->headerCell()->title()) + float(m_window->settings()->fieldsFontSize() / 2);
        if (column->width() <= hw) {
            column->setWidth(hw);
            storeFieldWidth(column->identifier(), float(column->width()));
        }
    }
    m_settingUp = false;
}

void EditorTableController::adjustAllColumnsToMaximumContent()
{
    // Each column goes through all records again, so the work is columns times records.
    for (HXTableColumn *column : m_listTableView->tableColumns())
        adjustColumnWidthToFieldContent(m_listTableView, column);
}

void EditorTableController::adjustAllColumnsToLargerOfFieldOrHeaderContent()
{
    // The order gives the larger of the two widths: the columns are first fitted to their values
    // and then widened where the title needs more.
    adjustAllColumnsToMaximumContent();
    for (HXTableColumn *column : m_listTableView->tableColumns())
        adjustColumnWidthToLargerOfFieldOrHeaderContent(m_listTableView, column);
}

void EditorTableController::mouseDownInHeaderOfTableColumn(
    ZPTableView *table, HXTableColumn *column, Qt::KeyboardModifiers modifiers)
{
    if (table != m_listTableView)
        return;
    // Option is Alt, Control is Meta, Command is Ctrl.
    const bool option = modifiers & Qt::AltModifier;
    const bool control = modifiers & Qt::MetaModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool command = modifiers & Qt::ControlModifier;
    const QList<HXTableColumn *> columns = table->tableColumns();
    // Combinations with more keys are tested first. Option, Control and Shift together would also
    // satisfy the Option and Control test, and any Option combination the plain Option test. Shift
    // or Control alone does nothing.
    if (option && control && shift) {
        for (HXTableColumn *each : columns)
            adjustColumnWidthToHeaderContent(table, each);
    } else if (option && control) {
        adjustAllColumnsToMaximumContent();
    } else if (option && shift) {
        adjustColumnWidthToHeaderContent(table, column);
    } else if (option && command) {
        adjustAllColumnsToLargerOfFieldOrHeaderContent();
    } else if (option) {
        adjustColumnWidthToFieldContent(table, column);
    } else if (command) {
        adjustAllColumnsToLargerOfFieldOrHeaderContent();
    }
}

// Sets the window's sort column and returns the shared sort menu. The menu's actions carry no
// column, so this has to be set before the menu is shown. The menu belongs to the List table and
// the caller must not delete it.
QMenu *EditorTableController::menuForTableColumn(ZPTableView *table, HXTableColumn *column, int)
{
    if (table != m_listTableView || !column)
        return nullptr;
    const QVariantList fields = m_window->settings()->fields();
    // The index after the last field stands for the text column.
    int index = int(fields.size());
    if (column->identifier() != EditorListTableModel::TextColumn) {
        const int shownColumn = table->columnWithIdentifier(column->identifier());
        int shown = 0;
        for (int i = 0; i < fields.size(); ++i) {
            if (!DatafileSettingsData::fieldIsShown(fields.at(i).toMap()))
                continue;
            // Counts shown fields only, to turn a column into an index among all fields. With A
            // shown, B hidden and C shown, column 1 passes A, skips B and stops at C, index 2.
            if (shown++ == shownColumn) {
                index = i;
                break;
            }
        }
    }
    m_window->setSortColumn(index);
    return m_sortMenu;
}

// Basic uses only the row and List only the column. The text column gives an empty string, which
// acceptDrop takes as no field.
QString EditorTableController::fieldIdentifierAt(const ZPTableView *table, int column, int row) const
{
    if (table == m_basicTableView)
        return m_window->fieldInformationAtIndex(row).value(IdentifierKey).toString();
    const QString identifier = m_listModel->columnIdentifier(column);
    return identifier == EditorListTableModel::TextColumn ? QString() : identifier;
}

bool EditorTableController::acceptDrop(
    ZPTableView *table, const QString &text, const QPoint &pos, Qt::KeyboardModifiers modifiers, QObject *source)
{
    if (m_window->isClone() || m_window->nowSyncing())
        return false;
    const bool basic = table == m_basicTableView;
    const int column = table->columnAt(pos.x());
    const int row = table->rowAt(pos.y());
    // Refuses drops outside the cells and on List's last column, the free-form text, which is not
    // a field.
    if (column < 0 || row < 0 || row >= table->model()->rowCount()
        || (!basic && column == table->model()->columnCount() - 1)) {
        HXSound::beep();
        return false;
    }
    const auto targetRecord = basic ? m_window->currentRecord() : m_window->recordAtIndex(row);
    const QString targetField = fieldIdentifierAt(table, column, row);
    const auto sourceRecord = m_window->currentRecord();
    // The field the drag started from: m_currentField is a row in Basic and a column in List, so
    // it goes into a different argument for each.
    const QString sourceField
        = basic ? fieldIdentifierAt(table, 0, m_currentField) : fieldIdentifierAt(table, m_currentField, 0);
    if (!targetRecord || targetField.isEmpty()) {
        HXSound::beep();
        return false;
    }
    // The drag comes from this window when its source is the editor of one of this window's cells.
    ZPFieldEditor *editor = activeCellEditor();
    const bool withinWindow = editor && source == editor;
    // Text dropped back on the cell it came from would otherwise be inserted and then removed as a
    // move.
    if (targetRecord == sourceRecord && targetField == sourceField && m_window->tableViewActive() && withinWindow) {
        HXSound::beep();
        return false;
    }
    // A cell that already has a value is replaced only while Ctrl is held; otherwise the drop is
    // refused with a beep.
    if (!targetRecord->fieldValue(targetField).isEmpty() && !(modifiers & Qt::ControlModifier)) {
        HXSound::beep();
        return false;
    }
    targetRecord->fields().insert(targetField, EditorWindowController::cleanedFieldValue(text));
    targetRecord->modified();
    // Alt makes it a copy. Text from outside this window's cell editor is copied in either case,
    // as there is no source cell here to take it from.
    if (!(modifiers & Qt::AltModifier) && withinWindow && sourceRecord) {
        // A move: the dragged text leaves the cell, and what remains is stored at once, so that a
        // cancelled edit cannot lose it.
        editor->del();
        sourceRecord->fields().insert(sourceField, EditorWindowController::cleanedFieldValue(editor->text()));
        sourceRecord->modified();
    }
    // Both records are written by now, so the reload shows the source and the target cell with
    // their new values.
    reload();
    // A drop from elsewhere on the cell being edited replaces the editor's text too.
    const QModelIndex target = table->model()->index(row, basic ? 1 : column);
    if (ZPFieldEditor *open = table->cellEditor(); open && table->editingIndex() == target)
        open->setText(targetRecord->fieldValue(targetField));
    // Measured on the cleaned text, since that is what the cell now holds; the dropped text may
    // have a different length.
    const int length = int(EditorWindowController::cleanedFieldValue(text).size());
    // Captures by value, because it may run after this method has returned, once the drag is over.
    // In Basic the row is passed as the field, as selectRangeInField expects.
    const auto selectDropped = [this, table, basic, row, column, length] {
        if (basic)
            selectRangeInField(table, row, 0, Range { 0, length });
        else
            selectRangeInField(table, column, row, Range { 0, length });
        m_window->textDidChange();
    };
    // Selecting the dropped text closes the source cell's editor, which must outlive its own drag.
    if (withinWindow && editor->mayBeDragging())
        editor->afterDrag(selectDropped);
    else
        selectDropped();
    return true;
}

void EditorTableController::textDidEndEditing(int movement)
{
    QWidget *window = m_window->mainWindow();
    // An edit also ends when another window becomes active; moving on then would open an editor in
    // a window the user has just left.
    if (QApplication::activeWindow() != window || currentTableViewName() != Basic)
        return;
    const int fields = m_basicModel->rowCount();
    if (fields == 0)
        return;
    // The fields form a ring. With 5 fields, Tab or Return on row 4 goes to row 0, and a back tab
    // on row 0 goes to row 4. Any other way of ending the edit moves nowhere.
    int row;
    if (movement == ZPTableView::TabTextMovement || movement == ZPTableView::ReturnTextMovement)
        row = m_currentField + 1 < fields ? m_currentField + 1 : 0;
    else if (movement == ZPTableView::BacktabTextMovement)
        row = m_currentField - 1 >= 0 ? m_currentField - 1 : fields - 1;
    else
        return;
    moveToCell(m_basicTableView, row, 1);
}

// Moves between cells

void EditorTableController::moveToCell(ZPTableView *table, int row, int column)
{
    const QModelIndex index = table->model()->index(row, column);
    if (!index.isValid())
        return;
    // In Basic the handler is held off, because it would open the editor itself through
    // tableViewHit. In List it has to run, since a new row means that another record must be
    // loaded before its cell is edited.
    if (table == m_basicTableView) {
        m_reloading = true;
        selectOnlyRow(table, row);
        m_reloading = false;
    } else {
        selectOnlyRow(table, row);
    }
    // Tested after the selection, so a cell that takes no edits still gets its row selected.
    if (!(index.flags() & Qt::ItemIsEditable) || !zpTableViewShouldEditTableColumn(table, column, row))
        return;
    if (!openCellEditor(table, index, true))
        return;
    activateURLInField();
    m_currentField = table == m_basicTableView ? row : column;
    m_window->setLastHitField(m_currentField);
    // Choosing the row here does not pass through the selection handler, which would re-lay the
    // rows: the value just typed in the field left behind gets its wrapped height now.
    if (table == m_basicTableView) {
        if (DatafileSettingsData *settings = m_window->settings(); settings && settings->fieldWrapping())
            updateLineWrapping();
    }
}

void EditorTableController::editCell(int row, int column)
{
    // Row and column count as in the shown table: row 2, column 1 is the third field's value in
    // Basic, and the second column of the third record in List.
    moveToCell(currentTableView(), row, column);
}
