// The field-list sheet on a real datafile window: insert, rename, show, delete, reorder, the paired
// rules, applying the list, and the field helpers the field operations share.

#include "controllers/HXConfirmationController.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/ModifyFieldsSheetController.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"
#include "views/HXDragDeleteTableView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Record values are keyed by these identifiers, not by field names, so a rename leaves the data in
// place while a deletion has to remove the key from the records. They have to match the ones in
// the people.qmx fixture that open() copies.
const QString NameId = u"F1000000-0000-4000-8000-000000000001"_s;
const QString CityId = u"F1000000-0000-4000-8000-000000000002"_s;
const QString AgeId = u"F1000000-0000-4000-8000-000000000003"_s;
const QString BornId = u"F1000000-0000-4000-8000-000000000004"_s;

// Reduces a field list to its names in order, so that one comparison checks count, order and
// naming together. A field without a name yields an empty string instead of being skipped, which
// keeps the positions aligned.
QStringList names(const QVariantList &fields)
{
    QStringList result;
    for (const QVariant &field : fields)
        result.append(field.toMap().value(u"Name"_s).toString());
    return result;
}

/// A name cell of the field table is open for editing.
bool editingName(ModifyFieldsSheetController *sheet)
{
    // Asks the sheet for its own focus widget, not the application's, because that answer also
    // holds while another window is active. The viewport check rules out a line edit elsewhere in
    // the sheet.
    QWidget *focus = sheet->focusWidget();
    return qobject_cast<QLineEdit *>(focus) && sheet->fieldTableView()->viewport()->isAncestorOf(focus);
}

// Scans every widget and takes the first visible confirmation dialog; hidden ones are passed over.
// Null means no question is open, so the call can serve directly as a condition, as in the
// QTRY_VERIFY lines and the loop in cleanup().
HXConfirmationController *shownQuestion()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *dialog = qobject_cast<HXConfirmationController *>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}
} // namespace

// Qt Test runs the private slots as tests and feeds each one the rows of the slot with the same
// name plus "_data". A renamed test therefore needs its data slot renamed too. Since the class is
// defined in a .cpp, the .moc include at the end is required.
class TestModifyFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditorTestSupport::setUpEditorTests(); }
    void init();
    void cleanup();

    void opensOnTheFieldList();
    void inserting_data();
    void inserting();
    void renameAndShowReachTheFile();
    void typedNameIsStorable_data();
    void typedNameIsStorable();
    void ctrlClickLeavingOneRowOpensItsName();
    void showBoxTogglesWhereItIsDrawn();
    void selectionChangesWhileRenaming_data();
    void selectionChangesWhileRenaming();
    void deletingAsksFirst();
    void cancelAfterDeletingChangesNothing();
    void deletingInManyRecords();
    void drops_data();
    void drops();
    void pairedDatafile();
    void noFieldLeftSwitchesToList();
    void newDatafileSheet();
    void fieldHelpers_data();
    void fieldHelpers();
    void resetSplitter_data();
    void resetSplitter();

private:
    // Keys in settings are laid over the fixture's own before the file is written, so each test
    // can start from a datafile that differs in one setting.
    EditorWindowController *open(const QVariantMap &settings = {});
    ModifyFieldsSheetController *openSheet(EditorWindowController *window);
    // Reads the sheet's uncommitted list. window->settings()->fields() is the applied one and
    // follows only on okay(), so tests compare the two to tell pending from applied changes.
    static QVariantList workingFields(ModifyFieldsSheetController *sheet) { return sheet->fields(); }

    // Replaced in init(), which also removes the previous folder, so files are not carried from
    // one test or data row to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The datafile written last, by open() or by deletingInManyRecords(). Tests read it again
    // after saving to see what reached the disk.
    QString m_path;
};

// Runs before each test function and each of its data rows. If the check fails here, Qt Test does
// not run the test body, so open() can count on the folder.
void TestModifyFields::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestModifyFields::cleanup()
{
    // Works from the inside out: questions, then sheets, then documents. It also runs after a test
    // that returned early on a failed check, so a leftover dialog does not disturb the next test.
    // The loop ends because clicking No hides the dialog; if it stayed visible, shownQuestion()
    // would keep returning it.
    while (HXConfirmationController *question = shownQuestion())
        question->noButton->click();
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    EditorTestSupport::closeAllDocuments();
}

