// Field contents on a real datafile window: Add Field with Content (its sheet, the save-or-revert
// question, the values, added records and the auto-add settings), Fill Empty Fields (typed and from a
// text file) and Replace Field Contents, with the synchronisation flag of paired datafiles.

#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/AddFieldWithContentSheetController.h"
#include "editor/EditorWindowController.h"
#include "editor/FillEmptyFieldsSheetController.h"
#include "editor/ReplaceFieldContentSheetController.h"
#include "editor_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Identifiers of fields and records in the people.qmx fixture. The records run in identifier order
// there: Alice is number 1 and first in the catalog, Carol 3, Dave 4, Frank 6.
const QString NameId = u"F1000000-0000-4000-8000-000000000001"_s;
const QString CityId = u"F1000000-0000-4000-8000-000000000002"_s;
const QString AgeId = u"F1000000-0000-4000-8000-000000000003"_s;
const QString Alice = u"B0000000-0000-4000-8000-000000000001"_s;
const QString Carol = u"B0000000-0000-4000-8000-000000000003"_s;
const QString Dave = u"B0000000-0000-4000-8000-000000000004"_s;
const QString Frank = u"B0000000-0000-4000-8000-000000000006"_s;

// Gives the fixture identifier of the i-th record, counted from 1, so recordId(3) equals Carol.
// The fixed part leaves room for a single digit, so i has to stay between 1 and 9.
QString recordId(int i)
{
    return u"B0000000-0000-4000-8000-00000000000%1"_s.arg(i);
}

/// The focus inside the front sheet (offscreen, the sheet need not be the active window).
QWidget *focused()
{
    // A modal sheet keeps its own focus widget even when it is not the active window, so that one
    // is asked first; QApplication::focusWidget() covers the case without a modal widget.
    QWidget *modal = QApplication::activeModalWidget();
    return modal ? modal->focusWidget() : QApplication::focusWidget();
}

/// Makes the sheet the active window, so that its keys (mnemonics among them) reach it.
bool activate(QWidget *sheet)
{
    // Activation is asynchronous, so the result is true only once the window system reports the
    // sheet active and Qt agrees. Callers wrap it in QVERIFY, since mnemonics sent to an inactive
    // window would not trigger.
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    return QTest::qWaitForWindowActive(sheet) && QApplication::activeWindow() == sheet;
}

// Looks the button up by object name and gives null if there is none. The callers use the result
// without a check.
QPushButton *okay(QWidget *sheet)
{
    return sheet->findChild<QPushButton *>(u"okayButton"_s);
}

// Hidden boxes can still be children of the window after they were answered, so only a visible one
// counts as shown. Null means that no question is open.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// Matches the full button text. Null is a result in its own right: saveOrRevertFirst() uses it to
// show that an untitled datafile is offered no Revert.
QAbstractButton *alertButton(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == title)
            return b;
    return nullptr;
}

/// The values of `field` in selection order; "absent" for a missing value.
QStringList selectedValues(EditorWindowController *window, const QString &field)
{
    // A missing value and an empty one would both read as "" through toString(). The word "absent"
    // keeps them apart, which matters because filling with an empty line turns the first into the
    // second.
    QStringList values;
    for (int i = 0; i < window->selectedRecordCount(); ++i) {
        const QVariantMap &fields = window->recordAtIndex(i)->fields();
        values.append(fields.contains(field) ? fields.value(field).toString() : u"absent"_s);
    }
    return values;
}

/// Reads `path` with python3's plistlib and prints what `expression` gives of the root `d`.
QString readBack(const QString &path, const QString &expression)
{
    // The saved file is read by a second property list implementation, so an error shared by the
    // program's own reader and writer would still show. Without python3 the returned text matches
    // no expected value and the comparison fails instead of being skipped.
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        return u"<no python3>"_s;
    QProcess reader;
    // The expression is pasted into the script between "print(" and ")", so it must be a single
    // Python expression. The path travels as an argument and needs no quoting.
    reader.start(python, { u"-c"_s, u"import plistlib,sys\nd=plistlib.load(open(sys.argv[1],'rb'))\nprint("_s + expression + u")"_s, path });
    reader.waitForFinished();
    // Error output is appended, so a Python exception such as a KeyError appears in the failed
    // comparison instead of an empty string.
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed()
        + QString::fromUtf8(reader.readAllStandardError()).trimmed();
}
} // namespace

// Each test function, and each of its data rows, runs between init() and cleanup(): a new
// directory, a datafile written there and opened in a window, a sheet driven through its widgets,
// then checks on the records in memory and often on the saved file. The sheet objects outlive a
// single use, so a pointer obtained once is used again for later openings.
class TestFieldContents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditorTestSupport::setUpEditorTests(); }
    void init();
    void cleanup();

    void addSheetByKeyboard();
    void addSheetEnabling_data();
    void addSheetEnabling();
    void addWithContent_data();
    void addWithContent();
    void autoAddThenAddRecord();
    void autoSaveKeepsTheValues();
    void saveOrRevertFirst_data();
    void saveOrRevertFirst();
    void fillAndReplace_data();
    void fillAndReplace();
    void fillAndReplaceSheets();
    void fillFromFile_data();
    void fillFromFile();
    void manyRecords_data();
    void manyRecords();

private:
    /// people.qmx with `settings` merged in and `values` (record → field → value; "" removes) applied.
    EditorWindowController *open(const QVariantMap &settings = {}, const QMap<QString, QVariantMap> &values = {});
    /// Keeps the first `count` records selected.
    static void selectFirst(EditorWindowController *window, int count);

    // Holds the datafile copies of the current row. Assigning a new directory in init() deletes
    // the previous one with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the datafile written last by open() or manyRecords(); readBack() is given this path
    // after a save.
    QString m_path;
};

void TestFieldContents::init()
{
    // QTest calls init() before every data row, so no row finds a datafile that an earlier one has
    // changed. The old directory goes only here, after cleanup() has closed the documents in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A known time in place of the real one. It is far from the 2010 dates that manyRecords()
    // writes, so a record stamped with it would stand out there. cleanup() undoes the setting.
    HXClock::setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
}

