// The editor window's Basic and List tables on real datafiles: columns from the field definitions,
// the first line of the free-form text, row heights, typing, moves between fields, dropped text,
// links, column widths stored back, header fitting and the List cells' sort menu.

#include "categories/HXStringCategories.h"
#include "controllers/HXDocumentController.h"
#include "editor_helpers.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortCriteriaData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "platform/HXClock.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMimeData>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

namespace {
// The fixture's first, third and fourth records. The last digit of an identifier is the record's
// place counted from one, so IdD is the record at index 3.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");
const QString IdD = QStringLiteral("A0000000-0000-4000-8000-000000000004");
// The three fields in the order the fixture stores them. The tests use the numbers 0, 1 and 2 for
// Name, Phone and Email wherever a field index is expected.
const QString NameField = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString PhoneField = QStringLiteral("F0000000-0000-4000-8000-000000000002");
const QString EmailField = QStringLiteral("F0000000-0000-4000-8000-000000000003");

// Builds one entry for the Fields setting. The width of 150 is the value that the width tests
// compare with when nothing has been resized.
QVariantMap field(const QString &identifier, const QString &name, bool shown = true)
{
    QVariantMap definition { { QStringLiteral("Identifier"), identifier }, { QStringLiteral("Name"), name },
        { QStringLiteral("Width"), 150.0 } };
    // The Show key is written for hidden fields alone, so the shown fields also test that a
    // definition without the key counts as shown.
    if (!shown)
        definition.insert(QStringLiteral("Show"), false);
    return definition;
}

/// The fixture's fields with Name hidden.
QVariantList hiddenNameFields()
{
    return { field(NameField, QStringLiteral("Name"), false), field(PhoneField, QStringLiteral("Phone")),
        field(EmailField, QStringLiteral("Email")) };
}

// Gives the identifiers from left to right, so comparing the result checks the order of the
// columns as well as which ones exist.
QStringList columnIdentifiers(const ZPTableView *table)
{
    QStringList identifiers;
    for (const HXTableColumn *column : table->tableColumns())
        identifiers.append(column->identifier());
    return identifiers;
}
} // namespace

class TestTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelsPassTester();
    void columns_data();
    void columns();
    void firstLine_data();
    void firstLine();
    void withoutFieldsRowSelectionFocusesText();
    void typingCleansLineBreaks_data();
    void typingCleansLineBreaks();
    void typedValueIsSaved_data();
    void typedValueIsSaved();
    void clickedNameSelectsValue_data();
    void clickedNameSelectsValue();
    void keyMovesOneField_data();
    void keyMovesOneField();
    void drop_data();
    void drop();
    void dragOutOfCell_data();
    void dragOutOfCell();
    void dropOnEditedField_data();
    void dropOnEditedField();
    void resizedWidthReachesItsField();
    void headerFitting_data();
    void headerFitting();
    void fittedColumnsShowTheirValuesWhole_data();
    void fittedColumnsShowTheirValuesWhole();
    void sortMenuSortsByClickedColumn();
    void rowHeights_data();
    void rowHeights();
    void typedValueWrapsAfterMovingOn_data();
    void typedValueWrapsAfterMovingOn();
    void recordLinkInCell();
    void alternatingColors();
    void uneditableCellOpensNoEditor_data();
    void uneditableCellOpensNoEditor();
    void onlyShownTableReportsFocus_data();
    void onlyShownTableReportsFocus();

private:
    // Writes a copy of the fixture with the given settings laid over its own and returns the path,
    // or an empty string when the file can't be written. Each call within a test overwrites the
    // same contacts.qmx.
    QString makeDatafile(const QVariantMap &settings = {});
    // Returns null when the document doesn't open or its window doesn't become active, so callers
    // check the result before using it.
    EditorWindowController *open(const QVariantMap &settings = {});
    /// Starts editing (row, column) of the current table through the controller.
    ZPFieldEditor *editCell(EditorWindowController *window, int row, int column);
    // Sends the table a complete drag of plain text. An invalid index stands for a drop below the
    // last row.
    static void dropText(ZPTableView *table, const QModelIndex &index, const QString &text,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Replaced in init(), which deletes the previous directory, so each test and each data row
    // starts without the files of the one before.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// One case is uneditable because of its column, the other because of the window's state: the same
// Basic value cell takes an editor when nothing is syncing.
void TestTables::uneditableCellOpensNoEditor_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("syncing");
    QTest::newRow("List view, text column") << QStringLiteral("List") << false;
    QTest::newRow("Basic view while syncing") << QStringLiteral("Basic") << true;
}

void TestTables::uneditableCellOpensNoEditor()
{
    QFETCH(QString, mode);
    QFETCH(bool, syncing);
    // Qt warns "edit: editing failed" where an edit is asked of a cell that takes none.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("editing failed")));
    EditorWindowController *window = open({ { QStringLiteral("Mode"), mode } });
    QVERIFY(window);
    window->setNowSyncing(syncing);
    ZPTableView *table = window->editorTableController()->currentTableView();
    // The free-form text is the last List column, behind the fields. In Basic, column 0 holds the
    // field names and column 1 the values.
    const int column = mode == QLatin1String("List") ? table->model()->columnCount() - 1 : 1;
    // Checks the model's flags first, so that a missing editor below is known to come from a cell
    // that refuses editing.
    QVERIFY(!(table->model()->index(0, column).flags() & Qt::ItemIsEditable));
    QVERIFY(!editCell(window, 0, column));
}

// The number of switches is counted from the opening mode. Switching back and forth matters
// because a table that was shown before keeps a selection and a current cell when it is hidden.
void TestTables::onlyShownTableReportsFocus_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("switches");
    QTest::newRow("opened in Basic") << QStringLiteral("Basic") << 0;
    QTest::newRow("opened in List") << QStringLiteral("List") << 0;
    QTest::newRow("Basic, then List") << QStringLiteral("Basic") << 1;
    QTest::newRow("List, then Basic") << QStringLiteral("List") << 1;
    QTest::newRow("Basic, List, Basic") << QStringLiteral("Basic") << 2;
}