// Copies the fixture into the temporary folder with the given settings merged in, opens the copy
// and returns its editor window, or null if a step fails. The merge is shallow: a key replaces the
// fixture's whole value, so passing Fields, as fieldHelpers() does, replaces the complete field
// list.
EditorWindowController *TestModifyFields::open(const QVariantMap &settings)
{
    m_path = m_dir->filePath(u"people.qmx"_s);
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/people.qmx")).toMap();
    QVariantMap merged = root.value(u"Settings"_s).toMap();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(u"Settings"_s, merged);
    if (!HXPropertyList::writeFile(m_path, root))
        return nullptr;
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(m_path, true, &error));
    if (!document)
        return nullptr;
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->mainWindow()->activateWindow();
    // The tests send keys and check focus, so a window that never becomes active is reported as
    // null and fails the caller's QVERIFY(window) instead of causing puzzling failures later.
    return QTest::qWaitForWindowActive(window->mainWindow()) ? window : nullptr;
}

// Goes through the window's own command, so the sheet is set up the way it is for a user, then
// looks up the controller. One that exists but is hidden counts as not opened and gives null.
ModifyFieldsSheetController *TestModifyFields::openSheet(EditorWindowController *window)
{
    window->modifyFields();
    auto *sheet = HXSheetController::topmostController<ModifyFieldsSheetController>();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

void TestModifyFields::opensOnTheFieldList()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    QCOMPARE(sheet->windowTitle(), u"Modify Fields"_s);
    QCOMPARE(sheet->fieldTableView()->model()->rowCount(), 4);
    QCOMPARE(sheet->fieldTableView()->model()->index(1, 1).data().toString(), u"City"_s);
    QCOMPARE(sheet->fieldTableView()->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Opening selects nothing, and that is why Delete starts disabled and the table itself, not a
    // name editor, holds the focus. Selecting a single row would open its name at once.
    QVERIFY(sheet->fieldTableView()->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(sheet->focusWidget(), sheet->fieldTableView());
    QVERIFY(sheet->insertFieldButton()->isEnabled());
    QVERIFY(!sheet->deleteFieldButton()->isEnabled());
    // Return presses only OK: no other button is auto-default.
    for (QPushButton *button : sheet->findChildren<QPushButton *>())
        QCOMPARE(button->autoDefault() || button->isDefault(), button->objectName() == "okayButton"_L1);
    QCOMPARE(sheet->insertFieldButton()->text(), u"&Insert"_s);
    QCOMPARE(sheet->deleteFieldButton()->text(), u"&Delete"_s);
    // The working copy is the sheet's own: editing it leaves the datafile alone.
    sheet->setFieldName(0, u"Changed"_s);
    QCOMPARE(window->settings()->fields().first().toMap().value(u"Name"_s), QVariant(u"Name"_s));
    // The key goes to the table, so it has to travel up from the focused child to cancel the
    // sheet. No name editor is open here that could take Escape for itself.
    QTest::keyClick(sheet->fieldTableView(), Qt::Key_Escape);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(names(window->settings()->fields()), (QStringList { u"Name"_s, u"City"_s, u"Age"_s, u"Born"_s }));
}

// The new field lands directly below the selected row, at selected + 1: row 2 gives position 3,
// and -1 for no selection gives 0.
void TestModifyFields::inserting_data()
{
    QTest::addColumn<int>("selected"); // -1 none
    QTest::addColumn<int>("position");
    QTest::newRow("no row selected: at the top") << -1 << 0;
    QTest::newRow("after row 2") << 2 << 3;
    QTest::newRow("after the last") << 3 << 4;
}

void TestModifyFields::inserting()
{
    QFETCH(int, selected);
    QFETCH(int, position);
    // Qt's item views print "edit: editing failed" when they are told to open an editor and
    // cannot. Turning that warning into a failure catches an attempt to open the new name that
    // does not succeed.
    QTest::failOnWarning(QRegularExpression(u"editing failed"_s));
    EditorWindowController *window = open();
    QVERIFY(window);
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    if (selected >= 0) {
        sheet->fieldTableView()->selectRow(selected);
        QVERIFY(sheet->deleteFieldButton()->isEnabled());
        // Selecting one row opens its name straight away, so in these rows Insert is clicked while
        // another name is still being edited.
        QVERIFY(editingName(sheet));
    }
    QTest::mouseClick(sheet->insertFieldButton(), Qt::LeftButton);
    const QVariantMap made = workingFields(sheet).at(position).toMap();
    QCOMPARE(made.value(u"Name"_s), QVariant(u"New Field"_s));
    QCOMPARE(made.value(u"Width"_s), QVariant(150.0));
    // A shown field carries no Show key: a missing key reads as ticked, and only unticking the box
    // writes a value.
    QVERIFY(!made.contains(u"Show"_s));
    // Being equal to its own upper-case form proves the identifier has no lower-case hex digits.
    // The length of 36 is 32 digits plus 4 hyphens, so a UUID string with braces, at 38, would
    // fail.
    QCOMPARE(made.value(u"Identifier"_s).toString(), made.value(u"Identifier"_s).toString().toUpper());
    QCOMPARE(made.value(u"Identifier"_s).toString().size(), 36);
    // The new name is open for editing with its text selected: typing replaces it.
    QVERIFY(editingName(sheet));
    auto *editor = qobject_cast<QLineEdit *>(sheet->focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->selectedText(), u"New Field"_s);
    QTest::keyClicks(editor, u"Phone"_s);
    // The typed name has not been committed with Return or by leaving the cell, so okay() itself
    // has to take over the text of the open editor before it applies the list.
    sheet->okay();
    const QVariantList fields = window->settings()->fields();
    QCOMPARE(fields.size(), 5);
    QCOMPARE(fields.at(position).toMap().value(u"Name"_s), QVariant(u"Phone"_s));
    QVERIFY(window->document()->isDocumentEdited());
}

void TestModifyFields::typedNameIsStorable_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // XML 1.0 cannot hold U+0001, U+001B, U+001F or U+FFFF, while it does allow tab. Each
    // forbidden character becomes one U+FFFD, so the name keeps its length. When adding rows, note
    // that a \x escape swallows any hex digits that follow it; here the next letters are "o" and
    // "P", which are not hex digits.
    const QString r(QChar::ReplacementCharacter);
    QTest::newRow("U+0001") << u"Ph\x01one"_s << u"Ph"_s + r + u"one"_s;
    QTest::newRow("escape and U+001F") << u"\x1BPhone\x1F"_s << r + u"Phone"_s + r;
    QTest::newRow("U+FFFF") << u"Phone\uFFFF"_s << u"Phone"_s + r;
    QTest::newRow("tab stays") << u"Ph\tone"_s << u"Ph\tone"_s;
}

void TestModifyFields::typedNameIsStorable()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    EditorWindowController *window = open();
    QVERIFY(window);
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    sheet->fieldTableView()->selectRow(1);
    QVERIFY(editingName(sheet));
    auto *editor = qobject_cast<QLineEdit *>(sheet->focusWidget());
    QVERIFY(editor);
    // A control character cannot be typed as a key into a line edit, but it comes with pasted text.
    QGuiApplication::clipboard()->setText(typed);
    editor->selectAll();
    editor->paste();
    // The line edit still holds the raw text, so the replacement checked below must happen after
    // the editor, on the way into the field list.
    QCOMPARE(editor->text(), typed);
    sheet->okay();
    QCOMPARE(names(window->settings()->fields()).value(1), stored);
}