void TestFieldContents::cleanup()
{
    // A failed check leaves the test function at once, possibly with an alert or a sheet still
    // open. Both are dismissed before the documents are closed: first the alerts, then the sheets.
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            if (box->isVisible())
                box->reject();
    // Sheets are kept in a pool and shown again, so one left visible here would carry its state
    // into the next row.
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    // The hook set by fillFromFile() refers to local variables of that function, which are gone by
    // now. It must not be called again.
    HXDocumentController::setOpenPanelHook({});
    EditorTestSupport::closeAllDocuments();
    HXClock::reset();
}

// Writes a changed copy of the fixture into the temporary directory, opens it, and returns its
// first window controller once the window is active. Null stands for a failed write, a failed
// opening or a window that did not become active, so every caller checks the result before going
// on.
EditorWindowController *TestFieldContents::open(const QVariantMap &settings, const QMap<QString, QVariantMap> &values)
{
    m_path = m_dir->filePath(u"people.qmx"_s);
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/people.qmx")).toMap();
    QVariantMap merged = root.value(u"Settings"_s).toMap();
    // Given settings replace those of the same key; the other settings of the fixture stay.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(u"Settings"_s, merged);
    QVariantMap records = root.value(u"Records"_s).toMap();
    // A record that the fixture lacks would start from an empty map and be added; one that exists
    // keeps the fields not named in `values`.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        QVariantMap record = records.value(it.key()).toMap();
        QVariantMap fields = record.value(u"Fields"_s).toMap();
        // The text of a record lies beside its field map, not in it, so TextString goes to the
        // record itself. An invalid QVariant removes a field, while an empty string is a valid
        // value and is stored as one.
        for (auto v = it.value().constBegin(); v != it.value().constEnd(); ++v) {
            if (v.key() == u"TextString"_s)
                record.insert(v.key(), v.value());
            else if (v.value().isValid())
                fields.insert(v.key(), v.value());
            else
                fields.remove(v.key());
        }
        // The maps above are copies taken out of their parents. Each has to be inserted again,
        // from the innermost outwards, or the changes would never reach `root`.
        record.insert(u"Fields"_s, fields);
        records.insert(it.key(), record);
    }
    root.insert(u"Records"_s, records);
    if (!HXPropertyList::writeFile(m_path, root))
        return nullptr;
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(m_path, true, &error));
    if (!document)
        return nullptr;
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->mainWindow()->activateWindow();
    return QTest::qWaitForWindowActive(window->mainWindow()) ? window : nullptr;
}

// Omits the records from index `count` on. It relies on every record being selected at the start,
// as in the fixture, and `count` must be at least 1 for record 0 to be loadable.
void TestFieldContents::selectFirst(EditorWindowController *window, int count)
{
    // The identifiers are collected before anything is omitted, so the loop does not walk a
    // catalog that is changing under it. With `count` equal to the number of records the list is
    // empty and nothing is omitted.
    QStringList omitted;
    for (int i = count; i < window->catalog()->count(); ++i)
        omitted.append(window->catalog()->identifierAtIndex(i));
    window->catalog()->omitIdentifiers(omitted, true);
    // Loads a record that is surely still selected; the one shown before may have been omitted.
    window->loadRecordAtIndex(0);
}

// Drives Add Field with Content with keys alone: mnemonics tick the boxes, each moves the focus
// into the field it enables, Return accepts and Escape cancels. OK follows the state of the sheet
// after each step.
void TestFieldContents::addSheetByKeyboard()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    window->addFieldWithContent();
    auto *sheet = HXSheetController::topmostController<AddFieldWithContentSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowTitle(), u"Add Field with Content"_s);
    QVERIFY(activate(sheet));
    QCOMPARE(focused(), sheet->fieldNameField());
    // No name and no part of the content yet, so there is nothing to accept.
    QVERIFY(!okay(sheet)->isEnabled());
    // Every box by its key, every field disabled until its box is on.
    const QList<QPair<QCheckBox *, QString>> keys { { sheet->staticPrefixCheck(), u"&Prefix"_s },
        { sheet->sequentialNumbersCheck(), u"Running &number"_s }, { sheet->leadingZeroesCheck(), u"Leading &zeros"_s },
        { sheet->staticSuffixCheck(), u"&Suffix"_s }, { sheet->addRecordsCheck(), u"&Add records up to"_s },
        { sheet->autoAddContentCheck(), u"Auto-add &content"_s } };
    // The ampersand in a label marks its mnemonic, so comparing the start of the text checks the
    // key as well as the wording.
    for (const auto &[box, label] : keys)
        QVERIFY2(box->text().startsWith(label), qPrintable(box->text()));
    QVERIFY(!sheet->startingNumberField()->isEnabled());
    QVERIFY(!sheet->leadingZeroesCheck()->isEnabled());

    QTest::keyClicks(sheet->fieldNameField(), u"Number"_s);
    // The key goes to the focused widget, as typing would. The checks after it poll, because the
    // mnemonic's effect need not be complete when keyClick() returns.
    QTest::keyClick(focused(), Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(sheet->sequentialNumbersCheck()->isChecked());
    QTRY_COMPARE(focused(), sheet->startingNumberField());
    // Leading zeros and added records depend on the running number, so ticking that box is what
    // makes theirs available.
    QVERIFY(sheet->leadingZeroesCheck()->isEnabled() && sheet->addRecordsCheck()->isEnabled());
    // The box is on but its starting number is empty, which holds OK back until the 7 is typed.
    // The same happens again below with the digit count.
    QVERIFY(!okay(sheet)->isEnabled());
    QTest::keyClicks(sheet->startingNumberField(), u"7"_s);
    QVERIFY(okay(sheet)->isEnabled());
    QTest::keyClick(focused(), Qt::Key_Z, Qt::AltModifier);
    QTRY_COMPARE(focused(), sheet->digitCountField());
    QVERIFY(!okay(sheet)->isEnabled());
    QTest::keyClicks(sheet->digitCountField(), u"3"_s);
    // Only OK answers Return.
    for (QPushButton *button : sheet->findChildren<QPushButton *>())
        QCOMPARE(button->autoDefault() || button->isDefault(), button == okay(sheet));
    // Starting at 7 with three digits, the first two records get "007" and "008".
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(!sheet->isVisible());
    // The new field is placed at the front of the field list, which is why these tests look it up
    // with first().
    QCOMPARE(window->settings()->fields().first().toMap().value(u"Name"_s).toString(), u"Number"_s);
    QCOMPARE(selectedValues(window, window->settings()->fields().first().toMap().value(u"Identifier"_s).toString())
                 .mid(0, 2),
        (QStringList { u"007"_s, u"008"_s }));

    // Escape cancels; the next use starts from nothing.
    const qsizetype fields = window->settings()->fields().size();
    // Saving first matters: with unsaved changes the next call would ask the save-or-revert
    // question instead of opening the sheet, as saveOrRevertFirst() shows.
    QVERIFY(window->datafileDocument()->saveDocument());
    // The pointer from the first use is still valid, since the same sheet object is shown again.
    // Its name and boxes must have been reset.
    window->addFieldWithContent();
    QVERIFY(sheet->isVisible());
    QVERIFY(activate(sheet));
    QVERIFY(sheet->fieldNameField()->text().isEmpty() && !sheet->sequentialNumbersCheck()->isChecked());
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(window->settings()->fields().size(), fields);
}