void TestTables::onlyShownTableReportsFocus()
{
    QFETCH(QString, mode);
    QFETCH(int, switches);
    EditorWindowController *window = open({ { QStringLiteral("Mode"), mode } });
    QVERIFY(window);
    for (int i = 0; i < switches; ++i)
        window->switchView();
    // A record load after the switch reselects the hidden List's row too.
    window->loadRecordAtIndex(1);

    // Counts the cells that accessibility clients would see as focused. A table without an
    // accessible table interface gives -1, so the comparison with 0 for the hidden table can't
    // pass just because there was nothing to count.
    const auto focusedCells = [](ZPTableView *table) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(table);
        QAccessibleTableInterface *cells = accessible ? accessible->tableInterface() : nullptr;
        if (!cells)
            return -1;
        int focused = 0;
        for (int row = 0; row < cells->rowCount(); ++row) {
            for (int column = 0; column < cells->columnCount(); ++column) {
                QAccessibleInterface *cell = cells->cellAt(row, column);
                focused += cell && cell->state().focused ? 1 : 0;
            }
        }
        return focused;
    };
    EditorTableController *tables = window->editorTableController();
    const bool list = tables->currentTableViewName() == QLatin1String("List");
    ZPTableView *shown = tables->currentTableView();
    ZPTableView *hidden = list ? tables->basicTableView() : tables->listTableView();
    // An even number of switches ends in the opening mode, an odd one in the other. For "Basic,
    // then List", both sides of the inner comparison are false, which gives true, and List must be
    // shown.
    QCOMPARE(list, (mode == QLatin1String("List")) == (switches % 2 == 0));
    QCOMPARE(focusedCells(hidden), 0);
    QVERIFY(focusedCells(shown) <= 1);
    // List must report exactly one focused cell, in the row of the record loaded above. Basic may
    // report none, which is why the check before this one sets just an upper limit.
    if (list) {
        QCOMPARE(focusedCells(shown), 1);
        QCOMPARE(shown->currentIndex().row(), 1);
    }
    // The hidden List still has the shown record's row selected, for the switch back.
    QVERIFY(tables->listTableView()->selectionModel()->isRowSelected(1));
}

void TestTables::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

// Runs before every data row. The clock is fixed so that modification dates can be compared
// exactly; drop() moves it forward later to make a change of date visible.
void TestTables::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

// Documents are closed while the fixed clock is still in force and before the next init() removes
// the directory that holds their files.
void TestTables::cleanup()
{
    EditorTestSupport::closeAllDocuments();
    HXClock::reset();
}

QString TestTables::makeDatafile(const QVariantMap &settings)
{
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    // Settings are merged by top-level key, and a given value replaces the fixture's whole value.
    // Passing Fields with one entry therefore leaves one field, not the fixture's three with one
    // changed.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(QStringLiteral("Settings"), merged);
    const QString path = m_dir->filePath(QStringLiteral("contacts.qmx"));
    // The empty path on failure makes open() fail at its document check, so a write error shows up
    // in the calling test.
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

EditorWindowController *TestTables::open(const QVariantMap &settings)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            makeDatafile(settings), true, &error));
    if (!document)
        return nullptr;
    QWidget *window = document->windowForSheet();
    window->activateWindow();
    // The tests depend on keyboard focus, which widgets get only in an active window. Giving up
    // here is clearer than letting later key presses go nowhere.
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    // Null when the document has no window controller or it is of another class. value(0) covers
    // the empty list, where at(0) would assert.
    return dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
}

ZPFieldEditor *TestTables::editCell(EditorWindowController *window, int row, int column)
{
    EditorTableController *tables = window->editorTableController();
    // Focus goes to the table first, so the edit starts as it would for a user who is working in
    // that table.
    tables->currentTableView()->setFocus();
    tables->editCell(row, column);
    // Null when no editor was opened, which uneditableCellOpensNoEditor() relies on.
    return tables->currentTableView()->cellEditor();
}