void TestModifyFields::ctrlClickLeavingOneRowOpensItsName()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    HXDragDeleteTableView *table = sheet->fieldTableView();
    table->selectRow(1);
    QVERIFY(editingName(sheet));
    // Ctrl+click a second row, then Ctrl+click the first one's Show column, away from its box: the
    // second row is left alone selected, with Ctrl still held.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
        table->visualRect(table->model()->index(2, 1)).center());
    QCOMPARE(table->selectionModel()->selectedRows().size(), 2);
    // Two pixels in from the left edge misses the box, which is drawn in the middle of the column.
    // The click therefore changes the selection and does not toggle Show.
    const QRect show = table->visualRect(table->model()->index(1, 0));
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(show.left() + 2, show.center().y()));
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 2);
    QVERIFY(editingName(sheet));
    // The click landed on row 1, but the current index has to be on row 2, the one still selected.
    // Otherwise the open editor and the selection would refer to different fields.
    QCOMPARE(table->currentIndex().row(), 2);
}

void TestModifyFields::showBoxTogglesWhereItIsDrawn()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    HXDragDeleteTableView *table = sheet->fieldTableView();
    const QModelIndex show = table->model()->index(1, 0);
    const QRect cell = table->visualRect(show);
    // Reads the model afresh on every call, so it reports the stored state and not what is
    // painted.
    const auto state = [&] { return Qt::CheckState(show.data(Qt::CheckStateRole).toInt()); };

    // The box sits in the middle of its column: a click there toggles it, one at the cell's left
    // edge (where a plain cell would draw it) does not.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(state(), Qt::Unchecked);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
    QCOMPARE(state(), Qt::Unchecked);
    // Drawn there too: ink across the middle third of the cell's middle line, none in its left quarter.
    const QImage drawn = table->viewport()->grab(cell).toImage();
    const int y = drawn.height() / 2;
    // Takes the pixel one in from the left edge as the background colour, so the check does not
    // depend on the theme. The range is half open: from is tested, to is not.
    const auto inked = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            if (drawn.pixel(x, y) != drawn.pixel(1, y))
                return true;
        return false;
    };
    QVERIFY(inked(drawn.width() / 3, drawn.width() * 2 / 3));
    QVERIFY(!inked(1, drawn.width() / 4));
    // Space acts on the current index, so the Show cell has to be made current first. The box was
    // left unticked by the click above, so one press brings it back to ticked.
    table->setCurrentIndex(show);
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(state(), Qt::Checked);
    sheet->cancel();
}