void TestFieldContents::addSheetEnabling_data()
{
    // The field identifier is written to the AutoAddContentFieldID setting before the datafile is
    // opened. Only one field can be the auto-add field, so naming City there disables the box.
    QTest::addColumn<QString>("autoAddField");
    QTest::addColumn<bool>("autoAddEnabled");
    QTest::newRow("no auto-add field") << QString() << true;
    QTest::newRow("an auto-add field exists") << CityId << false;
}

// Walks through the conditions for OK one at a time, for a datafile with and without an auto-add
// field. After each box is ticked OK must go off, and come back once its text is entered.
void TestFieldContents::addSheetEnabling()
{
    QFETCH(QString, autoAddField);
    QFETCH(bool, autoAddEnabled);
    EditorWindowController *window = open({ { u"AutoAddContentFieldID"_s, autoAddField } });
    QVERIFY(window);
    window->addFieldWithContent();
    auto *sheet = HXSheetController::topmostController<AddFieldWithContentSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->autoAddContentCheck()->isEnabled(), autoAddEnabled);
    // The OK rules: a name and one part; each part's text when its box is on.
    QTest::keyClicks(sheet->fieldNameField(), u"F"_s);
    QVERIFY(!okay(sheet)->isEnabled());
    // click() also moves the focus into the field that the box has just enabled.
    sheet->staticSuffixCheck()->click();
    QCOMPARE(focused(), sheet->staticSuffixField());
    QVERIFY(!okay(sheet)->isEnabled());
    QTest::keyClicks(sheet->staticSuffixField(), u"s"_s);
    QVERIFY(okay(sheet)->isEnabled());
    // The suffix alone would satisfy OK, but a ticked box with an empty field still blocks it.
    sheet->sequentialNumbersCheck()->click();
    QVERIFY(!okay(sheet)->isEnabled());
    QTest::keyClicks(sheet->startingNumberField(), u"1"_s);
    QVERIFY(okay(sheet)->isEnabled());
    sheet->addRecordsCheck()->click();
    QCOMPARE(focused(), sheet->endingNumberField());
    QVERIFY(!okay(sheet)->isEnabled());
    QTest::keyClicks(sheet->endingNumberField(), u"9"_s);
    QVERIFY(okay(sheet)->isEnabled());
    // Turning the running number off disables the starting and ending fields, although the
    // add-records box was ticked and holds a 9. OK stays on because the suffix is a complete part
    // of its own.
    sheet->sequentialNumbersCheck()->click();
    QVERIFY(!sheet->endingNumberField()->isEnabled() && !sheet->startingNumberField()->isEnabled());
    QVERIFY(okay(sheet)->isEnabled());
    // The content is still complete, so this shows that the name alone can turn OK off.
    sheet->fieldNameField()->clear();
    QVERIFY(!okay(sheet)->isEnabled());
}

void TestFieldContents::addWithContent_data()
{
    // `selected` is the number of records left selected before the field is added. `expected`
    // lists the values of the selected records afterwards, added records included, and can
    // therefore be longer.
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("start"); // "" : no running number
    QTest::addColumn<QString>("digits"); // "" : no leading zeros
    QTest::addColumn<QString>("ending"); // "" : no records added
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("prefix, padded number, suffix") << 3 << u"A-"_s << u"1"_s << u"3"_s << QString() << u"-x"_s
                                                   << QStringList { u"A-001-x"_s, u"A-002-x"_s, u"A-003-x"_s };
    // Two selected records take 1 and 2; three more are added to reach 5.
    QTest::newRow("records added up to the ending number")
        << 2 << QString() << u"1"_s << QString() << u"5"_s << QString()
        << QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s };
    // Eight records are selected and the ending number is 5, yet all eight are numbered. The
    // ending number never cuts the numbering short.
    QTest::newRow("the ending number only adds") << 8 << QString() << u"1"_s << QString() << u"5"_s << QString()
                                                 << QStringList { u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s,
                                                        u"7"_s, u"8"_s };
    // The padding counts characters, the sign among them: "-5" has two, so two zeros are put in
    // front to reach four, giving "00-5".
    QTest::newRow("zeros in front of the minus sign")
        << 3 << QString() << u"-5"_s << u"4"_s << QString() << QString()
        << QStringList { u"00-5"_s, u"00-4"_s, u"00-3"_s };
    // The digit count is a minimum. "100" already has three characters and is not shortened to
    // two.
    QTest::newRow("longer than the digit count") << 2 << QString() << u"100"_s << u"2"_s << QString() << QString()
                                                 << QStringList { u"100"_s, u"101"_s };
    QTest::newRow("prefix only") << 2 << u"x"_s << QString() << QString() << QString() << QString()
                                 << QStringList { u"x"_s, u"x"_s };
    // Leading spaces are skipped and reading stops at the first character that is not a digit, so
    // "  12abc" starts at 12.
    QTest::newRow("lenient start") << 2 << QString() << u"  12abc"_s << QString() << QString() << QString()
                                   << QStringList { u"12"_s, u"13"_s };
    // The sheet accepts any non-empty text as a starting number; text without a leading number
    // counts from 0.
    QTest::newRow("no digits read as zero") << 2 << QString() << u"abc"_s << QString() << QString() << QString()
                                            << QStringList { u"0"_s, u"1"_s };
    QTest::newRow("ending below starting adds nothing")
        << 2 << QString() << u"5"_s << QString() << u"3"_s << QString() << QStringList { u"5"_s, u"6"_s };
    // The start is limited to 2147483647, the largest signed 32-bit value. The next record gets
    // 2147483648, so the counting itself goes on beyond 32 bits and does not wrap to a negative
    // number.
    QTest::newRow("a start past 32 bits is held there")
        << 2 << QString() << u"99999999999"_s << QString() << QString() << QString()
        << QStringList { u"2147483647"_s, u"2147483648"_s };
}

