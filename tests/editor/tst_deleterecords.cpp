// Duplicating, copying and deleting records on real datafile windows, and removing duplicate records.

#include "app/MainMenu.h"
#include "categories/HXObjectAppKitCategories.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "editor/ZPTableView.h"
#include "editor_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {
// Drives real editor windows over temporary copies of a contacts fixture and checks copying,
// duplicating, deleting and stripping duplicates. A test builds a property-list datafile in its
// own directory, opens it through the document controller, acts through the window controller,
// then inspects the clipboard, alerts, catalog, records or the file saved to disk. Alerts stay
// open after the call that raised them, so a test finds the box among the window's children and
// answers it with a key or click. The clock, modifier override and open documents are shared
// process state, which is why they are set up and reset around every test row.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");
const QString IdD = QStringLiteral("A0000000-0000-4000-8000-000000000004");
const QString IdE = QStringLiteral("A0000000-0000-4000-8000-000000000005");
// Field identifiers of the fixture, in the order in which copied records list their values: name,
// phone, email.
const QString NameField = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString PhoneField = QStringLiteral("F0000000-0000-4000-8000-000000000002");
const QString EmailField = QStringLiteral("F0000000-0000-4000-8000-000000000003");

// Reads from disk rather than from the open document, so a test sees what saving really wrote.
// Content that isn't a map becomes an empty map, and lookups in it then give empty values.
QVariantMap readRoot(const QString &path)
{
    return HXPropertyList::readFile(path).toMap();
}

// Flattens the catalog to identifiers by position, so that a whole order can be compared in a
// single QCOMPARE.
QStringList catalogOrder(const SubsetSortedData *catalog)
{
    QStringList order;
    for (int i = 0; i < catalog->count(); ++i)
        order.append(catalog->identifierAtIndex(i));
    return order;
}

// The search is recursive, so a box parented to a nested widget is found as well. The visibility
// test matters because an answered box can remain a child of the window until it is destroyed. A
// null result is used as proof that no question was asked.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// Matches the label exactly, so a mnemonic ampersand or a translated label would give null, as
// would a matching button that is no QPushButton.
QPushButton *button(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == title)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