void TestModifyFields::renameAndShowReachTheFile()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    sheet->fieldTableView()->selectRow(1);
    auto *editor = qobject_cast<QLineEdit *>(sheet->focusWidget());
    QVERIFY(editor);
    // Selecting the row opened the name with its text selected, so these keys replace "City"
    // instead of adding to it.
    QTest::keyClicks(editor, u"Town"_s);
    QAbstractItemModel *model = sheet->fieldTableView()->model();
    QVERIFY(model->setData(model->index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    // An empty name and a duplicate name are allowed.
    QVERIFY(model->setData(model->index(3, 1), u"Name"_s, Qt::EditRole));
    // Sent to the sheet, Return presses OK, its only default button. "Town" has to arrive in the
    // list although nothing in the test commits that editor explicitly.
    QTest::keyClick(sheet, Qt::Key_Return);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(names(window->settings()->fields()), (QStringList { u"Name"_s, u"Town"_s, u"Age"_s, u"Name"_s }));
    // okay() changes only the document in memory; the reader below needs the list on disk.
    QVERIFY(window->document()->saveDocument());

    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    QProcess reader;
    // Reads the file with Python's plistlib, independently of the application's own reader, so a
    // value stored with the wrong type shows up even if the application would accept it back.
    reader.start(python,
        { u"-c"_s,
            u"import plistlib,sys\n"
            "f=plistlib.load(open(sys.argv[1],'rb'))['Settings']['Fields']\n"
            "print(' '.join('%s:%s:%s' % (d['Name'], type(d['Width']).__name__, "
            "type(d['Show']).__name__ if 'Show' in d else '-') for d in f))"_s,
            m_path });
    QVERIFY(reader.waitForFinished());
    // Width must be a real number and not an integer. Only Age, whose box was unticked, has a Show
    // entry, and it must be a boolean; "-" marks a field without the key.
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
        u"Name:float:- Town:float:- Age:float:bool Name:float:-"_s);
}

void TestModifyFields::selectionChangesWhileRenaming_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("how"); // 0 another row selected, 1 a click on it, 2 the renamed field deleted
    QTest::addColumn<QStringList>("expected");
    const QStringList renamed { u"Name"_s, u"Town"_s, u"Age"_s, u"Born"_s };
    for (const bool active : { true, false }) {
        const char *where = active ? "active" : "behind another window";
        QTest::addRow("%s: another row selected", where) << active << 0 << renamed;
        QTest::addRow("%s: a click on another row", where) << active << 1 << renamed;
        // Deleting City moves Age up into row 1, where the editor was open. "Town" must vanish
        // with its field and not be written to Age.
        QTest::addRow("%s: the field deleted", where) << active << 2 << QStringList { u"Name"_s, u"Age"_s, u"Born"_s };
    }
}

void TestModifyFields::selectionChangesWhileRenaming()
{
    QFETCH(bool, active);
    QFETCH(int, how);
    QFETCH(QStringList, expected);
    // The open name's editor is committed once, by the view that holds it.
    QTest::failOnWarning(QRegularExpression(u"does not belong to this view"_s));
    EditorWindowController *window = open();
    QVERIFY(window);
    QWidget other;
    // Activation goes to an unrelated window before the sheet opens, so this case does not start
    // from an active datafile window. The editor is still found because the sheet is asked for its
    // own focus widget.
    if (!active) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    HXDragDeleteTableView *table = sheet->fieldTableView();
    table->selectRow(1);
    auto *editor = qobject_cast<QLineEdit *>(sheet->focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, u"Town"_s);
    switch (how) {
    case 0:
        table->selectRow(2);
        break;
    case 1:
        QTest::mouseClick(
            table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 1)).center());
        break;
    default:
        // Calls the handler of the question directly, with 1 as the confirmed answer. No dialog
        // comes up to take the focus, so the name editor is still open when its row is removed.
        sheet->deleteFieldDidEnd(1);
        break;
    }
    // In the first two cases the editor must have moved on to the newly selected row. After the
    // deletion there is no such expectation.
    if (how < 2) {
        QVERIFY(editingName(sheet));
        QCOMPARE(table->currentIndex().row(), 2);
    }
    // Widgets released with deleteLater() stay alive until the event loop handles their deferred
    // deletion. Forcing it here lets the old editor go before okay(), so any trouble from its
    // destruction shows within this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sheet->okay();
    QCOMPARE(names(window->settings()->fields()), expected);
}