// Fills in only the parts that a row gives, accepts the sheet, and then checks both the new values
// and what must stay untouched: modification dates, sync flags, omitted records and the record on
// display.
void TestFieldContents::addWithContent()
{
    QFETCH(int, selected);
    QFETCH(QString, prefix);
    QFETCH(QString, start);
    QFETCH(QString, digits);
    QFETCH(QString, ending);
    QFETCH(QString, suffix);
    QFETCH(QStringList, expected);

    EditorWindowController *window = open();
    QVERIFY(window);
    selectFirst(window, selected);
    // Shows the second record rather than the first, so that a return to record 0 after the
    // operation would be noticed. Every row selects at least two records, which keeps this index
    // valid.
    window->loadRecordAtIndex(1);
    const auto shown = window->currentRecord();
    const QDateTime modified = window->recordForIdentifier(Alice)->modifiedDate();

    window->addFieldWithContent();
    auto *sheet = HXSheetController::topmostController<AddFieldWithContentSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->fieldNameField()->setText(u"Number"_s);
    if (!prefix.isEmpty()) {
        sheet->staticPrefixCheck()->click();
        sheet->staticPrefixField()->setText(prefix);
    }
    if (!start.isEmpty()) {
        // The running number has to be ticked before the two boxes inside this block: they are
        // disabled without it, and click() does nothing on a disabled box.
        sheet->sequentialNumbersCheck()->click();
        sheet->startingNumberField()->setText(start);
        if (!digits.isEmpty()) {
            sheet->leadingZeroesCheck()->click();
            sheet->digitCountField()->setText(digits);
        }
        if (!ending.isEmpty()) {
            sheet->addRecordsCheck()->click();
            sheet->endingNumberField()->setText(ending);
        }
    }
    if (!suffix.isEmpty()) {
        sheet->staticSuffixCheck()->click();
        sheet->staticSuffixField()->setText(suffix);
    }
    QVERIFY(okay(sheet)->isEnabled());
    // The button's own click runs the sheet's accept path; the wait below ends once the sheet has
    // closed.
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());

    const QVariantMap field = window->settings()->fields().first().toMap();
    QCOMPARE(field.value(u"Name"_s).toString(), u"Number"_s);
    // The width given to a field added this way.
    QCOMPARE(field.value(u"Width"_s), QVariant(150.0));
    // The four fields of the fixture and the new one.
    QCOMPARE(window->settings()->fields().size(), 5);
    const QString identifier = field.value(u"Identifier"_s).toString();
    QCOMPARE(selectedValues(window, identifier), expected);
    // The records were not marked modified, the omitted ones got nothing, the shown record is back.
    QCOMPARE(window->recordForIdentifier(Alice)->modifiedDate(), modified);
    QVERIFY(!window->recordForIdentifier(Alice)->needsSync());
    for (int i = 0; i < window->catalog()->count(); ++i) {
        const QString id = window->catalog()->identifierAtIndex(i);
        if (!window->catalog()->isSelectedIdentifier(id))
            QVERIFY(!window->recordForIdentifier(id)->fields().contains(identifier));
    }
    QCOMPARE(window->currentRecord(), shown);
    // Only the surplus of numbers over selected records adds to the eight of the fixture. With two
    // selected and an ending number of 5, three are added, making 11, and the first omitted
    // record, recordId(3), then stands at index 5.
    QCOMPARE(window->catalog()->count(), 8 + (expected.size() > selected ? expected.size() - selected : 0));
    QVERIFY(window->datafileDocument()->isDocumentEdited());
    // Added records follow the last selected one, before the omitted ones.
    if (expected.size() > selected && selected < 8)
        QCOMPARE(window->catalog()->identifierAtIndex(int(expected.size())), recordId(selected + 1));
}

