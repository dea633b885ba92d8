// Totals and transfers on a real datafile window: the exact decimal sums of Total Field Contents with
// their result record and reports, Transfer Field Contents into the free-form text, and the two moves of
// free-form text lines into fields.

#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/TotalFieldContentsSheetController.h"
#include "editor/TransferFieldContentsSheetController.h"
#include "editor_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {
// The "F1000000" prefix matters: open() uses it to tell a field value from a key of the record
// itself, so an identifier for a field must start with it.
const QString NameId = u"F1000000-0000-4000-8000-000000000001"_s;
const QString CityId = u"F1000000-0000-4000-8000-000000000002"_s;
const QString AgeId = u"F1000000-0000-4000-8000-000000000003"_s;
const QString Alice = u"B0000000-0000-4000-8000-000000000001"_s;
const QString Bob = u"B0000000-0000-4000-8000-000000000002"_s;
const QString Carol = u"B0000000-0000-4000-8000-000000000003"_s;
const QString Eve = u"B0000000-0000-4000-8000-000000000005"_s;
// Heidi is the last of the fixture's eight records: loadRecordAtIndex(7) shows her, and the tests
// that need an empty last record empty this one.
const QString Heidi = u"B0000000-0000-4000-8000-000000000008"_s;
// Compared character for character with both the text of the result record and what the text view
// shows, so the line feed in the middle counts too.
const QString Notice = u"This record contains the result of summing one or more columns in other records.\n"
                       "Its contents will be ignored when summing columns in the future."_s;
// The constant part of the alert's informative text. The tests append the sentence that counts the
// further values, which differs for one value and for several.
const QString NumericMessage
    = u"This could cause an error in the sum. Please remove any non-numeric characters and do the sum again.\n\n"
      "Acceptable numeric characters include digits, periods, commas, and hyphens used as minus signs. Currency "
      "symbols preceding those characters should not be a problem, but a minus sign cannot be followed by a "
      "currency symbol."_s;

/// The focus inside the front sheet (offscreen, the sheet need not be the active window).
QWidget *focused()
{
    // Without a modal widget the focus of the whole application is used, so a null result is
    // possible when nothing has the focus.
    QWidget *modal = QApplication::activeModalWidget();
    return modal ? modal->focusWidget() : QApplication::focusWidget();
}

/// Makes the sheet the active window, so that its keys (mnemonics among them) reach it.
bool activate(QWidget *sheet)
{
    // activateWindow() only asks the window system, which may take its time or not answer;
    // setActiveWindow() sets the state within the application, and the wait covers the events in
    // between.
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    return QTest::qWaitForWindowActive(sheet) && QApplication::activeWindow() == sheet;
}

// Finds the button by object name and returns null if the sheet has no such child. The callers
// dereference the result at once, so renaming the button breaks them.
QPushButton *okay(QWidget *sheet)
{
    return sheet->findChild<QPushButton *>(u"okayButton"_s);
}

// Looks through the descendants of the window and skips hidden boxes, since a box that was closed
// can still exist as a child until it is deleted. Null means that no alert is open, which several
// tests check for.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// Builds one entry for the "Fields" list of the settings, for tests that replace the fixture's
// field list by their own.
QVariantMap fieldDefinition(const QString &identifier, const QString &name)
{
    return { { u"Identifier"_s, identifier }, { u"Name"_s, name }, { u"Width"_s, 150.0 } };
}
} // namespace

// Qt Test runs the private slots as tests, takes the rows of a test from the slot of the same name
// ending in _data, and calls init() and cleanup() around each row. A row therefore gets its own
// directory, datafile and window.
class TestFieldTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { EditorTestSupport::setUpEditorTests(); }
    void init();
    void cleanup();

    void addNumberString_data();
    void addNumberString();
    void totalsSheetByKeyboard();
    void totals();
    void totalsIntoAnEmptyLastRecord();
    void totalsInACommaLocale();
    void totalsOverManyRecords();
    void totalsWithNothingToAdd_data();
    void totalsWithNothingToAdd();
    void transferSheetByKeyboard();
    void transfer_data();
    void transfer();
    void moveIntoFields_data();
    void moveIntoFields();
    void moveQuestions_data();
    void moveQuestions();

private:
    /// people.qmx with `settings` merged in and `values` (record → key or field → value; invalid removes).
    EditorWindowController *open(const QVariantMap &settings = {}, const QMap<QString, QVariantMap> &values = {});
    // Replaced in init(), which deletes the directory of the row before. By then cleanup() has
    // closed the documents opened from it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFieldTransfer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // With the clock held at a fixed moment, the tests can compare modified and viewed dates with
    // HXClock::now() for equality instead of allowing a range.
    HXClock::setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
}

// Runs after a failed row as well, because a failing check merely returns from the test function.
// Whatever was open at that point, or was left open on purpose at the end of a test, is closed
// here so that it cannot reach the next row.
void TestFieldTransfer::cleanup()
{
    // Alerts go first, then sheets, then the documents whose windows they belong to. Only visible
    // boxes and sheets are dismissed; the sheet controllers stay in their pool and are used again.
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            if (box->isVisible())
                box->reject();
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    EditorTestSupport::closeAllDocuments();
    HXClock::reset();
}