void TestModifyFields::deletingAsksFirst()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    sheet->fieldTableView()->selectRow(1);
    QItemSelectionModel *selection = sheet->fieldTableView()->selectionModel();
    // Adds row 2 to the selection and keeps row 1, so the question covers City and Age together.
    // No name is opened by hand here; Delete only needs a selection.
    selection->select(
        sheet->fieldTableView()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(sheet->deleteFieldButton()->isEnabled());
    QTest::mouseClick(sheet->deleteFieldButton(), Qt::LeftButton);
    HXConfirmationController *question = shownQuestion();
    QVERIFY(question);
    // The title stays in the singular even though two rows are selected.
    QCOMPARE(question->titleStat->text(), u"Are you sure you want to delete the field?"_s);
    QCOMPARE(question->messageStat->text(),
        u"Warning: Deleting a field will result in the loss of any data contained in that field."_s);
    // The question must not offer to be silenced: the check box is either absent or hidden.
    QVERIFY(!question->dontAskAgainCheck || !question->dontAskAgainCheck->isVisible());
    question->noButton->click();
    QCOMPARE(names(workingFields(sheet)), (QStringList { u"Name"_s, u"City"_s, u"Age"_s, u"Born"_s }));
    QVERIFY(!window->fieldsDeleted());

    // Depends on the selection having survived the No answer; both rows are still selected, so
    // this second round removes both.
    QTest::mouseClick(sheet->deleteFieldButton(), Qt::LeftButton);
    QTRY_VERIFY(shownQuestion());
    shownQuestion()->yesButton->click();
    QCOMPARE(names(workingFields(sheet)), (QStringList { u"Name"_s, u"Born"_s }));
    // The flag is raised as soon as the question is confirmed, before any record changes. Both
    // okay() and cancel() lower it again; cancelAfterDeletingChangesNothing() covers the second
    // way.
    QVERIFY(window->fieldsDeleted());
    // The values go only when OK applies the list.
    QVERIFY(window->recordAtIndex(0)->fields().contains(CityId));
    sheet->okay();
    QVERIFY(!window->fieldsDeleted());
    for (int i = 0; i < window->selectedRecordCount(); ++i) {
        QVERIFY(!window->recordAtIndex(i)->fields().contains(CityId));
        QVERIFY(!window->recordAtIndex(i)->fields().contains(AgeId));
    }
    QCOMPARE(window->recordAtIndex(0)->fields().value(NameId), QVariant(u"Alice"_s));
    QCOMPARE(window->currentRecordNumberOfFields(), 2);
    // The file written holds the remaining values of every record and nothing of the deleted fields.
    QVERIFY(window->document()->saveDocument());
    const QVariantMap records = HXPropertyList::readFile(m_path).toMap().value(u"Records"_s).toMap();
    QCOMPARE(records.size(), window->selectedRecordCount());
    for (const QVariant &record : records) {
        const QVariantMap values = record.toMap().value(u"Fields"_s).toMap();
        QVERIFY(!values.contains(CityId) && !values.contains(AgeId));
        // A map iterates in key order, not in catalog order, so each saved record is matched to
        // the one in memory by its identifier and not by position.
        QCOMPARE(values.value(NameId),
            window->recordForIdentifier(record.toMap().value(u"RecordIdentifier"_s).toString())
                ->fields()
                .value(NameId));
        // Guards the comparison above: two missing values would also compare equal.
        QVERIFY(!values.value(NameId).toString().isEmpty());
    }
}

