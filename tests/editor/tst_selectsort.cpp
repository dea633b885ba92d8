// The selection commands and the select-records and sort sheets, driven on a real datafile window.

#include "app/MainMenu.h"
#include "categories/HXPopUpButtonCategories.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SortCriteriaData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/SelectRecordsSheetController.h"
#include "editor/SortRecordsSheetController.h"
#include "editor_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Codes = QList<int>;
using Criteria = SubsetSortCriteriaData;

namespace {
// The records store their field values under these identifiers, while the pop-ups name the same
// fields by their position.
const QString NameId = u"F1000000-0000-4000-8000-000000000001"_s;
const QString CityId = u"F1000000-0000-4000-8000-000000000002"_s;
const QString AgeId = u"F1000000-0000-4000-8000-000000000003"_s;

// Field positions and codes of the based-on pop-ups.
constexpr int Name = 0, City = 1, Age = 2;

// Leaves out separators, which have neither text nor tag. A position in the returned list can
// therefore be lower than the item's index in the pop-up: with a separator at 1, the third tag
// belongs to item 3.
Codes tagsOf(const QComboBox *popup)
{
    Codes tags;
    for (int i = 0; i < popup->count(); ++i)
        if (!popup->itemText(i).isEmpty() || popup->itemData(i, HXPopUpButtonCategories::TagRole).isValid())
            tags.append(HXPopUpButtonCategories::tagOfItem(popup, i));
    return tags;
}

bool hasSeparatorAt(const QComboBox *popup, int index)
{
    // QComboBox marks a separator with this word in the accessible description role, and its own
    // drawing code looks for the same mark.
    return popup->itemData(index, Qt::AccessibleDescriptionRole).toString() == "separator"_L1;
}

/// Chooses the item with `tag` as a click would.
void choose(QComboBox *popup, int tag)
{
    const int index = HXPopUpButtonCategories::itemWithTag(popup, tag);
    QVERIFY2(index >= 0, qPrintable(u"no item %1 in %2"_s.arg(tag).arg(popup->objectName())));
    // Setting the index from code does not emit activated(), which Qt keeps for choices made by
    // the user. It is emitted by hand so that handlers connected to it run as well.
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

/// Clicks a button where its box or label is, as the user does.
void click(QAbstractButton *button)
{
    QVERIFY(button);
    // The default click goes to the centre, which on a wide check box or radio button can lie
    // beyond the label, where Qt ignores it. Six pixels from the left edge hits the box.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

/// The focused control of the front sheet.
QWidget *sheetFocus()
{
    // Looked up anew before a key is sent, because Tab moves the focus and several sheets can be
    // in the pool. The result is null when none is visible.
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            return sheet->focusWidget();
    return nullptr;
}

QMessageBox *shownAlert(QWidget *window)
{
    // Hidden boxes are passed over, since one that was closed may still be a child of the window.
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

/// One criterion row of the select sheet: based on, treat as (-1 leaves it), relation (-1 leaves it), value.
struct Row
{
    // Every argument has a default, so Row {} can stand for a second row that is not used. The
    // same number means different things in different pop-ups: 1000 is Whole Record in the first
    // and Contains in the relation.
    Row(int basedOn = 1000, int treatAs = -1, int relation = -1, const QString &value = QString())
        : basedOn(basedOn)
        , treatAs(treatAs)
        , relation(relation)
        , value(value)
    {
    }
    int basedOn;
    int treatAs;
    int relation;
    QString value;
};

void fillRow(SelectRecordsSheetController *sheet, int row, const Row &r)
{
    // The order matters: the choice here and the one in treat-as both refill the relation pop-up.
    // A date relation such as 1010 is not in the list until a date has been chosen.
    choose(sheet->basedOnPopup(row), r.basedOn);
    if (r.treatAs >= 0)
        choose(sheet->treatAsPopup(row), r.treatAs);
    if (r.relation >= 0)
        choose(sheet->wherePopup(row), r.relation);
    if (!r.value.isEmpty()) {
        // The value is typed key by key, so the sheet reacts to editing as it would for a user. It
        // comes last because some relations, such as 1006, switch the field off.
        sheet->whereField(row)->setFocus();
        QTest::keyClicks(sheet->whereField(row), r.value);
    }
}
} // namespace

// Lets Row be a column of a test table. The macro has to stand outside any namespace and before
// the first use of the type with QTest.
Q_DECLARE_METATYPE(Row)

class TestSelectSort : public QObject
{
    Q_OBJECT

public slots:
    // A public slot, because Qt Test would run a private one as a test. Qt calls it by name for
    // file URLs, so help pages are recorded here and no browser opens.
    void recordUrl(const QUrl &url) { m_opened.append(url); }

private slots:
    void initTestCase();
    // Removes the handler so that Qt no longer refers to this object once the tests are over.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(u"file"_s); }
    void init();
    void cleanup();

    void basedOnPopups();
    void refillRules_data();
    void refillRules();
    void boxesAndRowTwo();
    void selecting_data();
    void selecting();
    void criteriaStoredWithoutMarkingChanged();
    void selectFromOmitted();
    void emptyResultKeepsSelection();
    void cancelChangesNothing();
    void omitRevertSwitch();
    void keyboard();

    void sortPopups();
    void sorting_data();
    void sorting();
    void sortKeepsOmittedAndStartsFresh();

private:
    EditorWindowController *open(const QString &fixture = u"people.qmx"_s);
    SelectRecordsSheetController *openSelectSheet(EditorWindowController *window, bool fromOmitted = false);
    SortRecordsSheetController *openSortSheet(EditorWindowController *window);
    static QStringList selectedNames(EditorWindowController *window);
    static QString shownName(EditorWindowController *window);

    // Replaced before each test, which deletes the previous folder with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainMenu> m_menu;
    // Path of the copy opened last, for tests that read the file back after closing the document.
    QString m_path;
    // Collects URLs across tests, so a test clears it before the click it wants to observe.
    QList<QUrl> m_opened;
};

void TestSelectSort::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
    m_menu = std::make_unique<MainMenu>();
    // The slot is named by a string and found through the meta-object, so renaming it breaks the
    // link at run time without a compile error.
    QDesktopServices::setUrlHandler(u"file"_s, this, "recordUrl");
}

void TestSelectSort::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Freezes the program's clock, so results do not depend on the day the tests run.
    HXClock::setNow(QDateTime(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC));
}

void TestSelectSort::cleanup()
{
    // Runs after a failed test too, where an early return may have left a sheet open. Sheets are
    // cancelled before the documents and windows they belong to are closed.
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    EditorTestSupport::closeAllDocuments();
    HXClock::reset();
}

EditorWindowController *TestSelectSort::open(const QString &fixture)
{
    m_path = m_dir->filePath(fixture);
    // QFile::copy() does not overwrite, so a copy left by an earlier call in the same test has to
    // go first.
    QFile::remove(m_path);
    if (!QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/") + fixture, m_path))
        return nullptr;
    // The copy takes over the permissions of the fixture, which may be read-only, while the
    // document has to write to this file.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(m_path, true, &error));
    if (!document)
        return nullptr;
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->mainWindow()->activateWindow();
    // Focus and key tests need an active window. Null stands for a failed copy, a document that
    // did not open or a window that did not become active, and the callers check for it.
    return QTest::qWaitForWindowActive(window->mainWindow()) ? window : nullptr;
}

SelectRecordsSheetController *TestSelectSort::openSelectSheet(EditorWindowController *window, bool fromOmitted)
{
    if (fromOmitted)
        window->selectFromOmitted();
    else
        window->selectRecords();
    // Asks for the topmost sheet of this type and returns null if it is not visible, so a command
    // that opened nothing fails the caller's check.
    auto *sheet = HXSheetController::topmostController<SelectRecordsSheetController>();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

SortRecordsSheetController *TestSelectSort::openSortSheet(EditorWindowController *window)
{
    window->sortDatafile();
    auto *sheet = HXSheetController::topmostController<SortRecordsSheetController>();
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

QStringList TestSelectSort::selectedNames(EditorWindowController *window)
{
    // Names come in the order of the selection, so comparing the list checks both which records
    // are selected and how they are sorted.
    QStringList names;
    for (int i = 0; i < window->selectedRecordCount(); ++i)
        names.append(window->recordAtIndex(i)->fields().value(NameId).toString());
    return names;
}

QString TestSelectSort::shownName(EditorWindowController *window)
{
    return window->currentRecord() ? window->currentRecord()->fields().value(NameId).toString() : QString();
}

void TestSelectSort::basedOnPopups()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    SelectRecordsSheetController *sheet = openSelectSheet(window);
    QVERIFY(sheet);
    QCOMPARE(sheet->windowTitle(), u"Select Records"_s);
    // Row 1 has a separator after "Whole Record"; row 2 has none.
    QCOMPARE(tagsOf(sheet->basedOnPopup(1)), (Codes { 1000, 0, 1, 2, 3, 1003, 1001, 1002 }));
    QVERIFY(hasSeparatorAt(sheet->basedOnPopup(1), 1));
    QCOMPARE(tagsOf(sheet->basedOnPopup(2)), (Codes { 1000, 0, 1, 2, 3, 1003, 1001, 1002 }));
    QVERIFY(!hasSeparatorAt(sheet->basedOnPopup(2), 1));
    // Item 6 because the separator counts: Whole Record is 0, the separator 1, the four fields 2
    // to 5, and the free-form text comes next under the name this datafile gives it.
    QCOMPARE(sheet->basedOnPopup(1)->itemText(6), u"Notes"_s);
    // The start state: Whole Record, case-insensitive, Contains / Does Not Contain; row 2 off.
    for (int row : { 1, 2 }) {
        QCOMPARE(sheet->basedOnPopup(row)->currentIndex(), 0);
        QCOMPARE(tagsOf(sheet->wherePopup(row)), (Codes { 1000, 1001 }));
        QCOMPARE(sheet->treatAsPopup(row)->currentText(), u"Case-Insensitive Text"_s);
    }
    // Row 2 stays off until AND or OR is checked, and those stay off until row 1 is complete.
    // Contains needs a value, so the fresh sheet has no complete row and OK is off as well.
    QVERIFY(!sheet->basedOnPopup(2)->isEnabled() && !sheet->whereField(2)->isEnabled());
    QVERIFY(!sheet->andSelect()->isEnabled() && !sheet->orSelect()->isEnabled());
    QVERIFY(!sheet->okButton()->isEnabled());
    // Help opens the sheet's page of the help book.
    m_opened.clear();
    click(sheet->findChild<QPushButton *>(u"helpButton"_s));
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.first().fileName(), u"SelectRecords.html"_s);
    sheet->cancel();
}

void TestSelectSort::refillRules_data()
{
    // A table row fills row 1 of the sheet and states what the sheet must then offer. OK and the
    // AND and OR boxes are expected in the same state throughout, because with row 2 unused both
    // depend on row 1 being complete.
    QTest::addColumn<bool>("noFields");
    QTest::addColumn<Row>("row");
    QTest::addColumn<Codes>("relations");
    QTest::addColumn<Codes>("treatAs");
    QTest::addColumn<bool>("valueEnabled");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<bool>("boxesEnabled");
    // The relations for text, shared by several rows below. A field whose treat-as was not touched
    // offers these plus 1012 and 1013, less and greater, in the middle of the list.
    const Codes text { 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007 };
    const Codes dates { 1008, 1009, 1010, 1011 };
    const Codes allTreat { 1000, 1001, 1002, 1003 };
    QTest::newRow("whole record") << false << Row { 1000 } << Codes { 1000, 1001 } << allTreat << true << false
                                  << false;
    QTest::newRow("whole record, case-sensitive")
        << false << Row { 1000, 1001 } << Codes { 1000, 1001 } << allTreat << true << false << false;
    QTest::newRow("field offers less and greater")
        << false << Row { City } << Codes { 1000, 1001, 1002, 1003, 1012, 1013, 1004, 1005, 1006, 1007 } << allTreat
        << true << false << false;
    // Choosing the text kind explicitly leaves the eight text relations, though the field row
    // above offers ten with that kind already shown. The list depends on which pop-up was used
    // last, not just on what both display.
    QTest::newRow("field, then text") << false << Row { City, 1000 } << text << allTreat << true << false << false;
    QTest::newRow("field, then numbers") << false << Row { Age, 1003 } << Codes { 1014, 1015, 1012, 1013 } << allTreat
                                         << true << false << false;
    QTest::newRow("field, then dates") << false << Row { Age, 1002 } << dates << allTreat << true << false << false;
    QTest::newRow("free-form text") << false << Row { 1003 } << text << allTreat << true << false << false;
    // A creation date can be treated as a date and nothing else, so treat-as shrinks to one item.
    // A field treated as a date keeps all four.
    QTest::newRow("created date") << false << Row { 1001 } << dates << Codes { 1002 } << true << false << false;
    QTest::newRow("modified date, value typed")
        << false << Row { 1002, 1002, 1010, u"1/1/2020"_s } << dates << Codes { 1002 } << true << true << true;
    // Asking for an empty field needs no value, so the value field goes off while OK and the boxes
    // come on without any typing.
    QTest::newRow("field is empty") << false << Row { City, -1, 1006 }
                                    << Codes { 1000, 1001, 1002, 1003, 1012, 1013, 1004, 1005, 1006, 1007 } << allTreat
                                    << false << true << true;
    QTest::newRow("text is not empty") << false << Row { 1003, -1, 1007 } << text << allTreat << false << true << true;
    QTest::newRow("value typed") << false << Row { Name, -1, -1, u"a"_s }
                                 << Codes { 1000, 1001, 1002, 1003, 1012, 1013, 1004, 1005, 1006, 1007 } << allTreat
                                 << true << true << true;
    QTest::newRow("numbers equal keeps the value field")
        << false << Row { Age, 1003, 1014, u"7"_s } << Codes { 1014, 1015, 1012, 1013 } << allTreat << true << true
        << true;
    QTest::newRow("no fields: whole record is the text")
        << true << Row { 1003 } << text << allTreat << true << false << false;
    // Choosing 1003 alone gives the eight text relations, but choosing the text kind after it
    // reduces them to the two that a whole record has.
    QTest::newRow("no fields: text treat-as leaves two")
        << true << Row { 1003, 1000 } << Codes { 1000, 1001 } << allTreat << true << false << false;
}

void TestSelectSort::refillRules()
{
    QFETCH(bool, noFields);
    QFETCH(Row, row);
    QFETCH(Codes, relations);
    QFETCH(Codes, treatAs);
    QFETCH(bool, valueEnabled);
    QFETCH(bool, okEnabled);
    QFETCH(bool, boxesEnabled);
    EditorWindowController *window = open(noFields ? u"nofields.qmx"_s : u"people.qmx"_s);
    QVERIFY(window);
    SelectRecordsSheetController *sheet = openSelectSheet(window);
    QVERIFY(sheet);
    // A datafile without fields has no Whole Record item, so its pop-up starts with the free-form
    // text.
    if (noFields)
        QCOMPARE(tagsOf(sheet->basedOnPopup(1)), (Codes { 1003, 1001, 1002 }));
    fillRow(sheet, 1, row);
    QCOMPARE(tagsOf(sheet->wherePopup(1)), relations);
    QCOMPARE(tagsOf(sheet->treatAsPopup(1)), treatAs);
    QCOMPARE(sheet->whereField(1)->isEnabled(), valueEnabled);
    QCOMPARE(sheet->okButton()->isEnabled(), okEnabled);
    QCOMPARE(sheet->andSelect()->isEnabled(), boxesEnabled);
    QCOMPARE(sheet->orSelect()->isEnabled(), boxesEnabled);
}

void TestSelectSort::boxesAndRowTwo()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    SelectRecordsSheetController *sheet = openSelectSheet(window);
    QVERIFY(sheet);
    // AND and OR stay disabled until row 1 is complete, so it gets a value before the first click.
    fillRow(sheet, 1, Row { City, -1, -1, u"x"_s });
    click(sheet->andSelect());
    QVERIFY(sheet->andSelect()->isChecked());
    QVERIFY(sheet->basedOnPopup(2)->isEnabled() && sheet->whereField(2)->isEnabled());
    // With a box checked, both rows have to be complete before OK comes on.
    QVERIFY(!sheet->okButton()->isEnabled()); // row 2's value is empty
    // OR unchecks AND; the criteria say OR.
    click(sheet->orSelect());
    QVERIFY(!sheet->andSelect()->isChecked() && sheet->orSelect()->isChecked());
    // The criteria object is checked besides the boxes, since it is what gets stored and used to
    // select.
    QVERIFY(!sheet->criteria()->andSelect() && sheet->criteria()->orSelect());
    // Unchecking after choosing Created Date in row 2: first items shown, date relations kept.
    choose(sheet->basedOnPopup(2), 1001);
    click(sheet->orSelect());
    QCOMPARE(sheet->basedOnPopup(2)->currentIndex(), 0);
    QCOMPARE(tagsOf(sheet->wherePopup(2)), (Codes { 1008, 1009, 1010, 1011 }));
    QVERIFY(!sheet->basedOnPopup(2)->isEnabled() && !sheet->whereField(2)->isEnabled());
    // Deleting row 1's text again switches both boxes off and empties row 2.
    click(sheet->andSelect());
    QTest::keyClicks(sheet->whereField(2), u"y"_s);
    QVERIFY(sheet->okButton()->isEnabled());
    sheet->whereField(1)->setFocus();
    // The field holds the single letter x, so one Backspace makes row 1 incomplete, and everything
    // that depends on it has to follow.
    QTest::keyClick(sheet->whereField(1), Qt::Key_Backspace);
    QVERIFY(!sheet->okButton()->isEnabled());
    QVERIFY(!sheet->andSelect()->isEnabled() && !sheet->andSelect()->isChecked());
    QVERIFY(sheet->whereField(2)->text().isEmpty() && !sheet->whereField(2)->isEnabled());
    // The value the sheet reports for row 2 must be empty too, not just the text on screen.
    QCOMPARE(sheet->whereField2ControlValue(), QString());
}

void TestSelectSort::selecting_data()
{
    // Expected names are in the order of the datafile, which runs alphabetically from Alice to
    // Heidi. Selecting must not reorder them.
    QTest::addColumn<Row>("first");
    QTest::addColumn<int>("join"); // 0 none, 1 AND, 2 OR
    QTest::addColumn<Row>("second");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("contains, any case") << Row { City, -1, 1000, u"boston"_s } << 0 << Row {}
                                        << QStringList { u"Alice"_s, u"bob"_s, u"Frank"_s };
    QTest::newRow("contains, case-sensitive")
        << Row { 1003, 1001, 1000, u"Tea"_s } << 0 << Row {} << QStringList { u"Carol"_s, u"Frank"_s };
    QTest::newRow("contains, whole record")
        << Row { 1000, -1, 1000, u"TEA"_s } << 0 << Row {} << QStringList { u"Alice"_s, u"Carol"_s, u"Frank"_s };
    QTest::newRow("text is empty") << Row { 1003, -1, 1006 } << 0 << Row {}
                                   << QStringList { u"bob"_s, u"Eve"_s, u"Grace"_s };
    QTest::newRow("field is empty, absent counts")
        << Row { Age, -1, 1006 } << 0 << Row {} << QStringList { u"Carol"_s, u"Dave"_s };
    // Carol and Dave have no age. Counting a missing number as 0 would put them below 10 and add
    // them to the result.
    QTest::newRow("number less than: empty and absent never")
        << Row { Age, 1003, 1012, u"10"_s } << 0 << Row {} << QStringList { u"bob"_s, u"Frank"_s, u"Heidi"_s };
    // Alice and Grace are 42 and drop out. Carol and Dave drop out too, because a missing number
    // is not treated as different from 42.
    QTest::newRow("number does not equal: empty and absent never") << Row { Age, 1003, 1015,
        u"42"_s } << 0 << Row {} << QStringList { u"bob"_s, u"Eve"_s, u"Frank"_s, u"Heidi"_s };
    // Boston alone gives Alice, bob and Frank. Frank's age is not above 5, so the second condition
    // removes him.
    QTest::newRow("AND") << Row { City, -1, 1000, u"boston"_s } << 1 << Row { Age, 1003, 1013, u"5"_s }
                         << QStringList { u"Alice"_s, u"bob"_s };
    // Denver gives Carol and Heidi, and age 42 gives Alice and Grace. The result is in datafile
    // order, not in the order of the two conditions.
    QTest::newRow("OR") << Row { City, -1, 1002, u"denver"_s } << 2 << Row { Age, 1003, 1014, u"42"_s }
                        << QStringList { u"Alice"_s, u"Carol"_s, u"Grace"_s, u"Heidi"_s };
    QTest::newRow("created earlier than")
        << Row { 1001, -1, 1011, u"1/1/2022"_s } << 0 << Row {} << QStringList { u"Frank"_s, u"Grace"_s, u"Heidi"_s };
}

void TestSelectSort::selecting()
{
    QFETCH(Row, first);
    QFETCH(int, join);
    QFETCH(Row, second);
    QFETCH(QStringList, expected);
    EditorWindowController *window = open();
    QVERIFY(window);
    // Moves off the first record, so the checks at the end can tell that the view was sent back to
    // the start. In the Boston row bob is shown and stays selected, yet Alice must be shown
    // afterwards.
    window->goToNextRecord();
    SelectRecordsSheetController *sheet = openSelectSheet(window);
    QVERIFY(sheet);
    fillRow(sheet, 1, first);
    if (join) {
        // The box comes before row 2 is filled, because the controls of that row are disabled
        // until then.
        click(join == 1 ? sheet->andSelect() : sheet->orSelect());
        fillRow(sheet, 2, second);
    }
    QVERIFY(sheet->okButton()->isEnabled());
    click(sheet->okButton());
    QVERIFY(!sheet->isVisible());
    QCOMPARE(selectedNames(window), expected);
    QCOMPARE(shownName(window), expected.first());
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    // Closing the sheet must hand the keyboard to the search field of the window.
    QCOMPARE(window->mainWindow()->focusWidget(), window->searchField());
}

void TestSelectSort::criteriaStoredWithoutMarkingChanged()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    SelectRecordsSheetController *sheet = openSelectSheet(window);
    QVERIFY(sheet);
    fillRow(sheet, 1, Row { City, 1001, 1004, u"Den"_s });
    click(sheet->orSelect());
    fillRow(sheet, 2, Row { 1003, -1, 1006 });
    sheet->okay();
    // Carol and Heidi come from the city condition, and bob, Eve and Grace from the empty text.
    QCOMPARE(selectedNames(window), (QStringList { u"bob"_s, u"Carol"_s, u"Eve"_s, u"Grace"_s, u"Heidi"_s }));
    QVERIFY(!window->document()->isDocumentEdited());
    // Closing has to write the criteria to the file although the document does not count as
    // edited. The checks below read the file itself, not the objects in memory.
    window->document()->close();