// Four records are numbered from 10 with auto-add on, so 13 is the last number given out. A record
// added later must continue from there by itself, with the same prefix and padding.
void TestFieldContents::autoAddThenAddRecord()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    selectFirst(window, 4);
    window->addFieldWithContent();
    auto *sheet = HXSheetController::topmostController<AddFieldWithContentSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->fieldNameField()->setText(u"Code"_s);
    sheet->staticPrefixCheck()->click();
    sheet->staticPrefixField()->setText(u"N"_s);
    sheet->sequentialNumbersCheck()->click();
    sheet->startingNumberField()->setText(u"10"_s);
    sheet->leadingZeroesCheck()->click();
    sheet->digitCountField()->setText(u"3"_s);
    sheet->autoAddContentCheck()->click();
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());
    const QString identifier = window->settings()->fields().first().toMap().value(u"Identifier"_s).toString();
    QCOMPARE(selectedValues(window, identifier), (QStringList { u"N010"_s, u"N011"_s, u"N012"_s, u"N013"_s }));

    window->goToLastRecord();
    // The new record takes the number after 13, padded to three digits and prefixed: "N014".
    window->addRecord();
    QCOMPARE(window->currentRecord()->fieldValue(identifier), u"N014"_s);
    window->currentRecord()->setTextString(u"kept"_s);
    // Saving serves two ends: the file can be read back, and the document is unedited, so the
    // sheet opens below without the save-or-revert question.
    QVERIFY(window->datafileDocument()->saveDocument());
    // The stored integer is 14, the number used last, not the next one to use. A setting that was
    // not written would show as ''.
    QCOMPARE(readBack(m_path,
                 u"[d['Settings'].get(k, '') for k in ('AutoAddContentFieldID','AutoAddPrefix','AutoAddSuffix',"
                 "'AutoAddDigitCount','LastAutoAddInteger','AutoAddNumber')]"_s),
        u"['%1', 'N', '', 3, 14, True]"_s.arg(identifier));

    // The sheet's box is then off for this datafile.
    window->addFieldWithContent();
    QVERIFY(sheet->isVisible());
    QVERIFY(!sheet->autoAddContentCheck()->isEnabled());
}

void TestFieldContents::autoSaveKeepsTheValues()
{
    // With AutoSaveChanges on, accepting the sheet also saves the datafile, so the test never
    // saves by itself.
    EditorWindowController *window = open({ { u"AutoSaveChanges"_s, true } });
    QVERIFY(window);
    window->loadRecordAtIndex(2);
    window->addFieldWithContent();
    auto *sheet = HXSheetController::topmostController<AddFieldWithContentSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->fieldNameField()->setText(u"Number"_s);
    sheet->sequentialNumbersCheck()->click();
    sheet->startingNumberField()->setText(u"1"_s);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());
    // Saved with the values, not only with the empty field.
    QVERIFY(!window->datafileDocument()->isDocumentEdited());
    // Walks the catalog in its stored order and reads the first field of each record from the
    // file. If saving had come before the filling, the list would show 'absent' or empty values
    // instead of 1 to 8.
    QCOMPARE(readBack(m_path,
                 u"[d['Records'][c['Identifier']]['Fields'].get(d['Settings']['Fields'][0]['Identifier'], 'absent') "
                 "for c in d['Catalog']]"_s),
        u"['1', '2', '3', '4', '5', '6', '7', '8']"_s);
}

void TestFieldContents::saveOrRevertFirst_data()
{
    // `cityAfter` is what Alice's City holds in memory once the question is answered: Boston is
    // the value in the file, Paris the unsaved edit made by the test.
    QTest::addColumn<bool>("untitled");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("sheetOpens");
    QTest::addColumn<QString>("cityAfter");
    QTest::newRow("cancel") << false << u"Cancel"_s << false << u"Paris"_s;
    QTest::newRow("save") << false << u"Save Changes"_s << true << u"Paris"_s;
    QTest::newRow("revert") << false << u"Revert"_s << true << u"Boston"_s;
    // Saving needs a file name here and the save panel gives none, so nothing is saved, the sheet
    // stays closed and the edit is kept.
    QTest::newRow("untitled: no revert, save refused") << true << u"Save Changes"_s << false << u"Paris"_s;
}

// Makes one unsaved edit, asks for the new field, and answers the question that comes first. The
// sheet may open only after the edit has been saved or dropped.
void TestFieldContents::saveOrRevertFirst()
{
    QFETCH(bool, untitled);
    QFETCH(QString, answer);
    QFETCH(bool, sheetOpens);
    QFETCH(QString, cityAfter);
    EditorWindowController *window = open();
    QVERIFY(window);
    DatafileDocument *document = window->datafileDocument();
    // Without a file name the document counts as untitled. The hook returns an empty path, which
    // stands for a save panel that was dismissed.
    if (untitled) {
        document->setFileName(QString());
        HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });
    }
    window->loadRecordAtIndex(0);
    // This edit is what brings the question up; on an unedited document the sheet opens directly.
    window->storeFieldValue(window->currentRecord(), CityId, u"Paris"_s);
    QVERIFY(document->isDocumentEdited());

    window->addFieldWithContent();
    // The call above returns while the box is still open, so the box can be inspected and answered
    // from here.
    QMessageBox *box = shownAlert(window->mainWindow());
    QVERIFY(box);
    QCOMPARE(box->text(), u"Save changes or Revert to previously saved state before proceeding?"_s);
    QCOMPARE(box->informativeText(),
        u"After the new field is added, it will be filled with the values that you specify, which must then be "
        "saved."_s);
    QCOMPARE(box->defaultButton()->text(), u"Save Changes"_s);
    QVERIFY(alertButton(box, u"Cancel"_s));
    // There is no saved state to go back to for an untitled datafile, so the button is left out.
    QCOMPARE(alertButton(box, u"Revert"_s) != nullptr, !untitled);
    alertButton(box, answer)->click();
    auto *sheet = HXSheetController::topmostController<AddFieldWithContentSheetController>();
    // Without an opened sheet the lookup may give null, which counts as not open. The comparison
    // is polled because the sheet appears as a consequence of the answer.
    QTRY_COMPARE(sheet && sheet->isVisible(), sheetOpens);
    QCOMPARE(window->recordForIdentifier(Alice)->fieldValue(CityId), cityAfter);
    if (sheetOpens)
        QVERIFY(!document->isDocumentEdited());
    if (answer == u"Revert"_s)
        QCOMPARE(readBack(m_path, u"d['Records']['%1']['Fields']['%2']"_s.arg(Alice, CityId)), u"Boston"_s);
    if (answer == u"Save Changes"_s && !untitled)
        QCOMPARE(readBack(m_path, u"d['Records']['%1']['Fields']['%2']"_s.arg(Alice, CityId)), u"Paris"_s);
    // cleanup() clears the open-panel hook only, so the save-panel hook is removed here.
    HXDocumentController::setSavePanelHook({});
}