void TestModifyFields::deletingInManyRecords()
{
    // Enough records for the work to be shared out among threads. City is deleted; some records hold
    // values of fields deleted long ago too (more than a few in some), every fifth was edited after
    // opening, and one is listed twice in the catalog.
    constexpr int count = 3000;
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/people.qmx")).toMap();
    QVariantMap settings = root.value(u"Settings"_s).toMap();
    // Points the setting at City, the field about to be deleted, so that applying the list has to
    // clear it as well.
    settings.insert(u"AutoAddContentFieldID"_s, CityId);
    // Pads the number in decimal to 12 digits, so record 10 becomes
    // C0000000-0000-4000-8000-000000000010.
    const auto recordId = [](int i) { return u"C0000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0')); };
    QVariantMap records;
    QVariantList catalog;
    QList<QVariantMap> expected;
    for (int i = 0; i < count; ++i) {
        QVariantMap values { { NameId, u"n%1"_s.arg(i) } };
        if (i % 2)
            values.insert(AgeId, u"a%1"_s.arg(i));
        if (i % 3 == 0)
            values.insert(BornId, u"b%1"_s.arg(i));
        // Copied before City and the old values are added, so it is exactly what must survive.
        // Record 7 shows why: it has no City (7 % 4 is 3) but does hold five old values, and must
        // still end up with only "n7" and "a7".
        expected.append(values);
        if (i % 4 != 3)
            values.insert(CityId, u"c%1"_s.arg(i));
        if (i % 7 == 0)
            for (int k = 0; k < 5; ++k)
                values.insert(u"E0000000-0000-4000-8000-00000000000%1"_s.arg(k), u"old %1"_s.arg(k));
        records.insert(recordId(i), QVariantMap { { u"RecordIdentifier"_s, recordId(i) }, { u"Fields"_s, values } });
        catalog.append(QVariantMap { { u"Identifier"_s, recordId(i) }, { u"CurrentlySelected"_s, true } });
    }
    // Lists record 10 a second time, so two catalog rows lead to one record. The catalog then
    // counts 3001 entries while the saved file must still have 3000 records.
    catalog.append(QVariantMap { { u"Identifier"_s, recordId(10) }, { u"CurrentlySelected"_s, true } });
    root = QVariantMap { { u"Settings"_s, settings }, { u"Records"_s, records }, { u"Catalog"_s, catalog } };
    m_path = m_dir->filePath(u"many.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(m_path, root));
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(m_path, true, &error));
    QVERIFY(document);
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    QCOMPARE(window->catalog()->count(), count + 1);
    for (int i = 0; i < count; i += 5) {
        // These edits exist only in memory, so the deletion has to work on the live values and not
        // on those in the file. Record 5 changes "a5" to "edited 5"; record 0, which had no Age,
        // gains one.
        window->recordForIdentifier(recordId(i))->fields().insert(AgeId, u"edited %1"_s.arg(i));
        expected[i].insert(AgeId, u"edited %1"_s.arg(i));
    }

    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    sheet->fieldTableView()->selectRow(1);
    QTest::mouseClick(sheet->deleteFieldButton(), Qt::LeftButton);
    QTRY_VERIFY(shownQuestion());
    shownQuestion()->yesButton->click();
    sheet->okay();

    QCOMPARE(window->settings()->autoAddContentFieldID(), QString());
    for (int i = 0; i < count; ++i)
        QCOMPARE(window->recordForIdentifier(recordId(i))->fields(), expected.at(i));
    // The same expectation is checked twice, in memory above and after saving below, because a
    // correct record in memory does not prove that its written form was updated.
    QVERIFY(document->saveDocument());
    const QVariantMap written = HXPropertyList::readFile(m_path).toMap().value(u"Records"_s).toMap();
    QCOMPARE(written.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(written.value(recordId(i)).toMap().value(u"Fields"_s).toMap(), expected.at(i));
}

void TestModifyFields::cancelAfterDeletingChangesNothing()
{
    EditorWindowController *window = open({ { u"AutoAddContentFieldID"_s, CityId } });
    QVERIFY(window);
    // The bytes taken next must match the document's state, so either the save succeeds or there
    // was nothing unsaved.
    QVERIFY(window->document()->saveDocument() || !window->document()->isDocumentEdited());
    QFile before(m_path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    ModifyFieldsSheetController *sheet = openSheet(window);
    sheet->fieldTableView()->selectRow(1);
    sheet->deleteField();
    QTRY_VERIFY(shownQuestion());
    shownQuestion()->yesButton->click();
    QVERIFY(window->fieldsDeleted());
    sheet->cancel();
    QVERIFY(!window->fieldsDeleted());
    QCOMPARE(window->currentRecordNumberOfFields(), 4);
    // Confirming the deletion must not clear this setting yet; that belongs to okay(), as
    // deletingInManyRecords() checks.
    QCOMPARE(window->settings()->autoAddContentFieldID(), CityId);
    QVERIFY(!window->document()->isDocumentEdited());
    window->document()->saveDocument();
    QFile after(m_path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Comparing bytes is stricter than comparing field names: a changed value, type or order
    // anywhere in the file would be noticed.
    QCOMPARE(after.readAll(), bytes);
}

void TestModifyFields::drops_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QStringList>("expected");
    // The target is a gap counted in the list before the move, from 0 to 4. Dragged rows above it
    // are taken out first, so the landing place is the target minus their number: 3 - 2 = 1 puts
    // Name and City after Age.
    QTest::newRow("0 and 1 to 3") << QList<int> { 0, 1 } << 3 << false
                                  << QStringList { u"Age"_s, u"Name"_s, u"City"_s, u"Born"_s };
    QTest::newRow("onto its own place") << QList<int> { 1 } << 1 << false
                                        << QStringList { u"Name"_s, u"City"_s, u"Age"_s, u"Born"_s };
    // The gap just below row 1 is 2, and 2 - 1 = 1 is where the row already was. Gaps 1 and 2 both
    // leave the order unchanged.
    QTest::newRow("just below itself") << QList<int> { 1 } << 2 << false
                                       << QStringList { u"Name"_s, u"City"_s, u"Age"_s, u"Born"_s };
    QTest::newRow("past the end") << QList<int> { 0 } << 4 << false
                                  << QStringList { u"City"_s, u"Age"_s, u"Born"_s, u"Name"_s };
    QTest::newRow("to the top") << QList<int> { 2, 3 } << 0 << false
                                << QStringList { u"Age"_s, u"Born"_s, u"Name"_s, u"City"_s };
    QTest::newRow("refused while paired")
        << QList<int> { 0, 1 } << 3 << true << QStringList { u"Name"_s, u"City"_s, u"Age"_s, u"Born"_s };
}

void TestModifyFields::drops()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, target);
    QFETCH(bool, paired);
    QFETCH(QStringList, expected);
    // A SyncID in the settings is what makes the datafile count as paired.
    EditorWindowController *window = open(paired ? QVariantMap { { u"SyncID"_s, u"S-1"_s } } : QVariantMap());
    QVERIFY(window);
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    QAbstractItemModel *model = sheet->fieldTableView()->model();
    QModelIndexList indexes;
    for (int row : rows)
        indexes.append(model->index(row, 1));
    // mimeData() hands ownership to its caller, hence the unique_ptr. The data has to outlive the
    // drop below.
    std::unique_ptr<QMimeData> data(model->mimeData(indexes));
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList { u"DatafileFieldsPboard"_s });
    // What the drag carries is a property list of the dragged definitions in row order.
    const QVariantList dragged = HXPropertyList::read(data->data(u"DatafileFieldsPboard"_s)).toList();
    QCOMPARE(dragged.size(), rows.size());
    // An invalid parent with a row means a drop between top-level rows. A drop that leaves the
    // order as it was still reports success; only the paired case is refused.
    QCOMPARE(model->dropMimeData(data.get(), Qt::MoveAction, target, 0, QModelIndex()), !paired);
    QCOMPARE(names(workingFields(sheet)), expected);
    // No identifier is lost or doubled, and moved fields stay editable.
    QSet<QString> identifiers;
    for (const QVariant &field : workingFields(sheet))
        identifiers.insert(field.toMap().value(u"Identifier"_s).toString());
    QCOMPARE(identifiers.size(), 4);
    QVERIFY(model->setData(model->index(0, 1), u"Edited"_s, Qt::EditRole));
    QCOMPARE(workingFields(sheet).first().toMap().value(u"Name"_s), QVariant(u"Edited"_s));
}

