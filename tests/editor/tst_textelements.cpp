// Text elements: the e-mail and link finders, and Move Text Elements copying and moving phone numbers,
// addresses and links out of the free-form texts of a real datafile window.

#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorTextElements.h"
#include "editor/EditorWindowController.h"
#include "editor/MoveTextElementsSheetController.h"
#include "editor_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Records of the people.qmx fixture. open() writes the texts below into Alice, Carol and Dave. Bob
// gets none, because copyOneEach needs one record without any text to tell apart from Carol, whose
// text merely holds no element.
const QString Alice = u"B0000000-0000-4000-8000-000000000001"_s;
const QString Bob = u"B0000000-0000-4000-8000-000000000002"_s;
const QString Carol = u"B0000000-0000-4000-8000-000000000003"_s;
const QString Dave = u"B0000000-0000-4000-8000-000000000004"_s;

// Two numbers, one address and one link, so "one of each" has to leave 555-0199 behind while "all"
// takes it. The address and the link are directly followed by a comma and a period, which must
// stay in the text.
const QString AliceText = u"Call (212) 555-0100 or 555-0199, mail ann@example.com, see www.example.com/a."_s;
// Two addresses but one number and one link, so Dave needs a second e-mail field where Alice needs
// a second phone field. The CR LF shows whether a move rewrites line endings in the part of the
// text it keeps.
const QString DaveText = u"two: ab@cd.ef x@yz.com and http://www.x.org, then (646) 555-0123\r\nend"_s;
const QString CarolText = u"No elements here."_s;

// Keeps the order of the list, since the tests check where new fields are put as well as what they
// are called.
QStringList names(const QVariantList &fields)
{
    QStringList result;
    for (const QVariant &field : fields)
        result.append(field.toMap().value(u"Name"_s).toString());
    return result;
}
} // namespace

// The finder tests work on plain strings. The window tests start from open(), which writes a
// changed copy of the fixture; the copying and moving ones then work the sheet through run() and
// read the outcome with value() and names().
class TestTextElements : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, but init and cleanup around each test function and again
    // around each data row, so rows share neither files nor open documents.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name without the ending,
    // which then runs once per row and reads its columns with QFETCH. The column names in both
    // must match.
    void emailFinder_data();
    void emailFinder();
    void linkFinder_data();
    void linkFinder();

    void sheet();
    void copyOneEach();
    void moveOneEach();
    void copyAll();
    void moveAll();
    void moveRemovesTheMatchedNumber();
    void movesKeepTheStoredAutoSaveSetting_data();
    void movesKeepTheStoredAutoSaveSetting();
    void refused();

private:
    // Returns null when the file can't be written or opened, so callers check the window before
    // using it. `settings` and `texts` replace single entries of the fixture and leave the others
    // alone.
    EditorWindowController *open(const QVariantMap &settings = {}, const QMap<QString, QString> &texts = {});
    /// The value of the field named `name` in the record, or "absent".
    QString value(EditorWindowController *window, const QString &record, const QString &name) const;
    void run(EditorWindowController *window, bool oneEach, bool copy, bool phones = true, bool email = true,
        bool links = true);

    std::unique_ptr<QTemporaryDir> m_dir;
    // The file open() wrote last. movesKeepTheStoredAutoSaveSetting reads it back from disk after
    // saving.
    QString m_path;
};

void TestTextElements::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

void TestTextElements::init()
{
    // Replacing the pointer deletes the previous test's directory. By then cleanup has closed the
    // documents that lived in it.
    m_dir = std::make_unique<QTemporaryDir>();
    // With the clock standing still, moveOneEach can compare a record's modified and viewed dates
    // with HXClock::now() for equality.
    HXClock::setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    // One template per line, with and without an area code. Alice's text has a number of each
    // form: (212) 555-0100 and 555-0199. Setting them here keeps the tests independent of the
    // user's own templates.
    HXUserDefaults::standardUserDefaults().setString(u"(555) 555-1212\n555-1212"_s, u"PhoneNumberTemplates"_s);
}

void TestTextElements::cleanup()
{
    // A test that stops at a failed check can leave its sheet open, and the pool outlives the
    // test. Such sheets are cancelled before their documents are closed.
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    EditorTestSupport::closeAllDocuments();
    HXClock::reset();
}