void TestFieldContents::fillAndReplace_data()
{
    // `replace` picks the sheet, `paired` whether the datafile has a SyncID, and `changed` whether
    // the document must be edited afterwards.
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("changed");

    // Age: "42", "7", "", absent, "100", " " (Frank), "42", "-2".
    QTest::newRow("fill: tab and line breaks become spaces")
        << false << AgeId << u"a\tb\r\nc\u2028d"_s << false
        << QStringList { u"42"_s, u"7"_s, u"a b  c d"_s, u"a b  c d"_s, u"100"_s, u" "_s, u"42"_s, u"-2"_s } << true;
    // Only the empty third value and the absent fourth one take the "0". Frank's single space is a
    // value and stays.
    QTest::newRow("fill: paired")
        << false << AgeId << u"0"_s << true
        << QStringList { u"42"_s, u"7"_s, u"0"_s, u"0"_s, u"100"_s, u" "_s, u"42"_s, u"-2"_s } << true;
    // Every record has a name, so nothing is written, and the document must not become edited just
    // because the sheet was accepted.
    QTest::newRow("fill: nothing empty") << false << NameId << u"x"_s << true
                                         << QStringList { u"Alice"_s, u"bob"_s, u"Carol"_s, u"Dave"_s, u"Eve"_s,
                                                u"Frank"_s, u"Grace"_s, u"Heidi"_s }
                                         << false;
    QTest::newRow("replace: every record, the space too")
        << true << AgeId << u"9"_s << false
        << QStringList { u"9"_s, u"9"_s, u"9"_s, u"9"_s, u"9"_s, u"9"_s, u"9"_s, u"9"_s } << true;
    // The first and seventh records hold "42" already. They get the same value again, so their
    // sync flags must stay off while the other six are raised.
    QTest::newRow("replace: paired") << true << AgeId << u"42"_s << true
                                     << QStringList { u"42"_s, u"42"_s, u"42"_s, u"42"_s, u"42"_s, u"42"_s,
                                            u"42"_s, u"42"_s }
                                     << true;
    // The value is stored as an empty string, also where it was absent before; no field is
    // removed.
    QTest::newRow("replace: empty value") << true << AgeId << QString() << false
                                          << QStringList { u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s }
                                          << true;
}

// Runs either sheet over all eight records and compares the state before and after: values,
// document state, modification dates and sync flags, then the saved file.
void TestFieldContents::fillAndReplace()
{
    QFETCH(bool, replace);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, paired);
    QFETCH(QStringList, expected);
    QFETCH(bool, changed);

    QVariantMap settings;
    if (paired)
        settings.insert(u"SyncID"_s, u"S1"_s);
    // Frank's Age is replaced by a single space, to tell a blank value from an empty one.
    EditorWindowController *window = open(settings, { { Frank, { { AgeId, u" "_s } } } });
    QVERIFY(window);
    // The values and dates are taken before the sheet opens; the loop below needs them to decide
    // which records really changed.
    QStringList before = selectedValues(window, field);
    QList<QDateTime> stamps;
    for (int i = 0; i < 8; ++i)
        stamps.append(window->recordAtIndex(i)->modifiedDate());

    if (replace)
        window->replaceFieldContents();
    else
        window->fillEmptyFields();
    // The two sheets are different types. Casting one branch to the common base gives the
    // conditional a single result type, and the other branch converts to it.
    FieldValueSheetController *sheet = replace
        ? static_cast<FieldValueSheetController *>(HXSheetController::topmostController<ReplaceFieldContentSheetController>())
        : HXSheetController::topmostController<FillEmptyFieldsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    // Each entry of the pop-up carries the identifier of its field under UserRole + 2, so the
    // field is found by identifier and not by name or position.
    sheet->fieldNamesPopup()->setCurrentIndex(sheet->fieldNamesPopup()->findData(field, Qt::UserRole + 2));
    sheet->replacementTextField()->setText(value);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());

    QCOMPARE(selectedValues(window, field), expected);
    QCOMPARE(window->datafileDocument()->isDocumentEdited(), changed);
    for (int i = 0; i < 8; ++i) {
        const auto record = window->recordAtIndex(i);
        // Filling and replacing write values without stamping the records as modified.
        QCOMPARE(record->modifiedDate(), stamps.at(i));
        // Paired: the phone must learn of every changed value; unpaired the flag stays as it was.
        const bool valueChanged = before.at(i) != expected.at(i);
        QCOMPARE(record->needsSync(), paired && valueChanged);
    }
    if (changed) {
        QVERIFY(window->datafileDocument()->saveDocument());
        // The record identifiers rise in catalog order, so sorting the keys gives the same order
        // as selectedValues(). The expected text is built the way Python prints a list of strings.
        QCOMPARE(readBack(m_path, u"[d['Records'][k]['Fields'].get('%1','absent') for k in sorted(d['Records'])]"_s.arg(field)),
            u"['"_s + expected.join(u"', '"_s) + u"']"_s);
    }
}