// Reads the fixture, applies the changes to it in memory, writes the result into the row's
// directory and opens that copy, so the fixture itself is not changed. Returns null if writing or
// opening fails or if the window does not become active, which the callers check with QVERIFY.
EditorWindowController *TestFieldTransfer::open(const QVariantMap &settings, const QMap<QString, QVariantMap> &values)
{
    const QString path = m_dir->filePath(u"people.qmx"_s);
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/people.qmx")).toMap();
    QVariantMap merged = root.value(u"Settings"_s).toMap();
    // The merge goes one level deep: a given key replaces the whole value of the fixture. Passing
    // "Fields", for instance, replaces the complete field list.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(u"Settings"_s, merged);
    QVariantMap records = root.value(u"Records"_s).toMap();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // toMap() returns copies, so the changed fields have to be put back into the record, and
        // the record into the records, at the end of the loop. An identifier unknown to the
        // fixture would start from an empty record, but the catalog is not extended here.
        QVariantMap record = records.value(it.key()).toMap();
        QVariantMap fields = record.value(u"Fields"_s).toMap();
        for (auto v = it.value().constBegin(); v != it.value().constEnd(); ++v) {
            // The key decides where a value goes. "TextString" or "IsSum" is set on the record
            // itself, while AgeId goes into its "Fields" map. An invalid QVariant removes the
            // entry for a field key only; for a record key it is stored like any other value.
            if (!v.key().startsWith(u"F1000000"_s))
                record.insert(v.key(), v.value());
            else if (v.value().isValid())
                fields.insert(v.key(), v.value());
            else
                fields.remove(v.key());
        }
        record.insert(u"Fields"_s, fields);
        records.insert(it.key(), record);
    }
    root.insert(u"Records"_s, records);
    if (!HXPropertyList::writeFile(path, root))
        return nullptr;
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document)
        return nullptr;
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->mainWindow()->activateWindow();
    // The keyboard tests need a window that is really active, so one that does not get there
    // within the timeout counts as a failure to open.
    return QTest::qWaitForWindowActive(window->mainWindow()) ? window : nullptr;
}

// The values of a row are added one after the other to a sum that starts at "0.0". "money" asks
// for two decimals, and "reported" lists the values expected to be noted as non-numeric, in the
// order of their records.
void TestFieldTransfer::addNumberString_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("money");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("reported");

    const QStringList none;
    // 1.5 + 2.25 + 10.10 = 13.85; the leading currency symbol is skipped without a report.
    QTest::newRow("money: currency symbol and cents") << QStringList { u"1.5"_s, u"$2.25"_s, u"10.10"_s } << u"."_s
                                                     << true << u"13.85"_s << none;
    QTest::newRow("thousands separator removed") << QStringList { u"1,000.10"_s } << u"."_s << true << u"1000.10"_s
                                                 << none;
    QTest::newRow("plain: trailing zeros dropped") << QStringList { u"1.5"_s, u"2.25"_s } << u"."_s << false
                                                   << u"3.75"_s << none;
    QTest::newRow("plain: whole result") << QStringList { u"1.5"_s, u"1.5"_s } << u"."_s << false << u"3"_s << none;
    QTest::newRow("fraction carries") << QStringList { u"0.75"_s, u"0.50"_s } << u"."_s << true << u"1.25"_s << none;
    QTest::newRow("negative cents") << QStringList { u"1.25"_s, u"-0.50"_s } << u"."_s << true << u"0.75"_s << none;
    // -0.25 + 0.10 = -0.15: the sign has to survive although the whole part is zero, where an
    // integer alone could not carry it.
    QTest::newRow("below zero") << QStringList { u"-0.25"_s, u"0.10"_s } << u"."_s << true << u"-0.15"_s << none;
    QTest::newRow("negative whole") << QStringList { u"-5"_s, u"2"_s } << u"."_s << false << u"-3"_s << none;
    QTest::newRow("negative whole, money") << QStringList { u"-5"_s, u"2"_s } << u"."_s << true << u"-3.00"_s << none;
    QTest::newRow("minus, space, digits") << QStringList { u"- 12"_s } << u"."_s << false << u"-12"_s << none;
    // A minus sign followed by a currency symbol adds nothing to the sum and is reported, whereas
    // "$2.25" in the first row counts in full.
    QTest::newRow("minus before a currency symbol")
        << QStringList { u"-$12"_s } << u"."_s << false << u"0"_s << QStringList { u"-$12"_s };
    QTest::newRow("cut, not rounded") << QStringList { u"1.999"_s } << u"."_s << true << u"1.99"_s << none;
    QTest::newRow("letters") << QStringList { u"abc"_s, u"2"_s } << u"."_s << false << u"2"_s
                             << QStringList { u"abc"_s };
    QTest::newRow("missing and empty count as zero") << QStringList { u""_s, u""_s } << u"."_s << true << u"0.00"_s
                                                     << none;
    // With a period as the separator the fraction is "345,67". Money keeps its first two digits,
    // giving 12.34, and the comma further back still gets the value reported.
    QTest::newRow("fraction past the digits is checked")
        << QStringList { u"12.345,67"_s } << u"."_s << true << u"12.34"_s << QStringList { u"12.345,67"_s };
    // 2147483647 + 2147483647.5 + 0.5 = 4294967295, past the range of a signed 32-bit integer,
    // with the two halves carrying into the whole part.
    QTest::newRow("beyond 32 bits") << QStringList { u"2147483647"_s, u"2147483647.5"_s, u"0.5"_s } << u"."_s
                                    << false << u"4294967295"_s << none;
    // 99999999999999999999.5 + 0.5 is 10 to the power of 20. That fits no 64-bit integer, and a
    // double could not hold the first value exactly, so the sum must be made on decimal digits.
    QTest::newRow("beyond 64 bits") << QStringList { u"99999999999999999999.5"_s, u"0.5"_s } << u"."_s << false
                                    << u"100000000000000000000"_s << none;
    // The period is dropped as a thousands separator, so "1.5" reads as 15 and not as one and a
    // half.
    QTest::newRow("comma locale: period is a thousands separator")
        << QStringList { u"1.5"_s } << u","_s << false << u"15"_s << none;
    QTest::newRow("comma locale: fractions") << QStringList { u"1,5"_s, u"1.234,25"_s } << u","_s << true
                                             << u"1235,75"_s << none;
    // 0.125 - 1 = -0.875: the third decimal is kept when money is off, and the result is written
    // with the comma.
    QTest::newRow("comma locale: plain") << QStringList { u"0,125"_s, u"-1"_s } << u","_s << false << u"-0,875"_s
                                         << none;
}