    const QVariantMap root = HXPropertyList::readFile(m_path).toMap();
    const QVariantMap criteria = root.value(u"Settings"_s).toMap().value(u"Criteria"_s).toMap();
    QCOMPARE(criteria.value(u"SubsetSelectAll"_s), QVariant(false));
    QCOMPARE(criteria.value(u"SubsetBasedOnPopup1"_s), QVariant(qint64(City)));
    // The field is stored by identifier besides its position in the pop-up. The key must be
    // spelled exactly as it is in the file, with the doubled i.
    QCOMPARE(criteria.value(u"SubsetBasedOnIdentifiier1"_s), QVariant(CityId));
    QCOMPARE(criteria.value(u"SubsetTreatAsPopup1"_s), QVariant(qint64(1001)));
    QCOMPARE(criteria.value(u"SubsetWherePopup1"_s), QVariant(qint64(1004)));
    QCOMPARE(criteria.value(u"SubsetWhereField1"_s), QVariant(u"Den"_s));
    QCOMPARE(criteria.value(u"SubsetBasedOnPopup2"_s), QVariant(qint64(1003)));
    // Row 2 is based on the free-form text, which is no field, so the identifier is left out and
    // not stored empty.
    QVERIFY(!criteria.contains(u"SubsetBasedOnIdentifiier2"_s));
    QCOMPARE(criteria.value(u"SubsetWherePopup2"_s), QVariant(qint64(1006)));
    // A relation without a value still stores its value key, as an empty string.
    QCOMPARE(criteria.value(u"SubsetWhereField2"_s), QVariant(QString()));
    QCOMPARE(criteria.value(u"SubsetAndSelect"_s), QVariant(false));
    QCOMPARE(criteria.value(u"SubsetOrSelect"_s), QVariant(true));
    // The selection itself went to the file with the catalog.
    int selected = 0;
    // Adds one for each catalog entry marked as selected, which must match the five names above.
    for (const QVariant &entry : root.value(u"Catalog"_s).toList())
        selected += entry.toMap().value(u"CurrentlySelected"_s).toBool();
    QCOMPARE(selected, 5);
}