void TestTextElements::emailFinder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("expected");
    QTest::newRow("five around @: none") << "ab@c." << 0 << "";
    QTest::newRow("five: none") << "a@b.c" << 0 << "";
    QTest::newRow("six") << "ab@c.d" << 0 << "ab@c.d";
    QTest::newRow("closing period dropped") << "Write to ann@example.com." << 0 << "ann@example.com";
    // A single closing punctuation mark is taken off, not a run of them: "?!" loses the "!" and
    // keeps the "?".
    QTest::newRow("only one trailing dropped") << "ann@example.com?!" << 0 << "ann@example.com?";
    // A space ends an address but a comma does not, so two addresses joined by a comma come back
    // as one range.
    QTest::newRow("comma joins two") << "a@bcd.com,b@cde.org" << 0 << "a@bcd.com,b@cde.org";
    QTest::newRow("space parts two") << "a@bcd.com b@cde.org" << 0 << "a@bcd.com";
    // Index 7 is the @ itself. The range found still starts at index 4, so the finder reads
    // backwards beyond the start it was given.
    QTest::newRow("backward past the range start") << "xyz ann@example.com" << 7 << "ann@example.com";
    QTest::newRow("first @ too short: later ones not tried") << "a@b x ann@example.com" << 0 << "";
    QTest::newRow("no @") << "nothing here" << 0 << "";
}

void TestTextElements::emailFinder()
{
    // `from` sets only the start; the range handed over reaches to the end of the text. When
    // nothing is found the null QString compares equal to the empty `expected`.
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(QString, expected);
    const EditorTextElements::Range range = EditorTextElements::emailRangeInString(text, from, text.size() - from);
    QCOMPARE(range.found() ? text.mid(range.location, range.length) : QString(), expected);
}

void TestTextElements::linkFinder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("www. before http://") << "see www.a.org or http://b.org"
                                         << "www.a.org";
    QTest::newRow("http://www.") << "at http://www.a.org/x."
                                 << "http://www.a.org/x";
    // The opening bracket stands before the link and stays out, but the closing one is not among
    // the marks taken off, so it remains part of the link.
    QTest::newRow("https") << "(https://a.org/?q=1)"
                           << "https://a.org/?q=1)";
    QTest::newRow("www. then a period") << "www. is short"
                                        << "www";
    QTest::newRow("case-sensitive") << "WWW.A.ORG HTTP://B"
                                    << "";
    QTest::newRow("stops at a space") << "go www.a.org now"
                                      << "www.a.org";
}

void TestTextElements::linkFinder()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const EditorTextElements::Range range = EditorTextElements::webLinkRangeInString(text, 0, text.size());
    QCOMPARE(range.found() ? text.mid(range.location, range.length) : QString(), expected);
}

// Builds the datafile in memory from the fixture and writes it to the temporary directory, so the
// fixture itself stays unchanged however the test edits or saves its document.
EditorWindowController *TestTextElements::open(const QVariantMap &settings, const QMap<QString, QString> &texts)
{
    m_path = m_dir->filePath(u"people.qmx"_s);
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/people.qmx")).toMap();
    QVariantMap merged = root.value(u"Settings"_s).toMap();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(u"Settings"_s, merged);
    QVariantMap records = root.value(u"Records"_s).toMap();
    // The standard texts come first and the caller's are inserted over them, so a test names only
    // the records it wants different. moveRemovesTheMatchedNumber replaces Alice's text this way
    // and keeps the other two.
    QMap<QString, QString> all { { Alice, AliceText }, { Carol, CarolText }, { Dave, DaveText } };
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        all.insert(it.key(), it.value());
    // toMap() hands out copies, so a changed record has to be put back into `records`, and
    // `records` into `root`, or the change would not reach the file.
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        QVariantMap record = records.value(it.key()).toMap();
        record.insert(u"TextString"_s, it.value());
        records.insert(it.key(), record);
    }
    root.insert(u"Records"_s, records);
    if (!HXPropertyList::writeFile(m_path, root))
        return nullptr;
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(m_path, true, &error));
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

// Records store their values under field identifiers, so the name is first looked up in the
// datafile's settings. The answer keeps three cases apart: "no field", "absent" for a record
// without an entry, and the stored value, which may be empty.
QString TestTextElements::value(EditorWindowController *window, const QString &record, const QString &name) const
{
    for (const QVariant &field : window->settings()->fields()) {
        const QVariantMap definition = field.toMap();
        if (definition.value(u"Name"_s).toString() != name)
            continue;
        const QVariantMap &values = window->recordForIdentifier(record)->fields();
        const QString id = definition.value(u"Identifier"_s).toString();
        return values.contains(id) ? values.value(id).toString() : u"absent"_s;
    }
    return u"no field"_s;
}