void TestFieldTransfer::addNumberString()
{
    QFETCH(QStringList, values);
    QFETCH(QString, separator);
    QFETCH(bool, money);
    QFETCH(QString, expected);
    QFETCH(QStringList, reported);
    EditorWindowController *window = open();
    QVERIFY(window);
    // The start value has a period in the comma rows too. It adds nothing there, as the expected
    // sums show.
    QString sum = u"0.0"_s;
    // The result of one call is the running sum of the next. The number passed along is the one
    // the report gives as "Record #", counted from 1.
    for (int i = 0; i < values.size(); ++i)
        sum = window->addNumberString(values.at(i), sum, separator.at(0), money, i + 1, AgeId);
    QCOMPARE(sum, expected);
    QStringList titles;
    // The record number comes from the first place the value has in the row, so a reported value
    // must occur among the values and not twice. For "-$12" alone that is record 1. The name "Age"
    // belongs to the AgeId passed above.
    for (const QString &value : reported)
        titles.append(u"Non-numeric data found in:\n\tRecord #: %1\n\tField: \"Age\"\n\tData: %2"_s
                          .arg(values.indexOf(value) + 1)
                          .arg(value));
    QCOMPARE(window->pendingNumericReports(), titles);
}

// Drives the sheet by keys alone: the arrows move through the field list, Space ticks a field,
// Alt+M ticks the money box and Escape cancels. The OK button must follow the number of ticked
// fields, being disabled at zero.
void TestFieldTransfer::totalsSheetByKeyboard()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    window->totalFieldContents();
    auto *sheet = HXSheetController::topmostController<TotalFieldContentsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowTitle(), u"Total Field Contents"_s);
    QVERIFY(activate(sheet));
    QCOMPARE(focused(), sheet->fieldTableView());
    QCOMPARE(sheet->fieldTableView()->model()->rowCount(), 4);
    QCOMPARE(sheet->fieldTableView()->model()->headerData(0, Qt::Horizontal).toString(), u"Add"_s);
    QVERIFY(!okay(sheet)->isEnabled());
    QTest::keyClick(sheet->fieldTableView(), Qt::Key_Down);
    QTest::keyClick(sheet->fieldTableView(), Qt::Key_Space);
    QCOMPARE(sheet->enabledCount(), 1);
    QVERIFY(okay(sheet)->isEnabled());
    QTest::keyClick(sheet->fieldTableView(), Qt::Key_Space);
    QCOMPARE(sheet->enabledCount(), 0);
    QVERIFY(!okay(sheet)->isEnabled());
    // The second step down reaches Age, the third field: the list starts at row 0, the first step
    // went to City, and City has been unticked again.
    QTest::keyClick(sheet->fieldTableView(), Qt::Key_Down);
    QTest::keyClick(sheet->fieldTableView(), Qt::Key_Space);
    QCOMPARE(sheet->fieldsToTotal().size(), 1);
    QCOMPARE(sheet->fieldsToTotal().first().toMap().value(u"Identifier"_s).toString(), AgeId);
    QTest::keyClick(focused(), Qt::Key_M, Qt::AltModifier);
    // A mnemonic presses the box through an animated click that ends a moment later, so the state
    // is polled instead of being read at once.
    QTRY_VERIFY(sheet->treatAsMoney());
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet->isVisible());
    // Cancelling adds no result record: the fixture's eight remain.
    QCOMPARE(window->catalog()->count(), 8);

    // Next time: the boxes are off again, the money choice kept.
    window->totalFieldContents();
    // The same sheet pointer is visible again, so the controller is reused between calls. What it
    // keeps from one use to the next is therefore a rule of its own, tested here.
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->enabledCount(), 0);
    QVERIFY(sheet->fieldsToTotal().isEmpty());
    QVERIFY(sheet->treatAsMoney());
    QVERIFY(!okay(sheet)->isEnabled());
}