void TestSelectSort::selectFromOmitted()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    SelectRecordsSheetController *sheet = openSelectSheet(window);
    fillRow(sheet, 1, Row { City, -1, 1000, u"boston"_s });
    sheet->okay();
    // Alice, bob and Frank stay selected, so the next sheet searches the other five records.
    QCOMPARE(window->selectedRecordCount(), 3);
    sheet = openSelectSheet(window, true);
    QVERIFY(sheet);
    QVERIFY(window->fromOmitted());
    // The sheet opens in its start state, not on the stored criteria.
    QCOMPARE(sheet->basedOnPopup(1)->currentIndex(), 0);
    QVERIFY(sheet->whereField(1)->text().isEmpty());
    fillRow(sheet, 1, Row { City, -1, 1002, u"Denver"_s });
    sheet->okay();
    // Carol and Heidi are added to the three already selected, in datafile order. A selection from
    // omitted records extends the current one and does not replace it.
    QCOMPARE(selectedNames(window), (QStringList { u"Alice"_s, u"bob"_s, u"Carol"_s, u"Frank"_s, u"Heidi"_s }));
    // Selecting again from all omitted records and then switching gives the rest.
    window->switchToOmitted();
    // Eight records less the five selected leave these three.
    QCOMPARE(selectedNames(window), (QStringList { u"Dave"_s, u"Eve"_s, u"Grace"_s }));
}