// Pads the index to twelve decimal digits, so recordId(4) ends in 000000000004. The fixed width
// makes text order equal numeric order, which the sorted key list in
// removeDuplicateRecordsReports() relies on, and lets stripDuplicates() turn the last twelve
// characters back into the index.
QString recordId(int i)
{
    return QStringLiteral("B0000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

/// One record of a strip case: "name" or "name|text"; a name without "|" has no "TextString" at all.
struct StripRecord
{
    // Reaches the datafile only when fields are written; without fields it merely labels the
    // record in the test row.
    QString name;
    // Keeps "no text" apart from "empty text": "m" leaves this unset, while "m|" sets it to an
    // empty string.
    std::optional<QString> text;
};

// Splits at single spaces, so names and texts in a row can't contain one, and a doubled space
// would yield an extra record with an empty name.
QStringList specList(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '));
}

// Splits each description at its first bar only: "a|t" gives name "a" and text "t", and a further
// bar would belong to the text.
QList<StripRecord> parseRecords(const QStringList &descriptions)
{
    QList<StripRecord> records;
    for (const QString &description : descriptions) {
        const qsizetype bar = description.indexOf(QLatin1Char('|'));
        if (bar < 0)
            records.append({ description, std::nullopt });
        else
            records.append({ description.left(bar), description.mid(bar + 1) });
    }
    return records;
}
} // namespace

// Qt Test runs the private slots in declaration order and calls init() and cleanup() around every
// data row, so no row inherits a document or a file from the one before. A slot ending in _data
// supplies the rows for the slot of the same name without the suffix.
class TestDeleteRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copyRecord_data();
    void copyRecord();
    void deleteRecord_data();
    void deleteRecord();
    void deleteRefusals();
    void deleteKeysLeaveTextToItsField_data();
    void deleteKeysLeaveTextToItsField();
    void deleteWithToggleModifiers_data();
    void deleteWithToggleModifiers();
    void deleteFollowedByClone();
    void duplicateWithAutoAddField();
    void stripDuplicates_data();
    void stripDuplicates();
    void removeDuplicateRecordsReports();

private:
    QString makeDatafile(const QVariantMap &settings = {}, const QString &name = QStringLiteral("contacts.qmx"));
    QString makeStripDatafile(const QList<StripRecord> &records, bool withFields);
    DatafileDocument *open(const QString &path);
    static EditorWindowController *editor(DatafileDocument *document);

    // Holds the datafiles of the current row. Assigning a new directory in init() deletes the
    // former one with its files, so fixed file names can be reused from row to row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDeleteRecords::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

void TestDeleteRecords::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Pins the time before any document is opened, so dates taken from this clock don't depend on
    // when the test runs.
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

void TestDeleteRecords::cleanup()
{
    // Drops the modifiers a test has pretended to hold. This belongs here rather than at the end
    // of the test because a failing QVERIFY returns early, and the override would otherwise carry
    // over into the next row.
    HXObjectAppKitCategories::setUsedModifiers(std::nullopt);
    // Documents must be closed before the next init() removes the directory that contains their
    // files.
    EditorTestSupport::closeAllDocuments();
    HXClock::reset();
}

// Lays the given settings over those of the fixture and writes the result under a new name,
// leaving the fixture itself unchanged. Settings not mentioned keep their fixture values. An empty
// path is returned when writing fails.
QString TestDeleteRecords::makeDatafile(const QVariantMap &settings, const QString &name)
{
    QVariantMap root = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        // An invalid QVariant means "remove this key", not "store nothing under it". The
        // copyRecord() row without a text name uses this to get a datafile that has no TextName
        // setting.
        if (it.value().isValid())
            merged.insert(it.key(), it.value());
        else
            merged.remove(it.key());
    }
    root.insert(QStringLiteral("Settings"), merged);
    const QString path = m_dir->filePath(name);
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

// Keeps the fixture's settings but replaces all its records and its catalog with those described
// by the specs. Without fields the field list is emptied too, so records can differ only in their
// text.
QString TestDeleteRecords::makeStripDatafile(const QList<StripRecord> &specs, bool withFields)
{
    QVariantMap root = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    QVariantMap settings = root.value(QStringLiteral("Settings")).toMap();
    if (!withFields)
        settings.insert(QStringLiteral("Fields"), QVariantList());
    root.insert(QStringLiteral("Settings"), settings);
    QVariantMap records;
    QVariantList catalog;
    // Every record gets the same three dates, so the rows differ only in name and text.
    const QDateTime date(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < specs.size(); ++i) {
        QVariantMap record { { QStringLiteral("RecordIdentifier"), recordId(i) },
            { QStringLiteral("RecordCreatedDate"), date }, { QStringLiteral("RecordModifiedDate"), date },
            { QStringLiteral("RecordViewedDate"), date } };
        // The phone is the same everywhere and the email is left out; the sort key in
        // stripDuplicates() repeats exactly these values and must change along with them.
        if (withFields)
            record.insert(QStringLiteral("Fields"),
                QVariantMap { { NameField, specs[i].name }, { PhoneField, QStringLiteral("555") } });
        // The key is written only when the spec has a text, even an empty one, so that a missing
        // and an empty TextString remain different in the file.
        if (specs[i].text)
            record.insert(QStringLiteral("TextString"), *specs[i].text);
        records.insert(recordId(i), record);
        // The catalog lists the records in spec order with each one selected; tests then rearrange
        // or omit from this known state.
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), recordId(i) },
            { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } });
    }
    root.insert(QStringLiteral("Records"), records);
    root.insert(QStringLiteral("Catalog"), catalog);
    const QString path = m_dir->filePath(QStringLiteral("strip.qmx"));
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