// Age adds up to 42 + 0 + 0 + 3.5 + 42 - 2 = 85.5, with "abc" and "-$12" counting as zero and
// Carol's 1000 left out as a sum record. City gives 0.25 + 0.25 + 1000.50 = 1001, without Carol's
// 1000.
void TestFieldTransfer::totals()
{
    // Age: "42", "abc", 1000 in a sum record, absent, "-$12", "3.5", "42", "-2"; City as numbers.
    EditorWindowController *window = open({},
        { { Bob, { { AgeId, u"abc"_s }, { CityId, u"0.25"_s } } },
            { Carol, { { AgeId, u"1000"_s }, { CityId, u"1000"_s }, { u"IsSum"_s, true } } },
            { Eve, { { AgeId, u"-$12"_s }, { CityId, u"1,000.50"_s } } }, { Alice, { { CityId, u"0.25"_s } } },
            { u"B0000000-0000-4000-8000-000000000006"_s, { { CityId, QVariant() } } },
            { u"B0000000-0000-4000-8000-000000000007"_s, { { CityId, u""_s } } }, { Heidi, { { CityId, QVariant() } } } });
    QVERIFY(window);
    // The second run proves that sums skip earlier results: the last record now holds 85.5 and
    // 1001, yet the same totals must come out again, in a tenth record.
    for (int run = 1; run <= 2; ++run) {
        window->totalFieldContents();
        auto *sheet = HXSheetController::topmostController<TotalFieldContentsSheetController>();
        QVERIFY(sheet && sheet->isVisible());
        // The money choice is kept between uses of the sheet, even from an earlier test, so it is
        // set here and not assumed.
        sheet->treatAsMoneyCheck()->setChecked(false);
        // Rows follow the order of the fields: 0 is Name, 1 is City, 2 is Age.
        sheet->setFieldToTotal(1, true);
        sheet->setFieldToTotal(2, true);
        okay(sheet)->click();
        QTRY_VERIFY(!sheet->isVisible());

        QCOMPARE(window->catalog()->count(), 8 + run);
        const auto result = window->recordAtIndex(window->lastIndex());
        QCOMPARE(window->currentRecord(), result);
        QCOMPARE(result->fieldValue(AgeId), u"85.5"_s);
        QCOMPARE(result->fieldValue(CityId), u"1001"_s);
        QVERIFY(result->isSum());
        QCOMPARE(result->textString(), Notice);
        QCOMPARE(window->freeformTextView()->toPlainText(), Notice);
        QCOMPARE(result->modifiedDate(), HXClock::now());
        QVERIFY(result->needsSync());
        QVERIFY(window->datafileDocument()->isDocumentEdited());
        // A record that is merely read for the sum must not be marked for syncing; just the new
        // result is.
        QVERIFY(!window->recordForIdentifier(Alice)->needsSync());

        // One alert: "abc" of record 2, and that one more value ("-$12" of record 5) is no number.
        const QString expected = u"Non-numeric data found in:\n\tRecord #: 2\n\tField: \"Age\"\n\tData: abc"_s;
        QMessageBox *box = nullptr;
        // The alert may appear some time after the sheet has closed. The assignment inside the
        // macro repeats the search on each try and leaves the box found in the variable.
        QTRY_VERIFY((box = shownAlert(window->mainWindow())));
        QCOMPARE(box->text(), expected);
        // simplified() turns the line feeds and tabs of the text into single spaces, which gives a
        // title on one line.
        QCOMPARE(box->windowTitle(), expected.simplified());
        QCOMPARE(box->informativeText(),
            NumericMessage
                + u"\n\n1 more value is not a number either; it was counted "
                  "as far as it reads as a number."_s);
        QCOMPARE(box->buttons().size(), 1);
        box->buttons().first()->click();
        QTRY_VERIFY(!shownAlert(window->mainWindow()));
        // The reports are used up with the alert. If they stayed, the second run would count those
        // of the first again.
        QVERIFY(window->pendingNumericReports().isEmpty());
    }
}

void TestFieldTransfer::totalsIntoAnEmptyLastRecord()
{
    // Removes the four fields and empties the text, so that nothing is left in the record and the
    // total can go into it instead of into a new one.
    QVariantMap empty { { NameId, QVariant() }, { CityId, QVariant() }, { AgeId, QVariant() },
        { u"F1000000-0000-4000-8000-000000000004"_s, QVariant() }, { u"TextString"_s, u""_s } };
    // Auto-add is set to fill in Age, the field being totalled, to show that it does not disturb
    // the sum.
    EditorWindowController *window
        = open({ { u"AutoAddContentFieldID"_s, AgeId }, { u"AutoAddNumber"_s, true } }, { { Heidi, empty } });
    QVERIFY(window);
    window->loadRecordAtIndex(7);
    QCOMPARE(window->currentRecord()->identifier(), Heidi);
    window->totalFieldContents();
    auto *sheet = HXSheetController::topmostController<TotalFieldContentsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->treatAsMoneyCheck()->setChecked(false);
    sheet->setFieldToTotal(2, true);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());
    // The empty record shown last is the result; it is not counted in its own sum.
    QCOMPARE(window->catalog()->count(), 8);
    QCOMPARE(window->currentRecord()->identifier(), Heidi);
    QCOMPARE(window->currentRecord()->fieldValue(AgeId), u"194.5"_s);
    QVERIFY(window->currentRecord()->isSum());

    // A new result record first gets the auto-add value, which the sum then replaces.
    window->totalFieldContents();
    // Reopening the sheet has cleared the tick on Age, so this sums Name alone.
    sheet->setFieldToTotal(0, true);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());
    // Heidi's record now holds a total and is no longer empty, so this time a ninth record is
    // added.
    QCOMPARE(window->catalog()->count(), 9);
    // Age was not summed in this run, so the auto-add value 1 stays in it. Name holds "0", as none
    // of the names reads as a number.
    QCOMPARE(window->currentRecord()->fieldValue(AgeId), u"1"_s);
    QCOMPARE(window->currentRecord()->fieldValue(NameId), u"0"_s);
}