// Checks the two sheets themselves: titles, focus, the pop-up and the keys, and finally a datafile
// that has no fields.
void TestFieldContents::fillAndReplaceSheets()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    window->fillEmptyFields();
    auto *fill = HXSheetController::topmostController<FillEmptyFieldsSheetController>();
    QVERIFY(fill && fill->isVisible());
    QCOMPARE(fill->windowTitle(), u"Fill Empty Fields"_s);
    QCOMPARE(focused(), fill->replacementTextField());
    QCOMPARE(fill->fieldNamesPopup()->count(), 4);
    QCOMPARE(fill->fieldNamesPopup()->currentText(), u"Name"_s);
    // UserRole + 1 holds the position of the field in the field list; the entry without a field
    // carries 99999 there instead.
    QCOMPARE(fill->fieldNamesPopup()->itemData(2, Qt::UserRole + 1).toInt(), 2);
    QCOMPARE(fill->selectedFieldIdentifier(), NameId);
    QTest::keyClicks(fill->replacementTextField(), u"v"_s);
    // The typed value must be dropped with the sheet: nothing is written and the document stays
    // unedited.
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTRY_VERIFY(!fill->isVisible());
    QVERIFY(!window->datafileDocument()->isDocumentEdited());

    window->replaceFieldContents();
    auto *replace = HXSheetController::topmostController<ReplaceFieldContentSheetController>();
    QVERIFY(replace && replace->isVisible());
    QCOMPARE(replace->windowTitle(), u"Replace Field Contents"_s);
    QVERIFY(activate(replace));
    QVERIFY(replace->replacementTextField()->text().isEmpty());
    // The pop-up by its key, then Return: OK.
    QTest::keyClick(focused(), Qt::Key_F, Qt::AltModifier);
    QCOMPARE(focused(), replace->fieldNamesPopup());
    // One step down moves from Name to City, the next field.
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(replace->selectedFieldIdentifier(), CityId);
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(!replace->isVisible());
    // Return accepted the sheet with an empty value. An empty string here means that the value was
    // stored empty, since a removed one would read "absent".
    QCOMPARE(selectedValues(window, CityId).first(), QString());
    EditorTestSupport::closeAllDocuments();

    // Without fields: "<none>", and OK only beeps.
    // A copy: closing the window writes its settings back.
    const QString copy = m_dir->filePath(u"nofields.qmx"_s);
    QVERIFY(QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/nofields.qmx"), copy));
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(copy, true, &error));
    QVERIFY(document);
    window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->fillEmptyFields();
    // The sheet from the start of this test is shown again, now for another datafile, so the
    // pop-up must have been rebuilt.
    QVERIFY(fill->isVisible());
    QCOMPARE(fill->fieldNamesPopup()->count(), 1);
    QCOMPARE(fill->fieldNamesPopup()->currentText(), u"<none>"_s);
    QCOMPARE(fill->fieldNamesPopup()->itemData(0, Qt::UserRole + 1).toInt(), 99999);
    QCOMPARE(fill->selectedFieldIdentifier(), u""_s);
    // OK still closes the sheet, but with no field to write to the document stays unedited.
    okay(fill)->click();
    QTRY_VERIFY(!fill->isVisible());
    QVERIFY(!document->isDocumentEdited());
}

void TestFieldContents::fillFromFile_data()
{
    // `bytes` is the raw content of the text file, so each row fixes its own encoding and line
    // ends. `selected` is the number of records left selected.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("expected"); // Age in selection order

    // Age: "42", "7", "", absent, "100", "3.5", "42", "-2": records 3 and 4 are empty.
    const QString lines = u"Zürich\nGenève\nSão Paulo\nKöln\tNord\nÅrhus"_s;
    QTest::newRow("UTF-8") << lines.toUtf8() << 8
                           << QStringList { u"42"_s, u"7"_s, u"São Paulo"_s, u"Köln Nord"_s, u"100"_s, u"3.5"_s,
                                  u"42"_s, u"-2"_s };
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("UTF-16 with a byte-order mark")
        << QByteArray(utf16.encode(lines)) << 8
        << QStringList { u"42"_s, u"7"_s, u"São Paulo"_s, u"Köln Nord"_s, u"100"_s, u"3.5"_s, u"42"_s, u"-2"_s };
    // Written as Latin-1 these accented letters are single bytes that do not form valid UTF-8, and
    // there is no byte-order mark, so the reader has to recognise the encoding from the content.
    const QString french = u"Le café est très chaud ce matin à Genève.\nLes élèves étudient l'été près du lac.\n"
                           "Où est la bibliothèque de la cité?\nÇa dépend du côté où l'on se trouve.\n"_s;
    QTest::newRow("Latin-1") << french.toLatin1() << 8
                             << QStringList { u"42"_s, u"7"_s, u"Où est la bibliothèque de la cité?"_s,
                                    u"Ça dépend du côté où l'on se trouve."_s, u"100"_s, u"3.5"_s, u"42"_s,
                                    u"-2"_s };
    // Splitting at the line feed alone would leave a carriage return at the end of "c" and "d".
    QTest::newRow("CRLF: no CR left") << QByteArray("a\r\nb\r\nc\r\nd\r\n") << 8
                                      << QStringList { u"42"_s, u"7"_s, u"c"_s, u"d"_s, u"100"_s, u"3.5"_s, u"42"_s,
                                             u"-2"_s };
    QTest::newRow("fewer lines than records; a value uses up its line")
        << QByteArray("one\ntwo\nthree") << 5
        << QStringList { u"42"_s, u"7"_s, u"three"_s, u"absent"_s, u"100"_s };
    // The text splits into "a", "b", "c" and an empty fourth line. The fourth record changes from
    // absent to an empty value.
    QTest::newRow("a last line feed gives an empty last line")
        << QByteArray("a\nb\nc\n") << 8
        << QStringList { u"42"_s, u"7"_s, u"c"_s, u""_s, u"100"_s, u"3.5"_s, u"42"_s, u"-2"_s };
}

// Writes the bytes to a text file, lets the open-panel hook choose it, and fills Age from its
// lines.
void TestFieldContents::fillFromFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, selected);
    QFETCH(QStringList, expected);
    EditorWindowController *window = open();
    QVERIFY(window);
    selectFirst(window, selected);
    const QString file = m_dir->filePath(u"lines.txt"_s);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the bytes to disk before the import reads the file.
    out.close();
    HXOpenPanelRequest asked;
    // Stands in for the file dialog: it keeps the request for the checks below and returns the
    // file. It refers to locals of this function, so it is valid only until cleanup() removes it.
    HXDocumentController::setOpenPanelHook([&](const HXOpenPanelRequest &request) {
        asked = request;
        return QStringList { file };
    });

    window->fillEmptyFields2();
    auto *sheet = HXSheetController::topmostController<FillEmptyFieldsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    // Index 2 is Age, as the expected values of that field confirm.
    sheet->fieldNamesPopup()->setCurrentIndex(2);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(asked.title, u"Select a Text File to Import"_s);
    // The panel is requested without a window to attach to.
    QVERIFY(!asked.window);
    QCOMPARE(asked.extensions, (QStringList { u"txt"_s, u"text"_s }));
    QCOMPARE(selectedValues(window, AgeId), expected);
    QVERIFY(window->datafileDocument()->isDocumentEdited());
    // Carol and Dave are the two records that could take a line. The datafile has no SyncID, so
    // their flags stay off.
    QVERIFY(!window->recordForIdentifier(Carol)->needsSync());
    QVERIFY(!window->recordForIdentifier(Dave)->needsSync());
}