void TestDeleteRecords::deleteKeysLeaveTextToItsField_data()
{
    QTest::addColumn<QString>("focus"); // "find box", "text" or "table"
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("textAfter"); // of the focused text; the question for the table

    const int ctrl = int(Qt::ControlModifier), ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    // Of the typed "Alice Arch" the key removes the last word only, leaving the space before it.
    QTest::newRow("find box, Ctrl+Backspace") << u"find box"_s << ctrl << u"Alice "_s;
    QTest::newRow("find box, Ctrl+Shift+Backspace") << u"find box"_s << ctrlShift << u"Alice "_s;
    // The test types " li" after the fixture text "First record.\nSecond line."; deleting that
    // word leaves the typed space at the end.
    QTest::newRow("free-form text, Ctrl+Backspace") << u"text"_s << ctrl << u"First record.\nSecond line. "_s;
    QTest::newRow("table, Ctrl+Backspace") << u"table"_s << ctrl << u"Delete Record?"_s;
}

// Sends one key press to the chosen focus and checks who handled it: a text loses a word and no
// question appears, while the table raises the delete question. Whichever row runs, all five
// records must still be in the saved file.
void TestDeleteRecords::deleteKeysLeaveTextToItsField()
{
    // The record keys are Ctrl+Backspace and Ctrl+Shift+Backspace; a focused text field deletes a word
    // with them, and Return right after (the question's default button) must not delete a record.
    QFETCH(QString, focus);
    QFETCH(int, modifiers);
    QFETCH(QString, textAfter);
    const QString path = makeDatafile();
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    MainMenu menu;
    menu.installInto(window->mainWindow());
    QTRY_VERIFY(window->mainWindow()->menuBar()->isVisible()); // shortcuts need a shown menu bar
    HXActionRouter::sharedRouter().validateAll();

    QWidget *target = nullptr;
    if (focus == QLatin1String("find box")) {
        window->activateFindBox();
        QTest::keyClicks(window->searchField(), QStringLiteral("Alice Arch"));
        target = window->searchField();
    } else if (focus == QLatin1String("text")) {
        window->activateFreeformText();
        // Typing and word deletion happen at the cursor, so it must be at the end for the expected
        // text to hold.
        window->freeformTextView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->freeformTextView(), QStringLiteral(" li"));
        target = window->freeformTextView();
    } else {
        window->endEditing();
        target = window->editorTableController()->currentTableView();
        target->setFocus();
    }
    // Focus may arrive only after events are processed, and the key press means nothing for this
    // test unless the target has it.
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_Backspace, Qt::KeyboardModifiers(modifiers));
    if (focus == QLatin1String("table")) {
        QMessageBox *box = shownAlert(window->window());
        QVERIFY(box);
        QCOMPARE(box->text(), textAfter);
        // Escape answers the question with a cancel, which is why the table row also ends with
        // five records.
        QTest::keyClick(box, Qt::Key_Escape);
    } else {
        QVERIFY(!shownAlert(window->window()));
        const QString text = focus == QLatin1String("find box") ? window->searchField()->text()
                                                                : window->freeformTextView()->toPlainText();
        QCOMPARE(text, textAfter);
        // Had the key opened a question after all, this Return would press its default button; the
        // record count below would then drop to four.
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(!shownAlert(window->window()));
    }
    QVERIFY(document->saveDocument());
    QCOMPARE(readRoot(path).value(QStringLiteral("Records")).toMap().size(), 5);
}

// Opens the datafile and waits until its window is active, since keyboard focus needs an active
// window. A window that doesn't activate is only logged and the test continues; a failure to open
// is logged with its reason and gives null.
DatafileDocument *TestDeleteRecords::open(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document) {
        qWarning() << "open failed:" << error;
        return nullptr;
    }
    if (QWidget *window = document->windowForSheet()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning() << "window not active";
    }
    return document;
}