void TestFieldTransfer::totalsOverManyRecords()
{
    // Enough records for the sums to be made in pieces on several threads: every tenth Age is not a
    // number (reported in record order, and counted as far as it reads), every fiftieth record is a sum.
    constexpr int count = 3000;
    // Just the settings, and with them the field definitions, are used from the fixture; its
    // records and catalog are replaced below.
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/people.qmx")).toMap();
    QVariantMap records;
    QVariantList catalog;
    qint64 cents = 0;
    QStringList reports;
    for (int i = 0; i < count; ++i) {
        // Pads the counter to twelve digits, the length of the last group of a UUID, so that the
        // identifiers stay unique and well formed.
        const QString id = u"C0000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
        // Sum records sit at 7, 57, 107 and so on. Their index ends in 7 and that of a non-number
        // in 3, so the two never meet and all 300 non-numbers are reported.
        const bool sum = i % 50 == 7;
        // Index 13 gives "13x", which counts as 13; index 1234 gives "34.4".
        const QString age = i % 10 == 3 ? u"%1x"_s.arg(i) : u"%1.%2"_s.arg(i % 100).arg(i % 10);
        if (!sum) {
            // The expected sum is kept in whole cents, free of rounding: "13x" adds 1300, and
            // "34.4" adds 34 * 100 + 4 * 10 = 3440.
            cents += i % 10 == 3 ? qint64(i) * 100 : (i % 100) * 100 + (i % 10) * 10;
            if (i % 10 == 3)
                reports.append(
                    u"Non-numeric data found in:\n\tRecord #: %1\n\tField: \"Age\"\n\tData: %2"_s.arg(i + 1).arg(age));
        }
        records.insert(id,
            QVariantMap {
                { u"RecordIdentifier"_s, id }, { u"IsSum"_s, sum }, { u"Fields"_s, QVariantMap { { AgeId, age } } } });
        // The catalog is built in the same order as the records, which is why the record number in
        // a report is the index plus one.
        catalog.append(QVariantMap { { u"Identifier"_s, id }, { u"CurrentlySelected"_s, true } });
    }
    root.insert(u"Records"_s, records);
    root.insert(u"Catalog"_s, catalog);
    const QString path = m_dir->filePath(u"many.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(path, root));
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    QVERIFY(document);
    // No wait for the window to become active: this test sets the sheet's controls directly and
    // sends no keys.
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));

    window->totalFieldContents();
    auto *sheet = HXSheetController::topmostController<TotalFieldContentsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->treatAsMoneyCheck()->setChecked(true);
    sheet->setFieldToTotal(2, true);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());

    const auto result = window->currentRecord();
    QVERIFY(result && result->isSum());
    // The cents are padded to two digits, so that 5 cents would read ".05" and not ".5", as the
    // money format writes them.
    QCOMPARE(result->fieldValue(AgeId), u"%1.%2"_s.arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')));
    // Hundreds of values that are not numbers: one alert for the first, counting the others.
    QMessageBox *box = nullptr;
    QTRY_VERIFY((box = shownAlert(window->mainWindow())));
    // The first report is the one for index 3, that is record 4 with "3x". The pieces of the sum
    // must be put together in record order for it to come first, whichever thread finishes
    // earlier.
    QCOMPARE(box->text(), reports.first());
    QCOMPARE(box->informativeText(),
        NumericMessage
            + u"\n\n%1 more values are not numbers either; they were counted as far as they read as numbers."_s.arg(
                reports.size() - 1));
    QVERIFY(window->pendingNumericReports().isEmpty());
    box->buttons().first()->click();
    QTRY_VERIFY(!shownAlert(window->mainWindow()));
    // Gives a wrongly queued second alert time to appear; checking at once could pass before it is
    // shown.
    QTest::qWait(50);
    QVERIFY(!shownAlert(window->mainWindow()));
}

// Separates "no value was added" from "a value was added that counts as zero". With no addition
// the start value "0.0" is stored as it is, whatever the money choice; adding an empty value gives
// it the format of the choice, "0.00" or "0".
void TestFieldTransfer::totalsWithNothingToAdd_data()
{
    QTest::addColumn<bool>("money");
    QTest::addColumn<bool>("oneToAdd"); // Heidi is no sum record, and her Age is empty
    QTest::addColumn<QString>("expected");
    QTest::newRow("only sum records, money") << true << false << u"0.0"_s;
    QTest::newRow("only sum records") << false << false << u"0.0"_s;
    QTest::newRow("an empty value added, money") << true << true << u"0.00"_s;
    QTest::newRow("an empty value added") << false << true << u"0"_s;
}