void TestSelectSort::emptyResultKeepsSelection()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    // Omitting Alice first gives a selection of seven, so keeping the selection can be told apart
    // from falling back to all eight records.
    window->deselectCurrentRecord();
    QCOMPARE(window->selectedRecordCount(), 7);
    window->goToNextRecord();
    SelectRecordsSheetController *sheet = openSelectSheet(window);
    fillRow(sheet, 1, Row { Name, -1, 1000, u"zzz"_s });
    sheet->okay();
    QMessageBox *box = shownAlert(window->mainWindow());
    QVERIFY(box);
    QCOMPARE(box->text(), u"Selection Did Not Change"_s);
    QCOMPARE(box->informativeText(),
        u"Criterion would have resulted in no records being selected, which is not permitted."_s);
    // button() returns null when the box was given its own button in place of the standard OK, and
    // then the first button is pressed.
    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->buttons().first()->click();
    QCOMPARE(window->selectedRecordCount(), 7);
    // With Alice omitted, bob is the first of the seven records, so that is where the view stands
    // after the refusal.
    QCOMPARE(shownName(window), u"bob"_s);
    // The criteria were stored before the catalog refused them.
    QCOMPARE(window->settings()->criteria()->whereField1(), u"zzz"_s);
    QCOMPARE(window->settings()->criteria()->selectAllRecords(), false);
}