void TestModifyFields::pairedDatafile()
{
    EditorWindowController *window = open({ { u"SyncID"_s, u"S-1"_s } });
    QVERIFY(window);
    ModifyFieldsSheetController *sheet = openSheet(window);
    QVERIFY(sheet);
    QVERIFY(!sheet->insertFieldButton()->isEnabled());
    // Called directly, past the disabled button: the method has to refuse by itself, since the
    // button's state protects only against clicks.
    sheet->insertField();
    QCOMPARE(workingFields(sheet).size(), 4);
    sheet->fieldTableView()->selectRow(0);
    QVERIFY(!sheet->deleteFieldButton()->isEnabled());
    // Likewise for deletion: it must stop before asking, so no question may appear.
    sheet->deleteField();
    QVERIFY(!shownQuestion());
    // Renaming and the Show box still work.
    QAbstractItemModel *model = sheet->fieldTableView()->model();
    QVERIFY(model->setData(model->index(1, 1), u"Town"_s, Qt::EditRole));
    QVERIFY(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    sheet->okay();
    const QVariantMap city = window->settings()->fields().at(1).toMap();
    QCOMPARE(city.value(u"Name"_s), QVariant(u"Town"_s));
    // Unticking stores an explicit false; removing the key would mean shown.
    QCOMPARE(city.value(u"Show"_s), QVariant(false));
}

void TestModifyFields::noFieldLeftSwitchesToList()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    // The starting mode matters: if the window were already in List, the switch checked at the end
    // would prove nothing.
    QCOMPARE(window->currentMode(), u"Basic"_s);
    ModifyFieldsSheetController *sheet = openSheet(window);
    sheet->fieldTableView()->selectAll();
    sheet->deleteField();
    QTRY_VERIFY(shownQuestion());
    shownQuestion()->yesButton->click();
    QVERIFY(workingFields(sheet).isEmpty());
    sheet->okay();
    QCOMPARE(window->currentRecordNumberOfFields(), 0);
    QCOMPARE(window->currentMode(), u"List"_s);
    // The mode is checked in the settings as well as in the window, since the settings are what
    // the datafile stores.
    QCOMPARE(window->settings()->mode(), u"List"_s);
    QVERIFY(window->recordAtIndex(0)->fields().isEmpty());
}