void TestFieldTransfer::totalsWithNothingToAdd()
{
    QFETCH(bool, money);
    QFETCH(bool, oneToAdd);
    QFETCH(QString, expected);
    QMap<QString, QVariantMap> values;
    for (int i = 1; i <= 8; ++i)
        values.insert(u"B0000000-0000-4000-8000-00000000000%1"_s.arg(i), { { u"IsSum"_s, true } });
    // Replaces the entry the loop made for Heidi, leaving her as the one record that takes part in
    // the sum.
    if (oneToAdd)
        values.insert(Heidi, { { AgeId, u""_s }, { u"IsSum"_s, false } });
    EditorWindowController *window = open({}, values);
    QVERIFY(window);
    window->totalFieldContents();
    auto *sheet = HXSheetController::topmostController<TotalFieldContentsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->treatAsMoneyCheck()->setChecked(money);
    sheet->setFieldToTotal(2, true);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(window->catalog()->count(), 9);
    QCOMPARE(window->currentRecord()->fieldValue(AgeId), expected);
    QVERIFY(window->currentRecord()->isSum());
    // An empty value counts as zero without being reported as non-numeric.
    QVERIFY(!shownAlert(window->mainWindow()));
}

void TestFieldTransfer::totalsInACommaLocale()
{
    // The separator is the system locale's, read once at start: the case runs in a child in a comma locale.
    if (!qEnvironmentVariableIsSet("QUARL_TOTALS_IN_CHILD")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL takes precedence over LANG and the other LC_ variables, so whatever the parent
        // has set cannot get in the way.
        environment.insert(u"LC_ALL"_s, u"de_DE.UTF-8"_s);
        environment.insert(u"QUARL_TOTALS_IN_CHILD"_s, u"1"_s);
        child.setProcessEnvironment(environment);
        // With both channels merged, readAll() below puts the complete output of the child into
        // the failure message of the parent.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the test function limits the child to this one test; init() and cleanup() run
        // there as usual.
        child.start(QCoreApplication::applicationFilePath(), { u"totalsInACommaLocale"_s });
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
        return;
    }
    // Fails first if the comma locale did not take effect, for instance on a system without it,
    // before a wrong sum could mislead.
    QCOMPARE(EditorWindowController::totalsDecimalSeparator(), QLatin1Char(','));
    QMap<QString, QVariantMap> values;
    // Clears Age in records 4 to 8, so that three values remain: 1.5 + 1000.25 - 0.75 = 1001,
    // written "1001,00" as money.
    for (int i = 4; i <= 8; ++i)
        values.insert(u"B0000000-0000-4000-8000-00000000000%1"_s.arg(i), { { AgeId, QVariant() } });
    values.insert(Alice, { { AgeId, u"1,5"_s } });
    values.insert(Bob, { { AgeId, u"1.000,25"_s } });
    values.insert(Carol, { { AgeId, u"-0,75"_s } });
    EditorWindowController *window = open({}, values);
    QVERIFY(window);
    window->totalFieldContents();
    auto *sheet = HXSheetController::topmostController<TotalFieldContentsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->treatAsMoneyCheck()->setChecked(true);
    sheet->setFieldToTotal(2, true);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(window->currentRecord()->fieldValue(AgeId), u"1001,00"_s);
    QVERIFY(window->pendingNumericReports().isEmpty());
    QVERIFY(!shownAlert(window->mainWindow()));
}

void TestFieldTransfer::transferSheetByKeyboard()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    window->transferFieldContents();
    auto *sheet = HXSheetController::topmostController<TransferFieldContentsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowTitle(), u"Transfer Field Contents"_s);
    QVERIFY(activate(sheet));
    QCOMPARE(focused(), sheet->fieldNamesPopup());
    QCOMPARE(sheet->transferMethod(), 0);
    QCOMPARE(sheet->placement(), 0);
    const QStringList labels { u"Start, then a &space"_s, u"Start, then a line &break"_s,
        u"Start, then an &empty line"_s, u"End, after a s&pace"_s, u"End, after a &line break"_s,
        u"End, after an empt&y line"_s };
    // The button tags are the placement numbers: 0 to 2 put the value at the start, 3 to 5 at the
    // end, each time with a space, a line break or an empty line. The marked letters differ across
    // the eight labels, because a shared one would make a mnemonic ambiguous.
    for (int tag = 0; tag < 6; ++tag)
        QCOMPARE(sheet->placementMatrix()->button(tag)->text(), labels.at(tag));
    QCOMPARE(sheet->transferMatrix()->button(0)->text(), u"C&opy"_s);
    QCOMPARE(sheet->transferMatrix()->button(1)->text(), u"&Move"_s);
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(sheet->selectedFieldIdentifier(), CityId);
    QTest::keyClick(focused(), Qt::Key_M, Qt::AltModifier);
    QTRY_COMPARE(sheet->transferMethod(), 1);
    QTest::keyClick(focused(), Qt::Key_Y, Qt::AltModifier);
    QTRY_COMPARE(sheet->placement(), 5);
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet->isVisible());
    // Escape drops the choices made: the text of the first record is as the fixture has it.
    QCOMPARE(window->recordForIdentifier(Alice)->textString(), u"Likes tea"_s);

    // The next use starts from copy and the first placement again.
    window->transferFieldContents();
    // Unlike the money choice of the totals sheet, nothing is carried over here, so a move chosen
    // once is not repeated by accident.
    QCOMPARE(sheet->transferMethod(), 0);
    QCOMPARE(sheet->placement(), 0);
    QCOMPARE(sheet->selectedFieldIdentifier(), NameId);
}