void TestFieldContents::manyRecords_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("paired");
    QTest::newRow("fill") << false << false;
    QTest::newRow("fill, paired") << false << true;
    QTest::newRow("replace") << true << false;
    QTest::newRow("replace, paired") << true << true;
}

// Repeats fill and replace on a generated datafile and compares each record with a result computed
// independently from `ages`, first in memory and then in the saved file.
void TestFieldContents::manyRecords()
{
    QFETCH(bool, replace);
    QFETCH(bool, paired);
    // Enough records for the work to be shared out among threads. Age is missing, "", another value
    // or already "9"; every fifth record was edited before, so its values are no longer the ones read.
    constexpr int count = 3000;
    // The last 400 records are omitted, so they show that work spread over many records still
    // stops at the selection.
    constexpr int selected = 2600;
    // Stored as the modification date of each record; it must come back unchanged at the end.
    const QDateTime date(QDate(2010, 5, 6), QTime(7, 8, 9), Qt::UTC);
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/people.qmx")).toMap();
    QVariantMap settings = root.value(u"Settings"_s).toMap();
    if (paired)
        settings.insert(u"SyncID"_s, u"S1"_s);
    QVariantMap records;
    QVariantList catalog;
    QStringList ages;
    for (int i = 0; i < count; ++i) {
        // The number is padded to twelve digits, so sorting the identifiers as text gives numeric
        // order. The check of the saved file relies on that.
        const QString id = u"C0000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
        QVariantMap values { { NameId, u"n%1"_s.arg(i) } };
        // By remainder of three: 0 is absent, 1 is empty, 2 has a value. The value is "a" and the
        // index, or "9" if seven divides the index: 2 gives "a2", 14 gives "9".
        ages.append(i % 3 == 0 ? u"absent"_s : i % 3 == 1 ? u""_s : i % 7 ? u"a%1"_s.arg(i) : u"9"_s);
        if (ages.last() != u"absent"_s)
            values.insert(AgeId, ages.last());
        records.insert(id,
            QVariantMap { { u"RecordIdentifier"_s, id }, { u"NeedsSync"_s, false }, { u"RecordModifiedDate"_s, date },
                { u"Fields"_s, values }, { u"TextString"_s, u""_s } });
        catalog.append(QVariantMap {
            { u"Identifier"_s, id }, { u"CurrentlySelected"_s, true }, { u"PreviouslySelected"_s, true } });
    }
    // Only the settings, and with them the field definitions, come from the fixture; its records
    // and catalog are replaced.
    root = QVariantMap { { u"Settings"_s, settings }, { u"Records"_s, records }, { u"Catalog"_s, catalog } };
    m_path = m_dir->filePath(u"many.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(m_path, root));
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(m_path, true, &error));
    QVERIFY(document);
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    // Puts a City value straight into the field map of every fifth record. These edits exist only
    // in memory, so working from the values read from the file would lose them.
    for (int i = 0; i < count; i += 5)
        window->recordForIdentifier(window->catalog()->identifierAtIndex(i))
            ->fields()
            .insert(CityId, u"edited %1"_s.arg(i));
    selectFirst(window, selected);

    if (replace)
        window->replaceFieldContents();
    else
        window->fillEmptyFields();
    FieldValueSheetController *sheet = replace ? static_cast<FieldValueSheetController *>(
                                           HXSheetController::topmostController<ReplaceFieldContentSheetController>())
                                               : HXSheetController::topmostController<FillEmptyFieldsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->fieldNamesPopup()->setCurrentIndex(sheet->fieldNamesPopup()->findData(AgeId, Qt::UserRole + 2));
    sheet->replacementTextField()->setText(u"9"_s);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());

    QStringList expected;
    for (int i = 0; i < count; ++i) {
        // A record takes the new value if it is selected and either everything is replaced or it
        // had none. Filling gives record 1 a "9" and leaves "a2" in record 2; replacing changes
        // both. From index 2600 on nothing changes.
        const bool takes = i < selected && (replace || ages.at(i) == u"absent"_s || ages.at(i).isEmpty());
        // Joins Age and City, so that a lost earlier edit shows up too: record 0 gives "9/edited
        // 0", record 1 "9/-", and the omitted record 2600 "a2600/edited 2600".
        expected.append((takes ? u"9"_s : ages.at(i)) + u"/"_s + (i % 5 ? u"-"_s : u"edited %1"_s.arg(i)));
        const auto record = window->recordForIdentifier(window->catalog()->identifierAtIndex(i));
        QCOMPARE(record->fields().value(AgeId, u"absent"_s).toString() + u"/"_s
                + record->fields().value(CityId, u"-"_s).toString(),
            expected.last());
        // Record 14 already holds "9", so replacing it in a paired datafile does not raise its
        // flag.
        QCOMPARE(record->needsSync(), paired && takes && ages.at(i) != u"9"_s);
        QCOMPARE(record->modifiedDate(), date);
    }
    QVERIFY(document->isDocumentEdited());
    QVERIFY(document->saveDocument());
    // Builds the same Age/City text for every record of the file, in identifier order, and
    // compares it with the list collected in the loop above.
    QCOMPARE(
        readBack(m_path,
            u"';'.join(r['Fields'].get('%1','absent')+'/'+r['Fields'].get('%2','-') for k,r in sorted(d['Records'].items()))"_s
                .arg(AgeId, CityId)),
        expected.join(u';'));
}

// Supplies main() with a QApplication and runs the private slots as tests. The class with Q_OBJECT
// is defined in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestFieldContents)
#include "tst_fieldcontents.moc"