// Takes the document's first window controller. A null document, an empty controller list or a
// controller of another type all give null.
EditorWindowController *TestDeleteRecords::editor(DatafileDocument *document)
{
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

void TestDeleteRecords::copyRecord_data()
{
    // A QVariant column instead of a QString one, because one row has to pass "no value" through
    // to makeDatafile().
    QTest::addColumn<QVariant>("textName");
    QTest::addColumn<int>("record");
    QTest::addColumn<bool>("withNames");
    QTest::addColumn<QString>("copied");
    const QVariant notes(QStringLiteral("Notes"));
    QTest::newRow("values") << notes << 0 << false
                            << QStringLiteral("Alice Archer\n555-0101\nalice@example.com\nFirst record.\nSecond line.");
    // Missing values keep their place as empty lines: name, empty phone, empty email and empty
    // text joined by three newlines.
    QTest::newRow("values, missing ones") << notes << 3 << false << QStringLiteral("Dan Drake\n\n\n");
    // With names, each field is a line of name, colon, tab and value; a blank line follows, then
    // the text's own name with a colon and the text on the next line.
    QTest::newRow("with field names") << notes << 0 << true
                                      << QStringLiteral(
                                             "Name:\tAlice Archer\nPhone:\t555-0101\nEmail:\talice@example.com\n"
                                             "\nNotes:\nFirst record.\nSecond line.");
    QTest::newRow("with field names, missing ones")
        << notes << 3 << true << QStringLiteral("Name:\tDan Drake\nPhone:\t\nEmail:\t\n\nNotes:\n");
    // With the TextName setting removed, the heading falls back to "Freeform Text Area".
    QTest::newRow("the default text name")
        << QVariant() << 4 << true
        << QStringLiteral(
               "Name:\tEve Evans\nPhone:\t555-0105\nEmail:\teve@example.com\n\nFreeform Text Area:\nLast record.");
}

void TestDeleteRecords::copyRecord()
{
    QFETCH(QVariant, textName);
    QFETCH(int, record);
    QFETCH(bool, withNames);
    QFETCH(QString, copied);
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("TextName"), textName } }));
    EditorWindowController *window = editor(document);
    window->loadRecordAtIndex(record);
    // Emptied first so that text left by an earlier row can't satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    if (withNames)
        window->copyRecordWithFieldNames();
    else
        window->copyRecord();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), copied);
    // Plain text must be the sole format offered, and copying must leave the document unedited.
    QCOMPARE(data->formats(), QStringList { QStringLiteral("text/plain") });
    QVERIFY(!document->isDocumentEdited());
}

// Covers where the window goes after a deletion: from index 1 to the record that followed, IdC,
// and from the last index, 4, round to the first, IdA. Cancelling stays on IdB.
void TestDeleteRecords::deleteRecord_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("synced");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("the last selected shows the first") << 4 << false << true << IdA;
    QTest::newRow("another shows the one after it") << 1 << false << true << IdC;
    QTest::newRow("synced datafile") << 2 << true << true << IdD;
    QTest::newRow("cancel") << 1 << false << false << IdB;
}