void TestFieldTransfer::transfer_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("start, space") << 0 << false << u"Hello"_s << u"Smith Hello"_s;
    QTest::newRow("start, line break") << 1 << false << u"Hello"_s << u"Smith\nHello"_s;
    QTest::newRow("start, empty line") << 2 << true << u"Hello"_s << u"Smith\n\nHello"_s;
    QTest::newRow("end, space") << 3 << false << u"Hello"_s << u"Hello Smith"_s;
    // The break is added even though the text already ends in one, and the CR LF of the text is
    // left as it is.
    QTest::newRow("end, line break") << 4 << true << u"Hello\r\n"_s << u"Hello\r\n\nSmith"_s;
    QTest::newRow("end, empty line") << 5 << false << u"Hello"_s << u"Hello\n\nSmith"_s;
    // The space is added to an empty text as well, so the result has it at the end here and at the
    // start in the next row.
    QTest::newRow("empty text, start") << 0 << false << u""_s << u"Smith "_s;
    QTest::newRow("empty text, end") << 3 << true << u""_s << u" Smith"_s;
}

void TestFieldTransfer::transfer()
{
    QFETCH(int, placement);
    QFETCH(bool, move);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    EditorWindowController *window = open({},
        { { Alice, { { NameId, u"Smith"_s }, { u"TextString"_s, text } } },
            { Bob, { { NameId, u""_s }, { u"TextString"_s, u"kept"_s } } } });
    QVERIFY(window);
    // Starts on the third record, so that the check for the first one at the end shows that the
    // transfer really changed the record on display.
    window->loadRecordAtIndex(2);
    // Read before the transfer, as the comparison below is to show that Bob's date did not change.
    const QDateTime bobModified = window->recordForIdentifier(Bob)->modifiedDate();

    window->transferFieldContents();
    auto *sheet = HXSheetController::topmostController<TransferFieldContentsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->transferMatrix()->button(move ? 1 : 0)->setChecked(true);
    sheet->placementMatrix()->button(placement)->setChecked(true);
    okay(sheet)->click();
    QTRY_VERIFY(!sheet->isVisible());

    const auto alice = window->recordForIdentifier(Alice);
    QCOMPARE(alice->textString(), expected);
    // An empty and a null QString compare as equal, so this does not tell a removed value from an
    // emptied one.
    QCOMPARE(alice->fieldValue(NameId), move ? QString() : u"Smith"_s);
    QCOMPARE(alice->modifiedDate(), HXClock::now());
    QVERIFY(alice->needsSync());
    // An empty value leaves its record as it was, but it was shown.
    const auto bob = window->recordForIdentifier(Bob);
    QCOMPARE(bob->textString(), u"kept"_s);
    QCOMPARE(bob->modifiedDate(), bobModified);
    QCOMPARE(bob->viewedDate(), HXClock::now());
    QVERIFY(!bob->needsSync());
    // Carol keeps the name and text of the fixture and shows that the transfer covers records
    // other than the first. For placement 4 the expected text is "Tea and cake", a line feed, then
    // "Carol".
    QCOMPARE(window->recordForIdentifier(Carol)->textString(),
        placement <= 2 ? u"Carol"_s + (placement == 0 ? u" "_s : placement == 1 ? u"\n"_s : u"\n\n"_s) + u"Tea and cake"_s
                       : u"Tea and cake"_s + (placement == 3 ? u" "_s : placement == 4 ? u"\n"_s : u"\n\n"_s) + u"Carol"_s);
    // The window ends on the first record, showing its new text.
    QCOMPARE(window->currentRecord(), alice);
    QString shown = expected;
    // The text view gives back a CR LF as one line feed, while the record keeps both characters,
    // so the expected text is converted for the comparison with the view.
    shown.replace(u"\r\n"_s, u"\n"_s);
    QCOMPARE(window->freeformTextView()->toPlainText(), shown);
    QVERIFY(window->datafileDocument()->isDocumentEdited());
}

void TestFieldTransfer::moveIntoFields_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields"); // Name, City, Age after
    QTest::addColumn<QString>("remaining");

    // Each case runs for both commands, since the first record must come out the same whether it
    // alone or the whole datafile is moved.
    for (bool current : { false, true }) {
        const char *variant = current ? "current: " : "all: ";
        // Three lines fill the three fields in order, and the remaining two stay in the text
        // without a break in front of them.
        QTest::addRow("%sfive lines, three fields", variant)
            << current << u"l1\nl2\nl3\nl4\nl5"_s << QStringList { u"l1"_s, u"l2"_s, u"l3"_s } << u"l4\nl5"_s;
        QTest::addRow("%sCR LF is one break", variant)
            << current << u"a\r\nb\r\nc\r\nd"_s << QStringList { u"a"_s, u"b"_s, u"c"_s } << u"d"_s;
        // There is one line for three fields: Name is replaced, while City and Age keep the
        // "Boston" and "42" they had.
        QTest::addRow("%sa last line feed uses the text up", variant)
            << current << u"only\n"_s << QStringList { u"only"_s, u"Boston"_s, u"42"_s } << u""_s;
        // A carriage return alone ends a line too, and the tab inside a line becomes a space in
        // the field.
        QTest::addRow("%sCR alone, a tab", variant)
            << current << u"a\tb\rc"_s << QStringList { u"a b"_s, u"c"_s, u"42"_s } << u""_s;
    }
}