void TestModifyFields::newDatafileSheet()
{
    auto *sheet = HXSheetController::controller<NewDatafileSheetController>();
    bool ended = false;
    QVariantList made;
    // There is no parent window, so the sheet has to block the whole application. The one empty
    // definition passed in must be dropped, leaving an empty list to start from.
    sheet->beginNewDatafileForWindow(nullptr, { { u"Fields"_s, QVariantList { QVariantMap() } } }, nullptr,
        [&](HXSheetController *s, int code, const QVariant &) {
            // Code 1 is the OK result. The list is read from the sheet inside the callback,
            // because the result argument does not carry it here.
            ended = code == 1;
            made = static_cast<ModifyFieldsSheetController *>(s)->fields();
        });
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowTitle(), u"New Datafile"_s);
    QCOMPARE(sheet->windowModality(), Qt::ApplicationModal);
    QVERIFY(sheet->fields().isEmpty());
    QVERIFY(sheet->insertFieldButton()->isEnabled());
    sheet->insertField();
    sheet->insertField();
    // Two fields exist by now, so deleting the first must leave exactly one, which okay() then
    // hands to the callback.
    sheet->fieldTableView()->selectRow(0);
    sheet->deleteField();
    QTRY_VERIFY(shownQuestion());
    shownQuestion()->yesButton->click();
    QCOMPARE(sheet->fields().size(), 1);
    sheet->okay();
    QVERIFY(ended);
    QCOMPARE(names(made), QStringList { u"New Field"_s });
}

void TestModifyFields::fieldHelpers_data()
{
    QTest::addColumn<int>("fieldCount");
    QTest::newRow("3 fields") << 3;
    QTest::newRow("501 fields") << 501;
}

void TestModifyFields::fieldHelpers()
{
    QFETCH(int, fieldCount);
    QVariantList fields;
    for (int i = 0; i < fieldCount; ++i)
        fields.append(QVariantMap {
            { u"Identifier"_s, u"F-%1"_s.arg(i) }, { u"Name"_s, u"F%1"_s.arg(i) }, { u"Width"_s, 150.0 } });
    // The generated list replaces the fixture's four fields completely, so the counts below start
    // from fieldCount.
    EditorWindowController *window = open({ { u"Fields"_s, fields } });
    QVERIFY(window);
    // Both helpers change the applied settings directly, without a sheet, and return the new
    // field's identifier. This one adds at the end, while addNewFieldWithName() puts the field
    // first and moves F0 to index 1.
    const QString appended = window->appendNewFieldWithName(u"Last"_s);
    QCOMPARE(window->settings()->fields().size(), fieldCount + 1);
    QCOMPARE(window->settings()->fields().last().toMap().value(u"Identifier"_s).toString(), appended);
    const QString added = window->addNewFieldWithName(u"First"_s);
    const QVariantMap first = window->settings()->fields().first().toMap();
    QCOMPARE(first.value(u"Identifier"_s).toString(), added);
    QCOMPARE(first.value(u"Name"_s), QVariant(u"First"_s));
    QCOMPARE(first.value(u"Width"_s), QVariant(150.0));
    QCOMPARE(window->settings()->fields().at(1).toMap().value(u"Name"_s), QVariant(u"F0"_s));
    QVERIFY(added != appended);
}

void TestModifyFields::resetSplitter_data()
{
    QTest::addColumn<int>("upper");
    QTest::addColumn<bool>("reset");
    // The two rows sit on either side of the limit: an upper pane of 12 is reset, one of 13 is
    // kept.
    QTest::newRow("12: collapsed, reset") << 12 << true;
    QTest::newRow("13: left alone") << 13 << false;
}

void TestModifyFields::resetSplitter()
{
    QFETCH(int, upper);
    QFETCH(bool, reset);
    EditorWindowController *window = open();
    QVERIFY(window);
    QSplitter *splitter = window->splitterView();
    // A splitter respects its children's minimum sizes, so the top pane's minimum is lowered
    // first; otherwise a height of 12 or 13 might not be reached.
    window->splitterTopBox()->setMinimumHeight(1);
    window->splitterTopBox()->setMinimumSize(0, 1);
    const int total = splitter->height();
    // The two sizes add up to the height without the handle, so QSplitter has no reason to rescale
    // them. The check that follows confirms the height was really taken.
    splitter->setSizes({ upper, total - splitter->handleWidth() - upper });
    QCOMPARE(window->splitterTopBox()->height(), upper);
    window->resetSpliterView();
    // Half of what remains after the handle and 24 are taken off, cut to a whole number. With a
    // total of 605 and a handle of 6 that is 575 * 0.5 = 287.5, so 287.
    const int expected = reset ? int((total - splitter->handleWidth() - 24.0) * 0.5) : upper;
    QCOMPARE(splitter->sizes().first(), expected);
    if (reset)
        QCOMPARE(int(window->currentSplitHeight()), expected);
}

// Creates the QApplication that the widgets need before any test slot runs.
QTEST_MAIN(TestModifyFields)
#include "tst_modifyfields.moc"