void TestDeleteRecords::deleteRecord()
{
    QFETCH(int, shown);
    QFETCH(bool, synced);
    QFETCH(bool, confirm);
    QFETCH(QString, shownAfter);
    // The presence of a SyncID is all that distinguishes a synced datafile here; it changes the
    // wording of the question and what is saved after the deletion.
    const QString path
        = makeDatafile(synced ? QVariantMap { { QStringLiteral("SyncID"), QStringLiteral("PAIR-1") } } : QVariantMap());
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    window->loadRecordAtIndex(shown);
    // Must be taken before the deletion, because afterwards the window's current record is another
    // one.
    const QString doomed = window->currentRecord()->identifier();
    QStringList posted;
    // Observes this document only and notes name and identifier together, so order, number and
    // subject of the notifications are checked in one comparison. The callback refers to a local
    // list, so the observer has to go before the test ends.
    for (const char *name : { "WillDeleteRecordNotification", "DidDeleteRecordNotification" })
        HXNotificationCenter::defaultCenter().addObserver(
            this, QString::fromLatin1(name), document, [&posted](const HXNotification &n) {
                posted.append(n.name + u' ' + n.userInfo.value(QStringLiteral("Identifier")).toString());
            });
    window->deleteRecord();
    QMessageBox *box = shownAlert(window->window());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Delete Record?"));
    QCOMPARE(box->informativeText(),
        synced ? QStringLiteral("When this datafile is synchronized, this record will also be deleted on the other "
                                "sync file.\n\nAre you sure you want to delete the current record?")
               : QStringLiteral("Are you sure you want to delete the current record?"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->defaultButton(), button(box, QStringLiteral("Delete")));
    QVERIFY(button(box, QStringLiteral("Cancel")));
    // Return presses the default button, Delete, while Escape cancels.
    QTest::keyClick(box, confirm ? Qt::Key_Return : Qt::Key_Escape);
    HXNotificationCenter::defaultCenter().removeObserver(this);
    QCOMPARE(window->currentRecord()->identifier(), shownAfter);
    if (!confirm) {
        // A cancelled question leaves no trace: five records, no notification and an unedited
        // document.
        QCOMPARE(document->records()->count(), 5);
        QVERIFY(posted.isEmpty());
        QVERIFY(!document->isDocumentEdited());
        return;
    }
    // Exactly one notification before and one after, in that order, both carrying the identifier
    // of the deleted record.
    QCOMPARE(posted,
        (QStringList { QStringLiteral("WillDeleteRecordNotification ") + doomed,
            QStringLiteral("DidDeleteRecordNotification ") + doomed }));
    // The record has to vanish from each place that refers to it: the document's records, the
    // window's catalog and its list of viewed records.
    QVERIFY(!document->records()->recordForIdentifier(doomed));
    QVERIFY(!window->catalog()->sortedArrayPropertyList().contains(doomed));
    QCOMPARE(window->catalog()->count(), 4);
    QVERIFY(!window->viewedRecordList().contains(doomed));
    QCOMPARE(window->lastHitField(), -1);
    QVERIFY(document->saveDocument());
    const QVariantMap root = readRoot(path);
    QVERIFY(!root.value(QStringLiteral("Records")).toMap().contains(doomed));
    // Only a synced datafile keeps the identifiers of deleted records. For the others a missing
    // key and an empty list both read as an empty string list.
    const QVariant deleted = root.value(QStringLiteral("Settings")).toMap().value(QStringLiteral("DeletedRecords"));
    QCOMPARE(deleted.toStringList(), synced ? QStringList { doomed } : QStringList());
}

// Checks the lower limit of deletion: with a single selected record the asking, immediate and
// toggle commands all do nothing, even though the document holds four more records.
void TestDeleteRecords::deleteRefusals()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    // One record selected: the beep and nothing, in every form.
    window->catalog()->omitIdentifiers({ IdB, IdC, IdD, IdE }, true);
    window->loadRecordAtIndex(0);
    window->deleteRecord();
    window->deleteRecordWithoutWarning();
    // Shift+Alt is the combination that deletes without asking, so an absent alert alone would
    // prove little; the record count shows that nothing was deleted.
    HXObjectAppKitCategories::setUsedModifiers(Qt::ShiftModifier | Qt::AltModifier);
    window->deleteRecordWithToggle();
    QVERIFY(!shownAlert(window->window()));
    QCOMPARE(document->records()->count(), 5);
    QVERIFY(!document->isDocumentEdited());
    // Every record selected again: the command deletes at once.
    window->selectAllRecords();
    window->loadRecordAtIndex(0);
    window->deleteRecordWithoutWarning();
    QVERIFY(!shownAlert(window->window()));
    QCOMPARE(document->records()->count(), 4);
    QCOMPARE(window->currentRecord()->identifier(), IdB);
}

// Only Shift and Alt together skip the question; either key alone, or neither, still asks.
void TestDeleteRecords::deleteWithToggleModifiers_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("asks");
    QTest::newRow("Shift+Alt") << int(Qt::ShiftModifier | Qt::AltModifier) << false;
    QTest::newRow("Shift") << int(Qt::ShiftModifier) << true;
    QTest::newRow("Alt") << int(Qt::AltModifier) << true;
    QTest::newRow("none") << int(Qt::NoModifier) << true;
}