void TestTables::dropText(
    ZPTableView *table, const QModelIndex &index, const QString &text, Qt::KeyboardModifiers modifiers)
{
    QMimeData mime;
    mime.setText(text);
    // An invalid index has no rectangle, so the point is taken two pixels above the bottom edge of
    // the viewport. That lies past the last row as long as the rows don't fill the viewport.
    const QPoint pos = index.isValid() ? table->visualRect(index).center() : QPoint(5, table->viewport()->height() - 2);
    // A drag reaches a widget as enter, move and drop, and item views take these events on their
    // viewport. Keep the order: the view prepares for the drop during the first two. sendEvent()
    // returns after the event is handled, so the local mime data lives long enough and callers can
    // check the result at once.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(table->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(table->viewport(), &move);
    QDropEvent event(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(table->viewport(), &event);
}

void TestTables::modelsPassTester()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    EditorTableController *tables = window->editorTableController();
    // Both testers stay attached for the rest of the function and check the models again on every
    // change signal. Moving between records, switching views and rebuilding the columns below is
    // therefore the actual test, and a wrong or missing signal is reported as a test failure.
    QAbstractItemModelTester basic(tables->basicModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester list(tables->listModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    window->goToNextRecord();
    window->switchView();
    window->goToLastRecord();
    window->setupTables();
    window->settings()->setFields({ field(NameField, QStringLiteral("Name")) });
    window->setupTables();
    // With one field left, Basic has one row. List has two columns, since the Text column follows
    // the fields.
    QCOMPARE(tables->basicModel()->rowCount(), 1);
    QCOMPARE(tables->listModel()->columnCount(), 2);
}

// Hiding a field removes its List column but not its Basic row, so the second case expects two
// field columns and three rows. The Text column is 300 wide beside other columns and 3000 when it
// stands alone.
void TestTables::columns_data()
{
    QTest::addColumn<QVariantList>("fields");
    QTest::addColumn<QStringList>("identifiers");
    QTest::addColumn<int>("basicRows");
    QTest::addColumn<int>("textWidth");
    QTest::newRow("all shown") << QVariantList { field(NameField, QStringLiteral("Name")),
        field(PhoneField, QStringLiteral("Phone")) }
                               << QStringList { NameField, PhoneField, QStringLiteral("Text") } << 2 << 300;
    QTest::newRow("hidden field") << hiddenNameFields()
                                  << QStringList { PhoneField, EmailField, QStringLiteral("Text") } << 3 << 300;
    QTest::newRow("no fields") << QVariantList() << QStringList { QStringLiteral("Text") } << 0 << 3000;
}

void TestTables::columns()
{
    QFETCH(QVariantList, fields);
    QFETCH(QStringList, identifiers);
    QFETCH(int, basicRows);
    QFETCH(int, textWidth);
    EditorWindowController *window = open({ { QStringLiteral("Fields"), fields } });
    QVERIFY(window);
    EditorTableController *tables = window->editorTableController();
    QCOMPARE(columnIdentifiers(tables->listTableView()), identifiers);
    // The header is compared as well as the column objects, because the two are separate lists
    // that have to agree.
    QCOMPARE(tables->listTableView()->horizontalHeader()->count(), identifiers.size());
    QCOMPARE(tables->basicModel()->rowCount(), basicRows);
    HXTableColumn *text = tables->listTableView()->tableColumnWithIdentifier(QStringLiteral("Text"));
    // The column's identifier is the fixed word Text, while its title is the name shown to the
    // user. Code that looks for the column must use the identifier.
    QCOMPARE(text->headerCell()->title(), QStringLiteral("Notes"));
    QCOMPARE(qRound(text->width()), textWidth);
    // The Text column comes last, so its index is the number of shown fields. It shows the first
    // line of the record's free-form text and can't be edited in place.
    QCOMPARE(tables->listModel()->index(0, identifiers.size() - 1).data().toString(), QStringLiteral("First record."));
    QVERIFY(!(tables->listModel()->index(0, identifiers.size() - 1).flags() & Qt::ItemIsEditable));
    // A hidden field keeps its Basic row.
    if (basicRows == 3)
        QCOMPARE(tables->basicModel()->index(0, 1).data().toString(), QStringLiteral("Alice Archer"));
    // The row height is a float and header sections are whole pixels, so the value is cut and not
    // rounded. A height of 18.75 would give 18.
    QCOMPARE(tables->listTableView()->verticalHeader()->defaultSectionSize(), int(tables->listViewRowHeight()));
}

void TestTables::firstLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // One character more than the limit of 300, so a limit that is off by one fails here.
    const QString long301 = QString(301, QLatin1Char('x'));
    QTest::newRow("two lines") << QStringLiteral("one\ntwo") << QStringLiteral("one");
    QTest::newRow("301 characters") << long301 + QStringLiteral("\nrest") << long301.left(300);
    QTest::newRow("no line feed") << QStringLiteral("whole text") << QStringLiteral("whole text");
    QTest::newRow("long without line feed") << long301 << long301.left(300);
    // The first line is empty when the text starts with a line feed. The model doesn't look
    // further for a line with content.
    QTest::newRow("leading line feed") << QStringLiteral("\nsecond") << QString();
}

void TestTables::firstLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // firstLine() is static and needs neither a window nor a datafile, which makes the edge cases
    // cheap to test here.
    QCOMPARE(EditorListTableModel::firstLine(text), shown);
}

// With no fields, the List holds nothing but the uneditable Text column. Selecting a row then has
// no cell to edit, so the focus goes to the free-form text of the record just selected.
void TestTables::withoutFieldsRowSelectionFocusesText()
{
    EditorWindowController *window
        = open({ { QStringLiteral("Fields"), QVariantList() }, { QStringLiteral("Mode"), QStringLiteral("List") } });
    QVERIFY(window);
    ZPTableView *list = window->editorTableController()->listTableView();
    QCOMPARE(window->modeTabView()->currentWidget(), list);
    QCOMPARE(list->horizontalHeader()->sectionSize(0), 3000);
    const QModelIndex third = list->model()->index(2, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
    QCOMPARE(window->currentRecord()->identifier(), IdC);
    // Asks the main window for its focus widget, which shows that the click on the list passed the
    // focus on and didn't keep it.
    QCOMPARE(window->mainWindow()->focusWidget(), window->freeformTextView());
}

void TestTables::typingCleansLineBreaks_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("liveWrapping");
    QTest::newRow("tab typed") << QStringLiteral("Basic") << QStringLiteral("a\tb") << false << false;
    QTest::newRow("lines pasted") << QStringLiteral("Basic") << QStringLiteral("a\nb\r\nc") << true << false;
    QTest::newRow("lines pasted, live wrapping")
        << QStringLiteral("Basic") << QStringLiteral("a\nb\r\nc") << true << true;
    // U+2028 and U+2029 are Unicode's line and paragraph separators. They break lines in a text
    // layout just as line feeds do, so they are cleaned too.
    QTest::newRow("separators pasted, List")
        << QStringLiteral("List") << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029) << true
        << false;
}