void TestFieldTransfer::moveIntoFields()
{
    QFETCH(bool, current);
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QFETCH(QString, remaining);
    // Replaces the fixture's four fields by three, so that the rows have more lines than fields.
    const QVariantList three { fieldDefinition(NameId, u"Name"_s), fieldDefinition(CityId, u"City"_s),
        fieldDefinition(AgeId, u"Age"_s) };
    EditorWindowController *window = open({ { u"Fields"_s, three } }, { { Alice, { { u"TextString"_s, text } } } });
    QVERIFY(window);
    window->loadRecordAtIndex(0);
    if (current)
        window->moveCurrentFreeformTextIntoFields();
    else
        window->moveAllFreeformTextIntoFields();
    // The question is open as soon as the call returns, so it is looked up once, without polling.
    // It appears for both commands because the fixture's fields already hold data.
    QMessageBox *box = shownAlert(window->mainWindow());
    QVERIFY(box);
    // The default button is the one that carries out the move.
    box->defaultButton()->click();
    QTRY_VERIFY(!shownAlert(window->mainWindow()));

    const auto alice = window->recordForIdentifier(Alice);
    // The extra parentheses keep the commas inside the braces from being taken as separate
    // arguments of the macro.
    QCOMPARE((QStringList { alice->fieldValue(NameId), alice->fieldValue(CityId), alice->fieldValue(AgeId) }), fields);
    QCOMPARE(alice->textString(), remaining);
    QCOMPARE(alice->modifiedDate(), HXClock::now());
    QCOMPARE(window->freeformTextView()->toPlainText(), remaining);
    // The other records: moved as well by the all-records variant only.
    const auto carol = window->recordForIdentifier(Carol);
    // Carol's single line goes into Name and leaves her text empty when the whole datafile is
    // moved; the other command must not touch her.
    QCOMPARE(carol->fieldValue(NameId), current ? u"Carol"_s : u"Tea and cake"_s);
    QCOMPARE(carol->textString(), current ? u"Tea and cake"_s : u""_s);
    QVERIFY(window->datafileDocument()->isDocumentEdited());
}

// The question depends on the command and on whether fields hold data. Moving the current record
// without data to lose is the one case that asks nothing.
void TestFieldTransfer::moveQuestions_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("values");
    QTest::addColumn<QString>("title"); // "" : no question
    QTest::newRow("all, with values")
        << false << true
        << u"Some records have fields that already contain data. Are you sure that you want to move Freeform Text "
           "Area data into fields in all records?"_s;
    QTest::newRow("all, without values")
        << false << false << u"Are you sure that you want to move Freeform Text Area data into fields in all records?"_s;
    QTest::newRow("current, with values") << true << true
                                          << u"Some records have fields that already contain data. Are you sure that "
                                             "you want to move Freeform Text Area data into fields?"_s;
    QTest::newRow("current, without values asks nothing") << true << false << QString();
}

void TestFieldTransfer::moveQuestions()
{
    QFETCH(bool, current);
    QFETCH(bool, values);
    QFETCH(QString, title);
    QMap<QString, QVariantMap> records;
    if (!values) {
        // Every record without values: the fields are defined, but none holds text.
        for (int i = 1; i <= 8; ++i)
            records.insert(u"B0000000-0000-4000-8000-00000000000%1"_s.arg(i),
                { { NameId, u""_s }, { CityId, QVariant() }, { AgeId, QVariant() },
                    { u"F1000000-0000-4000-8000-000000000004"_s, QVariant() } });
        // Adds to the entry the loop has made for Alice, so her fields stay empty while two lines
        // wait to be moved.
        records[Alice].insert(u"TextString"_s, u"one\ntwo"_s);
    }
    EditorWindowController *window = open({}, records);
    QVERIFY(window);
    window->loadRecordAtIndex(0);
    QCOMPARE(window->currentRecordHasFieldContent(), values);
    QCOMPARE(window->datafileHasFieldContent(), values);
    if (current)
        window->moveCurrentFreeformTextIntoFields();
    else
        window->moveAllFreeformTextIntoFields();
    QMessageBox *box = shownAlert(window->mainWindow());
    if (title.isEmpty()) {
        QVERIFY(!box);
        // Without a question the move is done when the call returns, so the first line is already
        // in Name.
        QCOMPARE(window->recordForIdentifier(Alice)->fieldValue(NameId), u"one"_s);
        return;
    }
    QVERIFY(box);
    QCOMPARE(box->text(), title);
    QCOMPARE(box->informativeText(),
        values ? u"Current field data may be replaced by data from the Freeform Text Area.\n\nThis change will become "
                 "permanent the next time you save changes to the datafile."_s
               : u"This change will become permanent the next time you save changes to the datafile."_s);
    QCOMPARE(box->defaultButton()->text(), u"Move the Data"_s);
    // Escape must answer the question with no, although the default button would move the data:
    // the document stays unedited and the text is kept.
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!shownAlert(window->mainWindow()));
    QVERIFY(!window->datafileDocument()->isDocumentEdited());
    QCOMPARE(window->recordForIdentifier(Alice)->textString(), values ? u"Likes tea"_s : u"one\ntwo"_s);
}

// The test class is declared in this source file, so the code moc makes for it has to be included
// after it.
QTEST_MAIN(TestFieldTransfer)
#include "tst_fieldtransfer.moc"