// Works the sheet as a user would, from opening it to clicking OK, and returns once it has closed.
// The three element kinds are on unless the caller turns them off.
void TestTextElements::run(EditorWindowController *window, bool oneEach, bool copy, bool phones, bool email, bool links)
{
    window->moveTextElements();
    auto *sheet = HXSheetController::topmostController<MoveTextElementsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    sheet->phoneNumberCheckbox()->setChecked(phones);
    sheet->emailCheckbox()->setChecked(email);
    sheet->linksCheckbox()->setChecked(links);
    // In both groups button 0 is the first choice: one of each above all, and below it copy above
    // move.
    sheet->oneOrAllMatrix()->button(oneEach ? 0 : 1)->setChecked(true);
    sheet->copyOrMoveMatrix()->button(copy ? 0 : 1)->setChecked(true);
    // The boxes were set from code, so the state of OK is brought up to date explicitly. A click
    // on a disabled button does nothing, and the sheet would stay open.
    sheet->maintainButtons();
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"okayButton"_s), Qt::LeftButton);
    QVERIFY(!sheet->isVisible());
}

void TestTextElements::sheet()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    window->moveTextElements();
    auto *sheet = HXSheetController::topmostController<MoveTextElementsSheetController>();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowTitle(), u"Move Text Elements"_s);
    QCOMPARE(sheet->focusWidget(), sheet->phoneNumberCheckbox());
    auto *okay = sheet->findChild<QPushButton *>(u"okayButton"_s);
    QVERIFY(!okay->isEnabled());
    QVERIFY(sheet->moveOneEach() && sheet->copyToFields());
    // The click goes to the left edge, where the box is drawn. The middle of a wide checkbox can
    // lie beyond its label and miss.
    QTest::mouseClick(sheet->emailCheckbox(), Qt::LeftButton, {}, QPoint(6, sheet->emailCheckbox()->height() / 2));
    QVERIFY(okay->isEnabled());
    sheet->oneOrAllMatrix()->button(1)->setChecked(true);
    sheet->copyOrMoveMatrix()->button(1)->setChecked(true);
    sheet->cancel();
    // The sheet was cancelled with a box on and "all" and "move" chosen, yet the record keeps its
    // four fields and the document is unedited.
    QCOMPARE(window->currentRecordNumberOfFields(), 4);
    QVERIFY(!window->document()->isDocumentEdited());
    // Reopened: the boxes are off, the two choices as last used.
    window->moveTextElements();
    // The same sheet object is shown again, which is why `sheet` and `okay` from the first opening
    // still serve.
    QVERIFY(!sheet->emailCheckbox()->isChecked() && !okay->isEnabled());
    QVERIFY(!sheet->moveOneEach() && !sheet->copyToFields());
    QTest::keyClick(sheet, Qt::Key_Return); // OK is off: nothing happens
    QVERIFY(sheet->isVisible());
    sheet->cancel();
    QCOMPARE(window->currentRecordNumberOfFields(), 4);
}

void TestTextElements::copyOneEach()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    const QDateTime modified = window->recordForIdentifier(Alice)->modifiedDate();
    run(window, true, true);
    // New fields are put in front one after the other: Phone, then Email before it, then Web Link
    // before both. The finished list therefore shows them in reverse.
    QCOMPARE(names(window->settings()->fields()),
        (QStringList { u"Web Link"_s, u"Email"_s, u"Phone"_s, u"Name"_s, u"City"_s, u"Age"_s, u"Born"_s }));
    QCOMPARE(value(window, Alice, u"Phone"_s), u"(212) 555-0100"_s);
    QCOMPARE(value(window, Alice, u"Email"_s), u"ann@example.com"_s);
    QCOMPARE(value(window, Alice, u"Web Link"_s), u"www.example.com/a"_s);
    QCOMPARE(value(window, Dave, u"Phone"_s), u"(646) 555-0123"_s);
    QCOMPARE(value(window, Dave, u"Email"_s), u"ab@cd.ef"_s);
    QCOMPARE(value(window, Dave, u"Web Link"_s), u"http://www.x.org"_s);
    // Later records without an element get "", records without text nothing at all.
    QCOMPARE(value(window, Carol, u"Phone"_s), QString());
    QCOMPARE(value(window, Bob, u"Phone"_s), u"absent"_s);
    // Texts, stamps and flags stay.
    QCOMPARE(window->recordForIdentifier(Alice)->textString(), AliceText);
    QCOMPARE(window->recordForIdentifier(Dave)->textString(), DaveText);
    // Filling fields by copying is not treated as an edit of the record: its modified date and
    // sync flag stay as they were, though the document now has changes to save.
    QCOMPARE(window->recordForIdentifier(Alice)->modifiedDate(), modified);
    QVERIFY(!window->recordForIdentifier(Alice)->needsSync());
    QVERIFY(window->document()->isDocumentEdited());
}