void TestTables::typingCleansLineBreaks()
{
    QFETCH(QString, mode);
    QFETCH(QString, input);
    QFETCH(bool, paste);
    QFETCH(bool, liveWrapping);
    // Both wrapping settings are switched together, so the last Basic case pastes into an editor
    // that wraps while typing and must still clean the breaks.
    EditorWindowController *window = open({ { QStringLiteral("Mode"), mode },
        { QStringLiteral("FieldWrapping"), liveWrapping }, { QStringLiteral("LiveFieldWrapping"), liveWrapping } });
    QVERIFY(window);
    // Both positions are the Name field of the first record: row 0 in Basic's value column, column
    // 0 in List. One expected field therefore serves both modes.
    ZPFieldEditor *editor = editCell(window, 0, mode == QLatin1String("Basic") ? 1 : 0);
    QVERIFY(editor);
    // The checks below compare the whole text with the input alone, so the old value must be gone.
    // One Backspace does this because the edit starts with the value selected.
    QTest::keyClick(editor, Qt::Key_Backspace);
    if (paste) {
        QGuiApplication::clipboard()->setText(input);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    } else {
        editor->insert(input); // an input method's text, as a key press of a tab would give
    }
    QString expected = input;
    // Each break character becomes one space and none are joined, so the length stays the same.
    // "a\nb\r\nc" becomes "a b  c", six characters before and after, with two spaces for the
    // carriage return and line feed.
    for (QChar &c : expected)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            c = QLatin1Char(' ');
    QCOMPARE(editor->text(), expected);
    // Cleaning replaces text in the editor, which could move the cursor. It must end up behind the
    // inserted text, so that further typing continues there.
    QCOMPARE(editor->cursorPosition(), int(expected.size()));
    // The record counts as dirty while the cell is still being edited, before endEditing()
    // finishes the edit.
    QVERIFY(window->currentRecordDirty());
    window->endEditing();
    QCOMPARE(window->currentRecord()->fieldValue(NameField), expected);
}

void TestTables::typedValueIsSaved_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Both rows reach the first record's Phone field: the second row in Basic, the second column
    // in List.
    QTest::newRow("Basic") << QStringLiteral("Basic") << 1 << 1;
    QTest::newRow("List") << QStringLiteral("List") << 0 << 1;
}

void TestTables::typedValueIsSaved()
{
    // Typing in a cell, then saving while the cell is still being edited.
    QFETCH(QString, mode);
    QFETCH(int, row);
    QFETCH(int, column);
    EditorWindowController *window = open({ { QStringLiteral("Mode"), mode } });
    QVERIFY(window);
    DatafileDocument *document = window->datafileDocument();
    QVERIFY(!document->isDocumentEdited());
    ZPFieldEditor *editor = editCell(window, row, column);
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("9"));
    // The expected value is read from the editor, since the 9 may replace the old number or be
    // added to it. The test is about saving and holds in both cases.
    const QString typed = editor->text();
    QVERIFY(typed.endsWith(u'9'));
    // Typing alone marks the document as edited. Without that, closing the window in the middle of
    // an edit could lose the value without a question.
    QVERIFY(document->isDocumentEdited());
    QVERIFY(document->saveDocument());
    QVERIFY(!document->isDocumentEdited());
    // Reads the file back from disk instead of asking the record in memory, so the check covers
    // the writing of the unfinished edit too.
    const QVariantMap saved = HXPropertyList::readFile(document->fileName()).toMap();
    const QVariantMap record
        = saved.value(QStringLiteral("Records")).toMap().value(IdA).toMap().value(QStringLiteral("Fields")).toMap();
    QCOMPARE(record.value(PhoneField).toString(), typed);
}

void TestTables::clickedNameSelectsValue_data()
{
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("selected: typing replaces it") << true << true;
    QTest::newRow("not selected: typing adds to it") << false << false;
}

void TestTables::clickedNameSelectsValue()
{
    // A click on a field's name in the Basic view edits its value, selected when the preference says so.
    QFETCH(bool, highlight);
    QFETCH(bool, replaced);
    // Set before the window opens and removed at the end, so that later tests run with the default
    // again.
    HXUserDefaults::standardUserDefaults().setBool(highlight, QStringLiteral("GeneralHighlightFieldText"));
    EditorWindowController *window = open({ { QStringLiteral("Mode"), QStringLiteral("Basic") } });
    QVERIFY(window);
    ZPTableView *table = window->editorTableController()->currentTableView();
    const QModelIndex value = table->model()->index(1, 1);
    const QString before = value.data(Qt::EditRole).toString();
    // With an empty value both cases would end as "Z", and the test couldn't tell replacing from
    // adding.
    QVERIFY(!before.isEmpty());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(value.siblingAtColumn(0)).center());
    ZPFieldEditor *editor = table->cellEditor();
    QVERIFY(editor);
    // The click was on the name in column 0, but the editor belongs to the value beside it in
    // column 1.
    QCOMPARE(table->editingIndex(), value);
    // The key goes to whichever widget has the focus, not straight to the editor. This also proves
    // that the click moved the focus into the cell.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Z"));
    QCOMPARE(editor->text(), replaced ? QStringLiteral("Z") : before + QStringLiteral("Z"));
    HXUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("GeneralHighlightFieldText"));
}

// The start and target are field numbers, not table positions. In Basic, Tab, Backtab and Return
// move between the rows of one record; in List, Tab moves along the row and Return goes down to
// the next record in the same column.
void TestTables::keyMovesOneField_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("startField");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("record");
    QTest::newRow("Basic Tab") << QStringLiteral("Basic") << int(Qt::Key_Tab) << 0 << 1 << IdA;
    QTest::newRow("Basic Tab wraps") << QStringLiteral("Basic") << int(Qt::Key_Tab) << 2 << 0 << IdA;
    QTest::newRow("Basic Backtab wraps") << QStringLiteral("Basic") << int(Qt::Key_Backtab) << 0 << 2 << IdA;
    QTest::newRow("Basic Return") << QStringLiteral("Basic") << int(Qt::Key_Return) << 1 << 2 << IdA;
    QTest::newRow("List Tab") << QStringLiteral("List") << int(Qt::Key_Tab) << 0 << 1 << IdA;
    // Email is field 2 and the Text column comes after it. Text takes no editor, so Tab goes on to
    // field 0 of the same record.
    QTest::newRow("List Tab skips Text") << QStringLiteral("List") << int(Qt::Key_Tab) << 2 << 0 << IdA;
    QTest::newRow("List Return: next record") << QStringLiteral("List") << int(Qt::Key_Return) << 1 << 1
                                              << QStringLiteral("A0000000-0000-4000-8000-000000000002");
}