void TestDeleteRecords::deleteWithToggleModifiers()
{
    QFETCH(int, modifiers);
    QFETCH(bool, asks);
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("SyncID"), QStringLiteral("PAIR-1") } }));
    EditorWindowController *window = editor(document);
    HXObjectAppKitCategories::setUsedModifiers(Qt::KeyboardModifiers(modifiers));
    // No record is loaded beforehand, so the command acts on the one shown after opening, IdA, as
    // the list of deleted identifiers confirms.
    window->deleteRecordWithToggle();
    QMessageBox *box = shownAlert(window->window());
    if (!asks) {
        QVERIFY(!box);
        QCOMPARE(document->records()->count(), 4);
        QCOMPARE(document->settings()->deletedIdentifiers(), QStringList { IdA });
        return;
    }
    QVERIFY(box);
    // The toggle command's title has no question mark, unlike that of deleteRecord(); both are
    // compared literally.
    QCOMPARE(box->text(), QStringLiteral("Delete Record"));
    QCOMPARE(box->informativeText(),
        QStringLiteral("When this datafile is sychronized, this record will also be deleted on the other sync "
                       "file.\n\nAre you sure you want to delete the current record?"));
    button(box, QStringLiteral("Delete"))->click();
    QCOMPARE(document->records()->count(), 4);
}

// Two windows share one document, both showing IdB. When the first deletes it, the clone must drop
// it from its own catalog and move to a record that still exists; which one it picks is left open.
void TestDeleteRecords::deleteFollowedByClone()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    auto *clone = new EditorWindowController();
    document->addWindowController(clone);
    // The window is marked as a clone before prepare() and before it is shown.
    clone->setIsClone(true);
    clone->prepare();
    clone->showWindow();
    clone->loadRecordAtIndex(1);
    // The clone offers no delete.
    clone->deleteRecordWithoutWarning();
    QCOMPARE(document->records()->count(), 5);
    window->loadRecordAtIndex(1);
    window->deleteRecordWithoutWarning();
    QCOMPARE(catalogOrder(clone->catalog()), (QStringList { IdA, IdC, IdD, IdE }));
    QVERIFY(clone->currentRecord());
    QVERIFY(clone->currentRecord()->identifier() != IdB);
    QVERIFY(clone->isValidRecord(clone->currentRecord()));
}