void TestTextElements::moveOneEach()
{
    EditorWindowController *window = open({ { u"AutoSaveChanges"_s, true } });
    QVERIFY(window);
    // The run starts on the second record, so that ending on Alice shows the window really went
    // back to the first one.
    window->goToNextRecord();
    run(window, true, false);
    QCOMPARE(names(window->settings()->fields()).mid(0, 3), (QStringList { u"Web Link"_s, u"Email"_s, u"Phone"_s }));
    QCOMPARE(value(window, Alice, u"Phone"_s), u"(212) 555-0100"_s);
    // Just the elements are cut out. The space on either side of the number stays, leaving two
    // after "Call", and so do the comma and the period.
    QCOMPARE(window->recordForIdentifier(Alice)->textString(), u"Call  or 555-0199, mail , see ."_s);
    // The rest of the text stays byte for byte, CR LF included.
    QCOMPARE(window->recordForIdentifier(Dave)->textString(), u"two:  x@yz.com and , then \r\nend"_s);
    // Unlike copying, which gives Carol an empty Phone, moving leaves a record without elements
    // with no entry.
    QCOMPARE(value(window, Carol, u"Phone"_s), u"absent"_s);
    QCOMPARE(window->recordForIdentifier(Carol)->textString(), CarolText);
    const auto alice = window->recordForIdentifier(Alice);
    QCOMPARE(alice->modifiedDate(), HXClock::now());
    QVERIFY(alice->needsSync());
    QVERIFY(!window->recordForIdentifier(Carol)->needsSync());
    QCOMPARE(window->recordForIdentifier(Carol)->viewedDate(), HXClock::now());
    // The window ends on the first selected record, showing its new text.
    QCOMPARE(window->currentRecord()->identifier(), Alice);
    QCOMPARE(window->freeformTextString(), u"Call  or 555-0199, mail , see ."_s);
    // The stored auto-save setting never changed.
    QVERIFY(window->settings()->autoSaveChanges());
    QVERIFY(!window->autoSaveHeld());
}

void TestTextElements::copyAll()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    run(window, false, true);
    // Fields are appended as they become needed. Alice's text calls for Phone 1, Phone 2, Email 1
    // and Web Link 1; Email 2 follows when Dave's second address turns up, hence its place at the
    // end.
    QCOMPARE(names(window->settings()->fields()),
        (QStringList { u"Name"_s, u"City"_s, u"Age"_s, u"Born"_s, u"Phone 1"_s, u"Phone 2"_s, u"Email 1"_s,
            u"Web Link 1"_s, u"Email 2"_s }));
    QCOMPARE(value(window, Alice, u"Phone 2"_s), u"555-0199"_s);
    QCOMPARE(value(window, Dave, u"Phone 1"_s), u"(646) 555-0123"_s);
    // Dave has one number, and in this mode the unused Phone 2 gets no entry, not an empty string.
    QCOMPARE(value(window, Dave, u"Phone 2"_s), u"absent"_s);
    QCOMPARE(value(window, Dave, u"Email 2"_s), u"x@yz.com"_s);
    QCOMPARE(value(window, Alice, u"Email 2"_s), u"absent"_s);
    QCOMPARE(window->recordForIdentifier(Dave)->textString(), DaveText);
}