void TestTables::keyMovesOneField()
{
    QFETCH(QString, mode);
    QFETCH(int, key);
    QFETCH(int, startField);
    QFETCH(int, field);
    QFETCH(QString, record);
    EditorWindowController *window = open({ { QStringLiteral("Mode"), mode } });
    QVERIFY(window);
    const bool basic = mode == QLatin1String("Basic");
    EditorTableController *tables = window->editorTableController();
    // A field is a row in Basic and a column in List, so the arguments change places.
    ZPFieldEditor *editor = basic ? editCell(window, startField, 1) : editCell(window, 0, startField);
    QVERIFY(editor);
    QCOMPARE(tables->currentField(), startField);
    // Keyboards send Backtab with Shift held down, so the simulated key carries the modifier too.
    QTest::keyClick(editor, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    // The next editor may open after the key press has returned, so the test waits for one that
    // differs from the old. Reading currentField() or editingIndex() earlier could give the state
    // before the move.
    QTRY_VERIFY(tables->currentTableView()->cellEditor() && tables->currentTableView()->cellEditor() != editor);
    QCOMPARE(tables->currentField(), field);
    QCOMPARE(window->currentRecord()->identifier(), record);
    const QModelIndex editing = tables->currentTableView()->editingIndex();
    // Compares the cell that is really being edited with the controller's own field number, since
    // the two are stored apart and could drift.
    QCOMPARE(basic ? editing.row() : editing.column(), field);
    QVERIFY(tables->currentTableView()->cellEditor()->hasSelectedText()
        || tables->currentTableView()->cellEditor()->text().isEmpty());
}

// A row of -1 makes an invalid index, which dropText() turns into a point below the last row. In
// List the Name field is hidden, so columns 0, 1 and 2 are Phone, Email and Text.
void TestTables::drop_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("target"); // record identifier
    QTest::addColumn<QString>("targetField");
    QTest::addColumn<QString>("stored"); // empty: refused with a beep
    const int none = Qt::NoModifier;
    // On macOS, Qt reports the Command key as ControlModifier and the Control key as MetaModifier.
    // The header tests follow the same mapping.
    const int command = Qt::ControlModifier;
    const QString dropped = QStringLiteral("dropped text");
    // Record D (the shown one in Basic) has only a name.
    QTest::newRow("empty field") << QStringLiteral("Basic") << 1 << 1 << none << IdD << PhoneField << dropped;
    QTest::newRow("field with a value beeps")
        << QStringLiteral("Basic") << 0 << 1 << none << IdD << NameField << QString();
    QTest::newRow("Command replaces") << QStringLiteral("Basic") << 0 << 1 << command << IdD << NameField << dropped;
    QTest::newRow("List: another record's field")
        << QStringLiteral("List") << 3 << 1 << none << IdD << EmailField << dropped;
    QTest::newRow("List: Text column beeps")
        << QStringLiteral("List") << 3 << 2 << command << IdD << QString() << QString();
    QTest::newRow("past the last row beeps")
        << QStringLiteral("List") << -1 << 0 << command << IdD << QString() << QString();
}

void TestTables::drop()
{
    QFETCH(QString, mode);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, modifiers);
    QFETCH(QString, target);
    QFETCH(QString, targetField);
    QFETCH(QString, stored);
    // List: the hidden Name field comes before the shown columns Phone and Email.
    EditorWindowController *window = open({ { QStringLiteral("Mode"), mode },
        { QStringLiteral("Fields"),
            mode == QLatin1String("List") ? hiddenNameFields()
                                          : QVariantList { field(NameField, QStringLiteral("Name")),
                                              field(PhoneField, QStringLiteral("Phone")) } },
        { QStringLiteral("OpenToRecord"), 4 } });
    QVERIFY(window);
    // In List the first record is loaded, so the drop on record D hits one that isn't shown. Basic
    // shows a single record, so D itself has to be the current one there.
    if (mode == QLatin1String("List"))
        window->loadRecordAtIndex(0);
    else
        window->loadRecordAtIndex(3);
    const auto record = window->recordForIdentifier(target);
    const QString before = targetField.isEmpty() ? QString() : record->fieldValue(targetField);
    const QDateTime modifiedBefore = record->modifiedDate();
    // The clock moves on from init()'s January date after the old modification date is kept. A
    // record stamped by the drop then differs clearly from one left alone.
    HXClock::setNow(QDateTime(QDate(2025, 6, 1), QTime(0, 0), Qt::UTC));
    ZPTableView *table = window->editorTableController()->currentTableView();
    const int beeps = HXSound::beepCount();
    // The dropped text has a tab where the expected value has a space, so an accepted drop is also
    // checked for the cleaning that typing gets.
    dropText(
        table, table->model()->index(row, column), QStringLiteral("dropped\ttext"), Qt::KeyboardModifiers(modifiers));
    if (stored.isEmpty()) {
        // A refused drop gives exactly one beep and leaves both the value and the modification
        // date as they were.
        QCOMPARE(HXSound::beepCount(), beeps + 1);
        if (!targetField.isEmpty())
            QCOMPARE(record->fieldValue(targetField), before);
        QCOMPARE(record->modifiedDate(), modifiedBefore);
        return;
    }
    QCOMPARE(HXSound::beepCount(), beeps);
    QCOMPARE(record->fieldValue(targetField), stored);
    // The record dropped on is marked modified, also when another record is shown.
    QCOMPARE(record->modifiedDate(), HXClock::now());
    QVERIFY(window->datafileDocument()->isDocumentEdited());
    ZPFieldEditor *editor = table->cellEditor();
    QVERIFY(editor);
    // After the drop the field is being edited with the new text selected, so the user can type
    // over it at once.
    QCOMPARE(editor->selectedText(), stored);
}

void TestTables::dragOutOfCell_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("source");
    // The dragged word starts at character 4 of "Dan Drake", so a move leaves "Dan " with its
    // trailing space. The remainder isn't trimmed.
    QTest::newRow("move") << int(Qt::NoModifier) << QStringLiteral("Dan ");
    QTest::newRow("Option copies") << int(Qt::AltModifier) << QStringLiteral("Dan Drake");
}