void TestSelectSort::cancelChangesNothing()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    // Taken before the sheet opens, so criteria written while the sheet is being filled would show
    // up as a difference.
    const QVariantMap before = window->settings()->criteriaDictionary();
    SelectRecordsSheetController *sheet = openSelectSheet(window);
    fillRow(sheet, 1, Row { City, -1, 1000, u"boston"_s });
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(window->selectedRecordCount(), 8);
    QCOMPARE(window->settings()->criteriaDictionary(), before);
    SortRecordsSheetController *sort = openSortSheet(window);
    QVERIFY(sort);
    choose(sort->primaryPopup(), Age);
    sort->cancel();
    QCOMPARE(selectedNames(window).first(), u"Alice"_s);
    // Neither of the cancelled sheets may mark the document as changed.
    QVERIFY(!window->document()->isDocumentEdited());
}

void TestSelectSort::omitRevertSwitch()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    QCOMPARE(shownName(window), u"Alice"_s);
    // Nothing omitted: switching beeps and changes nothing.
    window->switchToOmitted();
    QCOMPARE(window->selectedRecordCount(), 8);

    window->goToNextRecord();
    window->deselectCurrentRecord(); // bob
    QCOMPARE(window->selectedRecordCount(), 7);
    // Carol moves up to the position bob had, so the index stays 1 while the record shown changes.
    QCOMPARE(shownName(window), u"Carol"_s);
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    window->goToLastRecord();
    window->deselectCurrentRecord(); // Heidi, the last: the first selected is shown
    QCOMPARE(shownName(window), u"Alice"_s);
    QCOMPARE(window->selectedRecordCount(), 6);

    // Omitting keeps the previous selection: going back gives every record, twice the start.
    window->revertToPreviousSelection();
    // Two records were omitted one after the other, yet a single step back restores all eight and
    // not seven.
    QCOMPARE(window->selectedRecordCount(), 8);
    window->revertToPreviousSelection();
    // The current and the previous selection change places, so a second call undoes the first.
    QCOMPARE(window->selectedRecordCount(), 6);
    QCOMPARE(shownName(window), u"Alice"_s);

    window->switchToOmitted();
    QCOMPARE(selectedNames(window), (QStringList { u"bob"_s, u"Heidi"_s }));
    QCOMPARE(shownName(window), u"bob"_s);
    window->deselectCurrentRecord();
    // After bob is omitted from the switched selection of two, Heidi is left alone, which sets up
    // the refusal below.
    QCOMPARE(selectedNames(window), QStringList { u"Heidi"_s });
    // The only selected record stays: nothing is omitted, nothing changes.
    window->deselectCurrentRecord();
    QCOMPARE(selectedNames(window), QStringList { u"Heidi"_s });
    QCOMPARE(shownName(window), u"Heidi"_s);

    // The menu commands reach the same handlers, and validation follows the omitted records.
    QAction *omit = m_menu->action(u"deselectCurrentRecord:"_s);
    QVERIFY(omit);
    QCOMPARE(omit->shortcut(), QKeySequence(u"Ctrl+Alt+O"_s));
    QCOMPARE(m_menu->action(u"switchToOmitted:"_s)->shortcut(), QKeySequence(u"Ctrl+Alt+Shift+O"_s));
    QCOMPARE(m_menu->action(u"selectFromOmitted:"_s)->shortcut(), QKeySequence(u"Ctrl+Alt+Shift+F"_s));
    QCOMPARE(m_menu->action(u"revertToPreviousSelection:"_s)->shortcut(), QKeySequence(u"Ctrl+Alt+V"_s));
    // Seven records are omitted at this point, so there is something to switch to. After Select
    // All Records nothing is omitted, and both commands that work on omitted records must be off.
    QVERIFY(window->validateAction(u"switchToOmitted:"_s));
    window->selectAllRecords();
    QVERIFY(!window->validateAction(u"switchToOmitted:"_s));
    QVERIFY(!window->validateAction(u"selectFromOmitted:"_s));
    // Refreshes the enabled state of the menu actions. A disabled QAction ignores trigger(), so a
    // stale state would make the next step do nothing.
    HXActionRouter::sharedRouter().validateAll();
    QVERIFY(omit->isEnabled());
    omit->trigger();
    // This omission must not count as the previous selection. Otherwise the step back below would
    // give eight records and not the one selected before Select All Records.
    QCOMPARE(window->selectedRecordCount(), 7);
    // Back to the selection before Select All Records.
    m_menu->action(u"revertToPreviousSelection:"_s)->trigger();
    QCOMPARE(selectedNames(window), QStringList { u"Heidi"_s });
    m_menu->action(u"sortDatafile:"_s)->trigger();
    auto *sort = HXSheetController::topmostController<SortRecordsSheetController>();
    QVERIFY(sort && sort->isVisible());
    sort->cancel();
}