void TestTextElements::moveAll()
{
    EditorWindowController *window = open();
    QVERIFY(window);
    run(window, false, false);
    // The first of each kind goes in front, in the reversed order moveOneEach shows. The second
    // number and the second address are appended after the fixture's own fields.
    QCOMPARE(names(window->settings()->fields()),
        (QStringList { u"Web Link 1"_s, u"Email 1"_s, u"Phone 1"_s, u"Name"_s, u"City"_s, u"Age"_s, u"Born"_s,
            u"Phone 2"_s, u"Email 2"_s }));
    QCOMPARE(value(window, Alice, u"Phone 1"_s), u"(212) 555-0100"_s);
    QCOMPARE(value(window, Alice, u"Phone 2"_s), u"555-0199"_s);
    QCOMPARE(window->recordForIdentifier(Alice)->textString(), u"Call  or , mail , see ."_s);
    // Both addresses are gone, and the three spaces that stood before, between and after them are
    // now side by side.
    QCOMPARE(window->recordForIdentifier(Dave)->textString(), u"two:   and , then \r\nend"_s);
    QCOMPARE(value(window, Dave, u"Email 2"_s), u"x@yz.com"_s);
    QVERIFY(window->document()->isDocumentEdited());
}

void TestTextElements::movesKeepTheStoredAutoSaveSetting_data()
{
    QTest::addColumn<bool>("oneEach");
    QTest::addColumn<bool>("autoSave");
    QTest::newRow("one of each, auto-save on") << true << true;
    QTest::newRow("all, auto-save on") << false << true;
    QTest::newRow("one of each, auto-save off") << true << false;
    QTest::newRow("all, auto-save off") << false << false;
}

void TestTextElements::movesKeepTheStoredAutoSaveSetting()
{
    QFETCH(bool, oneEach);
    QFETCH(bool, autoSave);
    EditorWindowController *window = open({ { u"AutoSaveChanges"_s, autoSave } });
    QVERIFY(window);
    run(window, oneEach, false);
    // Makes sure the move took place, as the check on the stored setting would pass without one.
    QCOMPARE(window->recordForIdentifier(Alice)->textString().contains(u"555-0100"_s), false);
    // The setting is read from the saved file and not from the window, so a temporary value that
    // slipped into the datafile would show up here.
    QVERIFY(window->document()->saveDocument());
    const QVariant stored
        = HXPropertyList::readFile(m_path).toMap().value(u"Settings"_s).toMap().value(u"AutoSaveChanges"_s);
    // A boolean still, with the user's value: the hold during the moves is the window's own.
    QCOMPARE(stored.typeId(), int(QMetaType::Bool));
    QCOMPARE(stored.toBool(), autoSave);
}

void TestTextElements::moveRemovesTheMatchedNumber()
{
    // The first number has one digit too many and does not count, yet it begins with the same
    // characters as the second. Searching the text for "(212) 555-0100" would hit at index 0 and
    // leave a stray "9"; the move has to cut at the place of the match.
    EditorWindowController *window = open({}, { { Alice, u"(212) 555-01009 and (212) 555-0100"_s } });
    QVERIFY(window);
    run(window, true, false, true, false, false);
    QCOMPARE(value(window, Alice, u"Phone"_s), u"(212) 555-0100"_s);
    QCOMPARE(window->recordForIdentifier(Alice)->textString(), u"(212) 555-01009 and "_s);
}

void TestTextElements::refused()
{
    EditorWindowController *window = open({ { u"SyncID"_s, u"S-1"_s } });
    QVERIFY(window);
    // The command is refused twice over: it validates as disabled, and calling the method directly
    // opens no sheet either.
    QVERIFY(!window->validateAction(u"moveTextElements:"_s));
    window->moveTextElements();
    // Sheets are kept in a pool, so one from an earlier test may still exist. What counts is that
    // none is visible.
    auto *sheet = HXSheetController::topmostController<MoveTextElementsSheetController>();
    QVERIFY(!sheet || !sheet->isVisible());
    // open() writes to the same path again, so the first document is closed beforehand.
    window->document()->close();

    window = open();
    auto *clone = new EditorWindowController();
    window->document()->addWindowController(clone);
    // The window is marked as a clone before prepare() sets it up, the same order openClone uses
    // in the validation tests.
    clone->setIsClone(true);
    clone->prepare();
    QVERIFY(!clone->validateAction(u"moveTextElements:"_s));
    clone->moveTextElements();
    sheet = HXSheetController::topmostController<MoveTextElementsSheetController>();
    QVERIFY(!sheet || !sheet->isVisible());
}

QTEST_MAIN(TestTextElements)
#include "tst_textelements.moc"