void TestTables::dragOutOfCell()
{
    QFETCH(int, modifiers);
    QFETCH(QString, source);
    EditorWindowController *window = open({ { QStringLiteral("OpenToRecord"), 4 } });
    QVERIFY(window);
    window->loadRecordAtIndex(3);
    const auto record = window->currentRecord();
    QCOMPARE(record->identifier(), IdD);
    ZPFieldEditor *editor = editCell(window, 0, 1);
    QVERIFY(editor);
    // Four characters in and five long: "Drake", the same text that is passed to acceptDrop()
    // below. A move takes the selection out of the source, so the two have to match.
    editor->setSelection(4, 5);
    ZPTableView *table = window->basicTableView();
    // The drag's source is this window's cell editor.
    QVERIFY(window->editorTableController()->acceptDrop(table, QStringLiteral("Drake"),
        table->visualRect(table->model()->index(1, 1)).center(), Qt::KeyboardModifiers(modifiers), editor));
    QCOMPARE(record->fieldValue(PhoneField), QStringLiteral("Drake"));
    // What remains in the source field is stored at once, so a cancelled edit keeps it.
    QCOMPARE(record->fieldValue(NameField), source);
    // Escape cancels the edit that the drop opened. Both stored values must survive this, which
    // would fail if either were still waiting in an editor.
    if (ZPFieldEditor *open = table->cellEditor())
        QTest::keyClick(open, Qt::Key_Escape);
    window->endEditing();
    QCOMPARE(record->fieldValue(NameField), source);
    QCOMPARE(record->fieldValue(PhoneField), QStringLiteral("Drake"));
}

void TestTables::dropOnEditedField_data()
{
    QTest::addColumn<bool>("fromCellEditor");
    QTest::newRow("from this window's cell editor: refused") << true;
    QTest::newRow("from elsewhere: accepted") << false;
}

void TestTables::dropOnEditedField()
{
    QFETCH(bool, fromCellEditor);
    EditorWindowController *window = open({ { QStringLiteral("OpenToRecord"), 4 } });
    QVERIFY(window);
    ZPFieldEditor *editor = editCell(window, 0, 1);
    QVERIFY(editor);
    editor->setSelection(0, 3);
    ZPTableView *table = window->basicTableView();
    const int beeps = HXSound::beepCount();
    // Command is held in both cases, so a filled field would normally accept the text. The refusal
    // can then come only from the drag's source being the editor of the same window.
    const bool accepted = window->editorTableController()->acceptDrop(table, QStringLiteral("New"),
        table->visualRect(table->model()->index(0, 1)).center(), Qt::ControlModifier,
        fromCellEditor ? static_cast<QObject *>(editor) : nullptr);
    QCOMPARE(accepted, !fromCellEditor);
    QCOMPARE(HXSound::beepCount(), beeps + (fromCellEditor ? 1 : 0));
    window->endEditing();
    // No record is loaded explicitly here, so the window shows the one chosen by OpenToRecord,
    // which lies after record D. An accepted drop replaces its whole name, not just the three
    // selected characters.
    QCOMPARE(window->currentRecord()->fieldValue(NameField),
        fromCellEditor ? QStringLiteral("Eve Evans") : QStringLiteral("New"));
}

void TestTables::resizedWidthReachesItsField()
{
    EditorWindowController *window = open(
        { { QStringLiteral("Mode"), QStringLiteral("List") }, { QStringLiteral("Fields"), hiddenNameFields() } });
    QVERIFY(window);
    ZPTableView *list = window->editorTableController()->listTableView();
    // Clears the flag after the window has been set up, so that the check below sees the change
    // made by the resize and not one left from opening.
    window->settings()->setDatafileSettingsDidChange(false);
    list->horizontalHeader()->resizeSection(1, 222); // Email, after the hidden Name and Phone
    const QVariantList fields = window->settings()->fields();
    // List column 1 belongs to field 2, since the hidden Name still counts among the fields. Using
    // the column number as the field index would store 222 in Phone.
    QCOMPARE(fields.at(0).toMap().value(QStringLiteral("Width")).toDouble(), 150.0);
    QCOMPARE(fields.at(1).toMap().value(QStringLiteral("Width")).toDouble(), 150.0);
    QCOMPARE(fields.at(2).toMap().value(QStringLiteral("Width")).toDouble(), 222.0);
    QVERIFY(window->settings()->datafileSettingsDidChange());
    // Section 2 is the Text column. It isn't one of the fields, so its width goes to a setting of
    // its own.
    list->horizontalHeader()->resizeSection(2, 333);
    QCOMPARE(window->settings()->textColumnWidth(), 333.0f);
}

// The three keys together fit every column to its title. Shift or Control alone is an ordinary
// click, which leaves the stored widths of 150 and 300.
void TestTables::headerFitting_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("Option+Control+Shift") << int(Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier) << true;
    QTest::newRow("Shift alone") << int(Qt::ShiftModifier) << false;
    QTest::newRow("Control alone") << int(Qt::MetaModifier) << false;
}

void TestTables::headerFitting()
{
    QFETCH(int, modifiers);
    QFETCH(bool, fitted);
    EditorWindowController *window = open({ { QStringLiteral("Mode"), QStringLiteral("List") } });
    QVERIFY(window);
    EditorTableController *tables = window->editorTableController();
    ZPTableView *list = tables->listTableView();
    QHeaderView *header = list->horizontalHeader();
    // Ten pixels into the first section keeps the click away from the section's edge, where the
    // header would start a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
        QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    const QFont font = tables->fieldFont();
    // The smallest width is 26. q is 6 and not 6.5, because 13 / 2 is an integer division before
    // it becomes a float. A title 40 wide gives 46, and one 15 wide gives 21, which is raised to
    // 26.
    const float m = 2.0f * 13;
    const float q = 13 / 2;
    const QVariantList fields = window->settings()->fields();
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = fields.at(i).toMap().value(QStringLiteral("Name")).toString();
        const float expected = fitted ? std::max(m, HXStringCategories::widthOfStringWithFont(name, font) + q) : 150.0f;
        // The width is checked in the column and in the settings, since fitting must be stored
        // like a resize by hand.
        QCOMPARE(float(list->tableColumnAt(i)->width()), expected);
        QCOMPARE(fields.at(i).toMap().value(QStringLiteral("Width")).toFloat(), expected);
    }
    // The Text column never grows past the stored width.
    QCOMPARE(float(list->tableColumnAt(3)->width()),
        fitted ? std::max(m, HXStringCategories::widthOfStringWithFont(QStringLiteral("Notes"), font) + q) : 300.0f);
}