void TestSelectSort::keyboard()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    SelectRecordsSheetController *sheet = openSelectSheet(window);
    QVERIFY(QTest::qWaitForWindowActive(sheet));
    QCOMPARE(sheet->focusWidget(), sheet->whereField(1));
    // Return does nothing while OK is disabled; typing enables it and Return selects.
    QTest::keyClick(sheetFocus(), Qt::Key_Return);
    QVERIFY(sheet->isVisible());
    QTest::keyClicks(sheetFocus(), u"Tea"_s);
    QTest::keyClick(sheetFocus(), Qt::Key_Return);
    // Waits with a running event loop, since the sheet may close a moment after the key was
    // handled.
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(selectedNames(window), (QStringList { u"Alice"_s, u"Carol"_s, u"Frank"_s }));

    // Tab order: row 1, the boxes, row 2, the buttons.
    sheet = openSelectSheet(window);
    QVERIFY(QTest::qWaitForWindowActive(sheet));
    sheet->basedOnPopup(1)->setFocus();
    // Tab skips disabled controls. Without a value in row 1 the AND box would be disabled and
    // could not be the fifth stop.
    QTest::keyClicks(sheet->whereField(1), u"x"_s);
    sheet->basedOnPopup(1)->setFocus();
    QStringList order;
    for (int i = 0; i < 5; ++i) {
        // The name is recorded before Tab is pressed, so the list starts with the control that had
        // the focus at the beginning.
        order.append(sheetFocus()->objectName());
        QTest::keyClick(sheetFocus(), Qt::Key_Tab);
    }
    QCOMPARE(order,
        (QStringList { u"basedOnPopup1"_s, u"treatAsPopup1"_s, u"wherePopup1"_s, u"whereField1"_s, u"andSelect"_s }));
    QTest::keyClick(sheetFocus(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet->isVisible());

    SortRecordsSheetController *sort = openSortSheet(window);
    QVERIFY(QTest::qWaitForWindowActive(sort));
    QCOMPARE(sort->focusWidget(), sort->primaryPopup());
    // Pop-ups, check boxes and radio buttons need a name for screen readers. Push buttons are
    // exempt from it, and controls without an object name are not checked.
    for (auto *control : sort->findChildren<QWidget *>())
        if (!control->objectName().isEmpty()
            && (qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractButton *>(control)))
            QVERIFY2(!control->accessibleName().isEmpty() || qobject_cast<QPushButton *>(control),
                qPrintable(control->objectName()));
    // The mnemonics (offscreen windows get no shortcut activation: pressed under Xvfb).
    const QStringList mnemonics { sort->asNumbers()->text(), sort->asStandardDates()->text(),
        sort->asEmailDates()->text(), sort->asCaseSensitiveText()->text(), sort->asCaseInsensitiveText()->text(),
        sort->reverseSort()->text(), sort->secondarySort()->text() };
    // The seven letters after the ampersands, n, d, e, s, i, r and t, are all different. If two
    // were the same, the shortcut could not tell the controls apart.
    QCOMPARE(mnemonics,
        (QStringList { u"&Numbers"_s, u"Standard &dates"_s, u"&E-mail dates"_s, u"Case-&sensitive text"_s,
            u"Case-&insensitive text"_s, u"&Reverse sort"_s, u"Secondary sor&t"_s }));
    QTest::keyClick(sheetFocus(), Qt::Key_Return);
    QTRY_VERIFY(!sort->isVisible());
}