// Duplicates twice to follow the auto-add counter. The last integer 41 becomes 42, is padded to
// four digits and prefixed, giving "INV-0042"; the second copy gets "INV-0043". That value
// replaces the source's email, while the other fields and the text are taken over.
void TestDeleteRecords::duplicateWithAutoAddField()
{
    const QString path = makeDatafile({ { QStringLiteral("AutoAddContentFieldID"), EmailField },
        { QStringLiteral("AutoAddPrefix"), QStringLiteral("INV-") }, { QStringLiteral("AutoAddNumber"), true },
        { QStringLiteral("LastAutoAddInteger"), 41 }, { QStringLiteral("AutoAddDigitCount"), 4 },
        { QStringLiteral("NewRecordLocation"), 1 } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    window->loadRecordAtIndex(2);
    window->duplicateCurrentRecord();
    const std::shared_ptr<RecordData> copy = window->currentRecord();
    QVERIFY(copy->identifier() != IdC);
    // With this NewRecordLocation the copy lands directly behind its source: the source stays at
    // index 2 and the copy is at 3.
    QCOMPARE(window->indexOfCurrentRecord(), 3);
    QCOMPARE(window->catalog()->identifierAtIndex(2), IdC);
    QCOMPARE(copy->fieldValue(NameField), QStringLiteral("Carol Cole"));
    QCOMPARE(copy->fieldValue(PhoneField), QStringLiteral("555 0103"));
    QCOMPARE(copy->fieldValue(EmailField), QStringLiteral("INV-0042"));
    QCOMPARE(copy->textString(), QStringLiteral("Tabbed phone value."));
    QCOMPARE(window->freeformTextView()->toPlainText(), QStringLiteral("Tabbed phone value."));
    QVERIFY(document->isDocumentEdited());
    // Missing source values become empty strings in the copy.
    window->loadRecordAtIndex(4);
    window->duplicateCurrentRecord();
    const std::shared_ptr<RecordData> second = window->currentRecord();
    QCOMPARE(second->fieldValue(NameField), QStringLiteral("Dan Drake"));
    // Looks into the raw field map because the phone has to be present as an empty string; an
    // absent entry would be an invalid QVariant and fail the comparison.
    QCOMPARE(second->fields().value(PhoneField), QVariant(QStringLiteral("")));
    QCOMPARE(second->fieldValue(EmailField), QStringLiteral("INV-0043"));
}

// The kept column holds positions in the record list, not in the catalog. Unless a subset is
// shown, the test first moves the last record to the front, and that decides which of several
// equal records survives.
void TestDeleteRecords::stripDuplicates_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("withFields");
    QTest::addColumn<bool>("subset");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QList<int>>("kept");
    // The order compared is c a b a a, so the first "a", record 0, stays and records 2 and 3 go.
    QTest::newRow("a b a a c") << specList("a|t b|t a|t a|t c|t") << true << false << 2 << QList<int> { 0, 1, 4 };
    // The window's order puts the last record first: of equal records the first in that order stays.
    QTest::newRow("abc ABC abc") << specList("abc|t ABC|t abc|t") << true << false << 1 << QList<int> { 1, 2 };
    // Names differing only in case are different records.
    QTest::newRow("x X") << specList("x|t X|t") << true << false << 0 << QList<int> { 0, 1 };
    // Record 2 is first in the order after the move, so it stays and records 0 and 1 are removed.
    QTest::newRow("three equal") << specList("s|t s|t s|t") << true << false << 2 << QList<int> { 2 };
    QTest::newRow("texts differing in case")
        << specList("n|Text n|text n|TEXT") << true << false << 0 << QList<int> { 0, 1, 2 };
    // With no fields only the texts count: records 0 and 2 both read "one", and record 2 stays
    // because it was moved to the front.
    QTest::newRow("no fields") << specList("a|one b|two c|one") << false << false << 1 << QList<int> { 1, 2 };
    // A record without a TextString matches nothing, not even the other "m" with the same fields
    // and no text either.
    QTest::newRow("missing TextString") << specList("m m m|") << true << false << 0 << QList<int> { 0, 1, 2 };
    // Only record 0 is selected and nothing is moved, yet records 2 and 3 are found as duplicates
    // of 0 and 1.
    QTest::newRow("a subset window") << specList("q|t r|t q|t r|t") << true << true << 2 << QList<int> { 0, 1 };
}

void TestDeleteRecords::stripDuplicates()
{
    QFETCH(QStringList, records);
    QFETCH(bool, withFields);
    QFETCH(bool, subset);
    QFETCH(int, removed);
    QFETCH(QList<int>, kept);
    const QList<StripRecord> specs = parseRecords(records);
    DatafileDocument *document = open(makeStripDatafile(specs, withFields));
    EditorWindowController *window = editor(document);
    if (subset) {
        // The window shows the first record alone; every record is still compared.
        QStringList others;
        for (int i = 1; i < specs.size(); ++i)
            others.append(recordId(i));
        window->catalog()->omitIdentifiers(others, true);
    } else {
        // An order and a selection to keep when nothing goes: the last record first, the second omitted.
        window->catalog()->moveIdentifier(recordId(int(specs.size()) - 1), 0);
        window->catalog()->omitIdentifier(recordId(1), true);
    }
    const QVariantList before = window->catalog()->sortedArrayPropertyList();
    const QStringList selectedBefore = window->catalog()->selectedIdentifiers();

    QCOMPARE(window->stripDuplicateRecords(), removed);
    QCOMPARE(document->records()->count(), int(kept.size()));
    // stripDuplicateRecords() leaves the edited state alone even when it removes something;
    // removeDuplicateRecords() is the one after which the document counts as edited.
    QVERIFY(!document->isDocumentEdited());
    if (removed == 0) {
        QCOMPARE(window->catalog()->sortedArrayPropertyList(), before);
        QCOMPARE(window->catalog()->selectedIdentifiers(), selectedBefore);
        return;
    }
    // In the former catalog order: the last record first (unless a subset was shown), then the others.
    QStringList expected;
    const int count = int(specs.size());
    for (int n = 0; n < count; ++n) {
        // Maps a place in the rearranged order to a record index. With five records, places 0 to 4
        // give 4, 0, 1, 2, 3; keeping 0, 1 and 4 therefore yields 4, 0, 1. A subset run moved
        // nothing, so place and index agree.
        const int i = subset ? n : (n == 0 ? count - 1 : n - 1);
        if (kept.contains(i))
            expected.append(recordId(i));
    }
    for (const QString &identifier : expected)
        QVERIFY2(document->records()->recordForIdentifier(identifier), qPrintable(identifier));
    // Every remaining record selected, in whole-record order (ties in the former catalog order).
    QStringList sortedExpected = expected;
    // The sort must be stable because the key ignores case: "abc" and "ABC" tie although both are
    // kept, and their former order decides.
    std::stable_sort(sortedExpected.begin(), sortedExpected.end(), [&](const QString &a, const QString &b) {
        const auto text = [&](const QString &id) {
            const StripRecord &r = specs[id.right(12).toInt()];
            // Rebuilds the whole-record key: name, phone and the empty email, each followed by a
            // tab, then the text. "a|t" becomes a, tab, 555, two tabs, t.
            return (withFields ? r.name + u'\t' + QStringLiteral("555") + u'\t' + u'\t' : QString())
                + r.text.value_or(QString());
        };
        return text(a).compare(text(b), Qt::CaseInsensitive) < 0;
    });
    QCOMPARE(window->catalog()->selectedIdentifiers().size(), expected.size());
    // Omitted records that survive are selected again, so the selection covers the entire catalog.
    QCOMPARE(window->catalog()->countSelected(), window->catalog()->count());
    if (!subset)
        QCOMPARE(catalogOrder(window->catalog()), sortedExpected);
    // The window must not be left showing a record that was stripped.
    QVERIFY(window->isValidRecord(window->currentRecord()));
}

// Runs the user command with its report. Nothing is moved here, so of the equal records 0, 2 and 3
// the first stays. Record 4 starts out omitted and record 2, itself a duplicate, is the one shown,
// so both the selection and the current record have to be renewed.
void TestDeleteRecords::removeDuplicateRecordsReports()
{
    const QList<StripRecord> specs = parseRecords(specList("a|t b|t a|t a|t c|t"));
    const QString path = makeStripDatafile(specs, true);
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    window->catalog()->omitIdentifier(recordId(4), true);
    window->loadRecordAtIndex(2);
    window->removeDuplicateRecords();
    QMessageBox *box = shownAlert(window->window());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("2 duplicate record(s) removed."));
    QCOMPARE(box->icon(), QMessageBox::Information);
    box->buttons().first()->click();
    QVERIFY(!window->progressPanel()->isVisible());
    // Records 0, 1 and the formerly omitted 4 are all selected, and the window has gone to the
    // first of them.
    QCOMPARE(window->catalog()->countSelected(), 3);
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QCOMPARE(window->currentRecord()->identifier(), recordId(0));
    QVERIFY(document->isDocumentEdited());
    QVERIFY(document->saveDocument());
    // The keys of a QVariantMap come out sorted, so the expected identifiers must be in ascending
    // order whatever the catalog order is.
    QCOMPARE(readRoot(path).value(QStringLiteral("Records")).toMap().keys(),
        (QStringList { recordId(0), recordId(1), recordId(4) }));
    // A second run finds nothing and says so.
    window->removeDuplicateRecords();
    box = shownAlert(window->window());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("No duplicate records were removed."));
    box->buttons().first()->click();
    // The document was saved after the first run, so this shows that a run without findings
    // doesn't mark it as edited.
    QVERIFY(!document->isDocumentEdited());
}

// Supplies main() with an application object. The moc file has to be included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDeleteRecords)
#include "tst_deleterecords.moc"