void TestTables::fittedColumnsShowTheirValuesWhole_data()
{
    // How many columns to check depends on what the click fits: the clicked one, all four, or the
    // three fields without Text.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("checkedColumns"); // from the left
    QTest::newRow("Option: this column to its contents") << int(Qt::AltModifier) << 1;
    QTest::newRow("Option+Control: every column to its contents") << int(Qt::AltModifier | Qt::MetaModifier) << 4;
    // The larger-of rule gives the Text column 300 whatever it holds.
    QTest::newRow("Command: every column to the larger of both") << int(Qt::ControlModifier) << 3;
}

void TestTables::fittedColumnsShowTheirValuesWhole()
{
    QFETCH(int, modifiers);
    QFETCH(int, checkedColumns);
    EditorWindowController *window = open({ { QStringLiteral("Mode"), QStringLiteral("List") } });
    QVERIFY(window);
    ZPTableView *list = window->editorTableController()->listTableView();
    QHeaderView *header = list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
        QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    // QTableView declares sizeHintForColumn() protected, while it is public in QAbstractItemView.
    // The base pointer makes the call possible.
    QAbstractItemView *view = list;
    for (int column = 0; column < checkedColumns; ++column) {
        // What the cells need to draw every value unelided, as the table itself measures it.
        const int needed = view->sizeHintForColumn(column);
        // The column may be wider than its contents need but not narrower. A single missing pixel
        // is enough for the cell to shorten its text with an ellipsis.
        QVERIFY2(header->sectionSize(column) >= needed,
            qPrintable(QStringLiteral("column %1: %2 < %3").arg(column).arg(header->sectionSize(column)).arg(needed)));
        // The column object and the header section each hold a width, and fitting must leave them
        // equal.
        QCOMPARE(float(list->tableColumnAt(column)->width()), float(header->sectionSize(column)));
    }
}

void TestTables::sortMenuSortsByClickedColumn()
{
    EditorWindowController *window = open(
        { { QStringLiteral("Mode"), QStringLiteral("List") }, { QStringLiteral("Fields"), hiddenNameFields() } });
    QVERIFY(window);
    ZPTableView *list = window->editorTableController()->listTableView();
    const QPoint pos = list->visualRect(list->model()->index(1, 0)).center(); // the Phone column
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
    // Asks for the menu directly instead of sending the event, so the test isn't held up by an
    // open popup.
    QMenu *menu = list->menuForEvent(&event);
    QVERIFY(menu);
    // The clicked column is translated into a field number that counts hidden fields: column 0 of
    // the List is field 1.
    QCOMPARE(window->sortColumn(), 1); // Phone's index among all fields
    // The menu's actions are found by object name, so the test doesn't depend on their titles.
    QAction *reverse = menu->findChild<QAction *>(QStringLiteral("sortAlphaReverse:"));
    QVERIFY(reverse);
    reverse->trigger();
    // Descending by phone: 555-0105, 555-0102, 555-0101, then "555\t0103"... as text; Dan has none.
    QStringList phones;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        phones.append(list->model()->index(row, 0).data().toString());
    // The expected order is made from the shown values themselves, descending and without regard
    // to case. An empty phone is smaller than any text and so comes last.
    QStringList sorted = phones;
    std::sort(sorted.begin(), sorted.end(),
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) > 0; });
    QCOMPARE(phones, sorted);
    // The catalog sorts by new criteria; the datafile's stored criteria keep their sort keys.
    const auto used = std::dynamic_pointer_cast<SortCriteriaData>(window->catalog()->criteria());
    QVERIFY(used);
    QCOMPARE(used->primaryFieldIdentifier(), PhoneField);
    QVERIFY(used->descending());
    QVERIFY(!used->caseSensitive());
    QVERIFY(used->secondaryFieldIdentifier().isNull());
    const auto stored = window->settings()->criteria();
    QCOMPARE(stored->primaryFieldIdentifier(), QStringLiteral("Text"));
    QVERIFY(!stored->descending());
    // After sorting, the record at the top of the new order is the current one.
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QVERIFY(window->datafileDocument()->isDocumentEdited());

    // The Text column sorts by the free-form text.
    const QPoint textPos = list->visualRect(list->model()->index(0, 2)).center();
    QContextMenuEvent textEvent(QContextMenuEvent::Mouse, textPos, list->viewport()->mapToGlobal(textPos));
    QVERIFY(list->menuForEvent(&textEvent));
    // Text is the third column on screen but gets number 3, one past the last field index, because
    // the hidden Name is counted here as well.
    QCOMPARE(window->sortColumn(), 3);
}

// Both ways of finding the height must satisfy the same checks. The flag is passed on as
// FieldWrappingCriteria, with true for the estimate and false for the measured height.
void TestTables::rowHeights_data()
{
    QTest::addColumn<bool>("speed");
    QTest::newRow("estimate") << true;
    QTest::newRow("measured") << false;
}