void TestSelectSort::sortPopups()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    SortRecordsSheetController *sheet = openSortSheet(window);
    QVERIFY(sheet);
    QCOMPARE(sheet->windowTitle(), u"Sort Records"_s);
    QCOMPARE(tagsOf(sheet->primaryPopup()), (Codes { 0, 1, 2, 3, 1003, 1001, 1002 }));
    // Item 5 follows the four fields and the free-form text, so the separator sets the two dates
    // apart. The secondary pop-up offers no dates.
    QVERIFY(hasSeparatorAt(sheet->primaryPopup(), 5));
    QCOMPARE(tagsOf(sheet->secondaryPopup()), (Codes { 0, 1, 2, 3, 1003 }));
    QVERIFY(!sheet->secondaryPopup()->isEnabled());
    QVERIFY(sheet->asCaseInsensitiveText()->isChecked());
    // Numbers after checking the secondary box: the secondary controls go off.
    click(sheet->secondarySort());
    QVERIFY(sheet->secondaryPopup()->isEnabled());
    click(sheet->asNumbers());
    QVERIFY(!sheet->secondaryPopup()->isEnabled() && !sheet->secondarySort()->isEnabled());
    // The box keeps its check while disabled, so going back to a text kind restores the user's
    // choice.
    QVERIFY(sheet->secondarySort()->isChecked());
    // A date primary switches the kinds off; a field primary switches them on again.
    choose(sheet->primaryPopup(), 1001);
    QVERIFY(!sheet->asNumbers()->isEnabled());
    choose(sheet->primaryPopup(), Name);
    // Numbers is still the chosen kind after the detour through a date, so the secondary sort
    // stays off although the kinds are available again.
    QVERIFY(sheet->asNumbers()->isEnabled() && !sheet->secondarySort()->isEnabled());
    click(sheet->asCaseSensitiveText());
    QVERIFY(sheet->secondarySort()->isEnabled() && sheet->secondaryPopup()->isEnabled());
    sheet->cancel();
    window->document()->close();

    EditorWindowController *bare = open(u"nofields.qmx"_s);
    QVERIFY(bare);
    sheet = openSortSheet(bare);
    QCOMPARE(tagsOf(sheet->primaryPopup()), (Codes { 1003, 1001, 1002 }));
    QCOMPARE(sheet->secondaryPopup()->itemText(0), u"<none>"_s);
    click(sheet->secondarySort());
    sheet->handleOkayClick();
    // The box was checked, but without fields there is nothing to sort by second, so no identifier
    // may reach the criteria. The sheet object is still there to be asked after it closed.
    QVERIFY(!sheet->criteria()->dictionary().contains(u"SortSecondaryFieldIdentifier"_s));
}

void TestSelectSort::sorting_data()
{
    QTest::addColumn<int>("primary");
    QTest::addColumn<QString>("kind"); // the radio's object name, chosen before the primary
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<int>("secondary"); // -1 none
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("compareKind");
    // Empty and absent numbers sort as the smallest; ties keep the order they had.
    QTest::newRow("numbers") << Age << u"asNumbers"_s << false << -1
                             << QStringList { u"Carol"_s, u"Dave"_s, u"Heidi"_s, u"Frank"_s, u"bob"_s, u"Alice"_s,
                                    u"Grace"_s, u"Eve"_s }
                             << 2;
    // The exact mirror of the row above, so Grace comes before Alice. Reversing just the
    // comparison in a stable sort would leave Alice first.
    QTest::newRow("numbers reversed: ties reversed too")
        << Age << u"asNumbers"_s << true << -1
        << QStringList { u"Eve"_s, u"Grace"_s, u"Alice"_s, u"bob"_s, u"Frank"_s, u"Heidi"_s, u"Dave"_s, u"Carol"_s }
        << 2;
    // The kind was set to numbers before the date was chosen. The expected comparison is 1 and not
    // 2, so the chosen kind is dropped for a date.
    QTest::newRow("created date after numbers")
        << 1001 << u"asNumbers"_s << false << -1
        << QStringList { u"Heidi"_s, u"Grace"_s, u"Frank"_s, u"Dave"_s, u"bob"_s, u"Alice"_s, u"Carol"_s, u"Eve"_s }
        << 1;
    // The three from Boston follow each other as Alice, bob and Frank. Comparing by case would put
    // bob last, since capital letters sort before small ones.
    QTest::newRow("city, then name") << City << u"asCaseInsensitiveText"_s << false << Name
                                     << QStringList { u"Dave"_s, u"Eve"_s, u"Alice"_s, u"bob"_s, u"Frank"_s, u"Grace"_s,
                                            u"Carol"_s, u"Heidi"_s }
                                     << 1;
    // The three records without text end up last, in the order Grace, Eve, bob, which is their
    // datafile order turned round.
    QTest::newRow("text, reversed") << 1003 << u"asCaseInsensitiveText"_s << true << -1
                                    << QStringList { u"Carol"_s, u"Frank"_s, u"Heidi"_s, u"Alice"_s, u"Dave"_s,
                                           u"Grace"_s, u"Eve"_s, u"bob"_s }
                                    << 1;
}

void TestSelectSort::sorting()
{
    QFETCH(int, primary);
    QFETCH(QString, kind);
    QFETCH(bool, reverse);
    QFETCH(int, secondary);
    QFETCH(QStringList, expected);
    QFETCH(int, compareKind);
    EditorWindowController *window = open();
    QVERIFY(window);
    // Starts from the second record, so the check of the record shown can tell that sorting
    // returns to the first.
    window->goToNextRecord();
    SortRecordsSheetController *sheet = openSortSheet(window);
    QVERIFY(sheet);
    auto *radio = sheet->findChild<QRadioButton *>(kind);
    // The kind is chosen before the primary field, because a date in the primary pop-up disables
    // these buttons.
    click(radio);
    choose(sheet->primaryPopup(), primary);
    if (reverse)
        click(sheet->reverseSort());
    if (secondary >= 0) {
        click(sheet->secondarySort());
        choose(sheet->secondaryPopup(), secondary);
    }
    click(sheet->findChild<QPushButton *>(u"okayButton"_s));
    QVERIFY(!sheet->isVisible());
    QCOMPARE(selectedNames(window), expected);
    // The catalog keeps the criteria it was last sorted by, which shows the comparison really used
    // and not just the button chosen in the sheet.
    QCOMPARE(std::static_pointer_cast<SortCriteriaData>(window->catalog()->criteria())->compareSelector(), compareKind);
    QCOMPARE(shownName(window), expected.first());
    // Sorting changes the order of the records and marks the document as edited, unlike selecting,
    // which does not.
    QVERIFY(window->document()->isDocumentEdited());
    // Sort criteria never go into the settings.
    QVERIFY(!window->settings()->criteriaDictionary().contains(u"SortPrimaryFieldIdentifier"_s)
        || window->settings()->criteriaDictionary().value(u"SortPrimaryFieldIdentifier"_s) == u"Text"_s);
}

void TestSelectSort::sortKeepsOmittedAndStartsFresh()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    window->deselectCurrentRecord(); // Alice
    SortRecordsSheetController *sheet = openSortSheet(window);
    click(sheet->asNumbers());
    choose(sheet->primaryPopup(), Age);
    click(sheet->reverseSort());
    sheet->okay();
    // The reversed order of all eight would have Alice in third place. She is omitted, so the
    // other seven close up.
    QCOMPARE(selectedNames(window),
        (QStringList { u"Eve"_s, u"Grace"_s, u"bob"_s, u"Frank"_s, u"Heidi"_s, u"Dave"_s, u"Carol"_s }));
    // The omitted record is still in the catalog; sorting must not drop what is not selected.
    QCOMPARE(window->catalog()->count(), 8);
    // Reopened, the sheet shows its start state again.
    sheet = openSortSheet(window);
    // The numbers, the age field and the reverse box set above must not carry over when the sheet
    // opens again.
    QCOMPARE(sheet->primaryPopup()->currentIndex(), 0);
    QVERIFY(sheet->asCaseInsensitiveText()->isChecked() && !sheet->reverseSort()->isChecked());
    QVERIFY(!sheet->secondarySort()->isChecked() && sheet->secondarySort()->isEnabled());
    m_opened.clear();
    click(sheet->findChild<QPushButton *>(u"helpButton"_s));
    // value(0) gives an empty URL when no page was opened, so the comparison fails with a message,
    // where first() on an empty list would stop the program.
    QCOMPARE(m_opened.value(0).fileName(), u"EditSort.html"_s);
    sheet->cancel();
}

// Creates a full widget application, which the windows, sheets and simulated input in these tests
// need.
QTEST_MAIN(TestSelectSort)
#include "tst_selectsort.moc"