void TestTables::rowHeights()
{
    QFETCH(bool, speed);
    EditorWindowController *window
        = open({ { QStringLiteral("FieldWrapping"), true }, { QStringLiteral("FieldWrappingCriteria"), speed } });
    QVERIFY(window);
    EditorTableController *tables = window->editorTableController();
    const QFont font = window->settings()->fieldsFont();
    const QFontMetricsF metrics(font);
    // One line is the font's ascent and descent plus 3.25, rounded by adding 0.5 and cutting. With
    // 12 and 3 this gives 18.75, so 18. The measured height of "Tg" is used instead when it is
    // larger.
    const float t = std::trunc(float(metrics.ascent() + metrics.descent() + 13 * 0.25 + 0.5));
    const float h = std::max(t, HXStringCategories::heightOfStringWithFont(QStringLiteral("Tg"), font));
    QCOMPARE(tables->listViewRowHeight(), h);

    // 400 characters, more than one line of the column holds. The value goes straight into the
    // record without an editor, so the tables must be reloaded to notice it.
    window->currentRecord()->fields().insert(EmailField, QStringLiteral("word ").repeated(80));
    window->reloadTables();
    ZPTableView *basic = window->basicTableView();
    const float wrapped = tables->heightOfRow(basic, 2);
    QVERIFY(wrapped >= 2 * h);
    // A wrapped row is a whole number of lines high. Without this, the last line would be cut or
    // leave a gap.
    QCOMPARE(std::fmod(wrapped, h), 0.0f);
    QCOMPARE(basic->verticalHeader()->sectionSize(2), int(wrapped));
    QCOMPARE(tables->heightOfRow(basic, 3 - 2), h); // a short value keeps one line
    // Wrapping affects Basic alone. A List row stays one line high whatever its record holds.
    QCOMPARE(tables->heightOfRow(tables->listTableView(), 0), h);

    // A squeezed window leaves the values column no width: the height stays bounded.
    basic->horizontalHeader()->setStretchLastSection(false);
    basic->horizontalHeader()->resizeSection(1, 0);
    const float squeezed = tables->heightOfRow(basic, 2);
    // A width of zero could make a height worked out by division infinite. The result has to be
    // finite, no smaller than the normal wrapped height and at most 4000.
    QVERIFY(std::isfinite(squeezed));
    QVERIFY(squeezed >= wrapped);
    QVERIFY(squeezed <= 4000.0f);
}

// Editing starts in field 2, the last of three. Return and Tab therefore wrap to field 0, and
// Backtab goes to field 1.
void TestTables::typedValueWrapsAfterMovingOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("nextField");
    QTest::newRow("Return") << int(Qt::Key_Return) << 0;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
    QTest::newRow("Backtab") << int(Qt::Key_Backtab) << 1;
}

void TestTables::typedValueWrapsAfterMovingOn()
{
    QFETCH(int, key);
    QFETCH(int, nextField);
    EditorWindowController *window = open({ { QStringLiteral("FieldWrapping"), true } });
    QVERIFY(window);
    EditorTableController *tables = window->editorTableController();
    ZPTableView *basic = window->basicTableView();
    const int h = int(tables->listViewRowHeight());
    ZPFieldEditor *editor = editCell(window, 2, 1);
    QVERIFY(editor);
    // The row starts one line high, which shows that the greater height below comes from the typed
    // text.
    QCOMPARE(basic->verticalHeader()->sectionSize(2), h);
    // Selects the old value so that typing replaces it. The stored value is later compared with
    // the typed words alone.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("word ").repeated(80));
    QTest::keyClick(editor, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QTRY_VERIFY(basic->cellEditor() && basic->cellEditor() != editor);
    QCOMPARE(tables->currentField(), nextField);
    QCOMPARE(window->currentRecord()->fieldValue(EmailField), QStringLiteral("word ").repeated(80));
    // The field left behind shows its whole value on several lines, as after a reload.
    QVERIFY(basic->verticalHeader()->sectionSize(2) >= 2 * h);
    // The header section must match what heightOfRow() gives now. This fails if the row is
    // measured before the edited value is stored.
    QCOMPARE(basic->verticalHeader()->sectionSize(2), int(tables->heightOfRow(basic, 2)));
    QCOMPARE(basic->editingIndex().row(), nextField);
    QVERIFY(basic->cellEditor()->hasSelectedText() || basic->cellEditor()->text().isEmpty());
}

void TestTables::recordLinkInCell()
{
    EditorWindowController *window = open({ { QStringLiteral("AutomaticallyEnableLinks"), true } });
    QVERIFY(window);
    window->currentRecord()->fields().insert(
        EmailField, QStringLiteral("see uuid://") + IdC + QStringLiteral(" or www.example.com."));
    window->reloadTables();
    ZPFieldEditor *editor = editCell(window, 2, 1);
    QVERIFY(editor);
    const QList<ZPFieldEditor::Link> links = editor->links();
    QCOMPARE(links.size(), 2);
    QCOMPARE(links.at(0).url, QStringLiteral("uuid://") + IdC);
    // The link starts after "see ", four characters in.
    QCOMPARE(links.at(0).location, 4);
    // The scheme is added to the bare web address, and the full stop at its end is left out.
    QCOMPARE(links.at(1).url, QStringLiteral("http://www.example.com"));
    // A record link is handled inside the window: the linked record becomes the current one and is
    // added at the end of the viewed list.
    QVERIFY(window->basicTableView()->textViewClickedOnLink(links.at(0).url));
    QCOMPARE(window->currentRecord()->identifier(), IdC);
    QCOMPARE(window->viewedRecordList().constLast(), IdC);
}

void TestTables::alternatingColors()
{
    // Set before the window opens, so that the first check covers the preference as read at
    // opening.
    HXUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("GeneralUseAlternatingColors"));
    EditorWindowController *window = open();
    QVERIFY(window);
    QVERIFY(!window->basicTableView()->alternatingRowColors());
    HXUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("GeneralUseAlternatingColors"));
    // Changing the preference doesn't reach open windows by itself. The notification makes them
    // read it again, and both tables must follow, including the one not shown.
    HXNotificationCenter::defaultCenter().post(QStringLiteral("UseAlternatingColorChanged"));
    QVERIFY(window->basicTableView()->alternatingRowColors());
    QVERIFY(window->listTableView()->alternatingRowColors());
}

QTEST_MAIN(TestTables)
#include "tst_tables.moc"
