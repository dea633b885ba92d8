// Adding and moving records on real datafile windows: the auto-add numbering, where new records go,
// the empty-record rule, the paste variants, the move commands and their sheet, importing a text file
// as a record, the clone's refusals and the combine-files sheet.

#include "Fifos.h"
#include "FileCapabilities.h"
#include "categories/HXObjectAppKitCategories.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/CombineFilesSheetController.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "editor/MoveRecordSheetController.h"
#include "editor/ZPTableView.h"
#include "editor_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <optional>

namespace {
// The fixture's catalog lists these five records in this order, and a freshly opened window shows
// the first. The expected orders and indexes below are worked out from that.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");
const QString IdD = QStringLiteral("A0000000-0000-4000-8000-000000000004");
const QString IdE = QStringLiteral("A0000000-0000-4000-8000-000000000005");
// Name is the field a new record edits first and Phone is the one that Tab reaches next.
const QString NameField = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString PhoneField = QStringLiteral("F0000000-0000-4000-8000-000000000002");

// Reads the file from disk again, so a check sees what was saved and not what the document holds
// in memory. If the file can't be read as a map the result is empty, and the comparison that
// follows fails instead of crashing.
QVariantMap readRoot(const QString &path)
{
    return HXPropertyList::readFile(path).toMap();
}

// Takes the identifiers in catalog order into a plain list, so that one comparison covers both the
// order and the number of records.
QStringList catalogOrder(const SubsetSortedData *catalog)
{
    QStringList order;
    for (int i = 0; i < catalog->count(); ++i)
        order.append(catalog->identifierAtIndex(i));
    return order;
}

// Finds a visible message box anywhere below the window. Hidden boxes are passed over, since one
// that was closed may still exist as a child. A box without this window as an ancestor isn't
// found, which is why tests that wait for a report also look at the active modal widget.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

/// Pasteboard data whose reading runs out of memory.
class ExhaustingMimeData : public QMimeData
{
public:
    // Offering plain text makes the paste go on to ask for the data, which is where the exception
    // comes from.
    QStringList formats() const override { return { QStringLiteral("text/plain") }; }

protected:
    // QMimeData's getters fetch their content through this function, so the exception passes
    // through them into the code that pastes.
    QVariant retrieveData(const QString &, QMetaType) const override { throw std::bad_alloc(); }
};
} // namespace

// Each test writes its own copy of the fixture datafile into a temporary folder, opens it, works
// the window's commands and then checks the window, the document and often the saved file.
// Functions ending in _data supply the rows for the test of the same name.
class TestAddRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void autoAddNumbering_data();
    void autoAddNumbering();
    void placement_data();
    void placement();
    void newRecordEditStartsAtFirstField();
    void secondAddKeepsOneEmptyRecord();
    void toggleWithAltPastesIntoShownEmptyRecord();
    void addWithPasteboard_data();
    void addWithPasteboard();
    void memoryErrorDuringPaste();
    void addForModificationAndAddNew();
    void makeFirstAndLast();
    void moveAfter_data();
    void moveAfter();
    void moveAfterSheet();
    void importTextFile_data();
    void importTextFile();
    void importIntoReusedEmptyRecordIsSaved();
    void importRefusesWhatIsNoText();
    void importTellsWhatCannotBeRead_data();
    void importTellsWhatCannotBeRead();
    void cloneRefusesEveryAdd();
    void combineSheetKeepsItsModePerWindow();

private:
    // Writes a datafile into the test's folder and returns its path, or an empty string if writing
    // fails. Entries in settings replace the fixture's entries of the same key; the others stay as
    // they are.
    QString makeDatafile(const QVariantMap &settings = {}, const QString &name = QStringLiteral("contacts.qmx"),
        bool withRecords = true);
    // Returns null after logging the error if the file can't be opened. Tests don't delete the
    // result: cleanup closes it through the shared document controller.
    DatafileDocument *open(const QString &path);
    static EditorWindowController *editor(DatafileDocument *document);

    // Replaced in init, which removes the folder of the test before. By then cleanup has closed
    // the documents that were opened from it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAddRecords::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

// Gives the test an empty folder and a fixed time, so that dates set by the code can be compared
// exactly.
void TestAddRecords::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

// Qt Test runs this after a failed check too, so state shared by the whole process is reset here
// and not at the end of each test. The open panel hook matters most: some tests install one that
// refers to their local variables, and it must not be called once they have returned.
void TestAddRecords::cleanup()
{
    HXObjectAppKitCategories::setUsedModifiers(std::nullopt);
    HXDocumentController::setOpenPanelHook({});
    EditorTestSupport::closeAllDocuments();
    HXClock::reset();
}

// Starts from the fixture and changes just the parts a test asks for, so that the rest of the
// datafile stays realistic.
QString TestAddRecords::makeDatafile(const QVariantMap &settings, const QString &name, bool withRecords)
{
    QVariantMap root = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    // Merging key by key keeps the settings the test doesn't name. Replacing the whole map would
    // drop them.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(QStringLiteral("Settings"), merged);
    // Records and Catalog are emptied together, so the catalog doesn't list identifiers whose
    // records are gone.
    if (!withRecords) {
        root.insert(QStringLiteral("Records"), QVariantMap());
        root.insert(QStringLiteral("Catalog"), QVariantList());
    }
    const QString path = m_dir->filePath(name);
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

// Opens the file through the shared document controller and brings its window to the front.
DatafileDocument *TestAddRecords::open(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document) {
        qWarning() << "open failed:" << error;
        return nullptr;
    }
    // Checks on cell editors and the search field depend on keyboard focus, which needs an active
    // window. If the window doesn't become active in time this merely warns, so tests that don't
    // need focus can still go on.
    if (QWidget *window = document->windowForSheet()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning() << "window not active";
    }
    return document;
}

// Takes the document's first window controller. A null document, an empty list or a controller of
// another class all give null.
EditorWindowController *TestAddRecords::editor(DatafileDocument *document)
{
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

// Each row gives the settings, the field to look at, the text expected there and the counter
// expected in the saved file.
void TestAddRecords::autoAddNumbering_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("storedLast");

    const QString invoice = QStringLiteral("F0000000-0000-4000-8000-000000000003");
    // Builds the five auto-add settings for one row. The field defaults to the one that invoice
    // names, so just the row about an undefined field passes its own.
    const auto settings = [&](const QString &prefix, bool number, const QVariant &last, const QVariant &digits,
                              const QString &field = QStringLiteral("F0000000-0000-4000-8000-000000000003")) {
        return QVariantMap { { QStringLiteral("AutoAddContentFieldID"), field },
            { QStringLiteral("AutoAddPrefix"), prefix }, { QStringLiteral("AutoAddNumber"), number },
            { QStringLiteral("LastAutoAddInteger"), last }, { QStringLiteral("AutoAddDigitCount"), digits } };
    };
    // The stored number is the last one used: 41 + 1 = 42, padded with zeros to four digits, gives
    // 0042 after the prefix, and 42 is stored.
    QTest::newRow("INV-, 41, 4 digits") << settings(QStringLiteral("INV-"), true, qint64(41), qint64(4)) << invoice
                                        << QStringLiteral("INV-0042") << QVariant(qint64(42));
    // The digit count is a minimum and doesn't shorten: 12344 + 1 = 12345 has five digits and
    // keeps them all although four are asked for.
    QTest::newRow("already long enough") << settings(QStringLiteral("INV-"), true, qint64(12344), qint64(4)) << invoice
                                         << QStringLiteral("INV-12345") << QVariant(qint64(12345));
    QTest::newRow("A, 7, 3 digits") << settings(QStringLiteral("A"), true, qint64(7), qint64(3)) << invoice
                                    << QStringLiteral("A008") << QVariant(qint64(8));
    // With numbering off the new record gets the prefix alone, and the counter stays at 7 instead
    // of moving on to 8.
    QTest::newRow("number off") << settings(QStringLiteral("A"), false, qint64(7), qint64(3)) << invoice
                                << QStringLiteral("A") << QVariant(qint64(7));
    const QString undefined = QStringLiteral("F0000000-0000-4000-8000-00000000DEAD");
    // The value is stored under the identifier from the settings even though no field has it, and
    // the counter still moves from 0 to 1.
    QTest::newRow("field identifier naming no field")
        << settings(QStringLiteral("X-"), true, qint64(0), qint64(1), undefined) << undefined << QStringLiteral("X-1")
        << QVariant(qint64(1));
    // Padding stops at 64 characters however many digits are asked for: 62 zeros and the two
    // digits of 43. Without a limit this setting would ask for a string of two billion characters.
    QTest::newRow("digit count 2,000,000,000")
        << settings(QString(), true, qint64(42), qint64(2000000000)) << invoice
        << QString(62, QLatin1Char('0')) + QStringLiteral("43") << QVariant(qint64(43));
    // The counter starts at the largest 32-bit signed integer, so adding 1 has to be done in a
    // wider type or it would overflow.
    QTest::newRow("last 2147483647") << settings(QString(), true, qint64(2147483647), qint64(1)) << invoice
                                     << QStringLiteral("2147483648") << QVariant(qint64(2147483648));
}

void TestAddRecords::autoAddNumbering()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QVariant, storedLast);
    const QString path = makeDatafile(settings);
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    window->addRecord();
    const std::shared_ptr<RecordData> added = window->currentRecord();
    // The window opened on the first record, so another identifier here shows that the add moved
    // it to a new record.
    QVERIFY(added->identifier() != IdA);
    QCOMPARE(added->fields().value(field).toString(), value);

    QVERIFY(document->saveDocument());
    const QVariantMap root = readRoot(path);
    const QVariant last = root.value(QStringLiteral("Settings")).toMap().value(QStringLiteral("LastAutoAddInteger"));
    // Compares the stored variant itself and not its text. On failure the message shows the value
    // that was found.
    QVERIFY2(HXPropertyList::strictEqual(last, storedLast), qPrintable(last.toString()));
    const QVariantMap record = root.value(QStringLiteral("Records")).toMap().value(added->identifier()).toMap();
    QCOMPARE(record.value(QStringLiteral("Fields")).toMap().value(field).toString(), value);
}

// In these rows the fixture's five records sit at indexes 0 to 4, except in the last row, which
// starts with an empty datafile.
void TestAddRecords::placement_data()
{
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("shownIndex");
    QTest::addColumn<bool>("withRecords");
    QTest::addColumn<int>("expectedIndex");
    // The record at index 2 is shown, so the new one goes to 2 + 1 = 3.
    QTest::newRow("0: after the shown record") << 0 << 2 << true << 3;
    QTest::newRow("1: first") << 1 << 2 << true << 0;
    QTest::newRow("1: from the first record") << 1 << 0 << true << 0;
    // Five records take indexes 0 to 4, so the last place for a sixth is 5, whichever record is
    // shown.
    QTest::newRow("2: last") << 2 << 2 << true << 5;
    // The -1 tells the test to load no record. With an empty catalog the new record can only be at
    // 0.
    QTest::newRow("no record shown") << 0 << -1 << false << 0;
}

// Checks where the new record goes, what the notification says and when it comes, and the state
// the window is left in.
void TestAddRecords::placement()
{
    QFETCH(int, location);
    QFETCH(int, shownIndex);
    QFETCH(bool, withRecords);
    QFETCH(int, expectedIndex);
    DatafileDocument *document = open(
        makeDatafile({ { QStringLiteral("NewRecordLocation"), location } }, QStringLiteral("p.qmx"), withRecords));
    EditorWindowController *window = editor(document);
    if (shownIndex >= 0)
        window->loadRecordAtIndex(shownIndex);
    // Taken before the add, because afterwards the window shows the new record. It stays empty
    // when there is no record to show.
    const QString shown = window->currentRecord() ? window->currentRecord()->identifier() : QString();

    QVariantMap announced;
    QString shownWhenAnnounced = QStringLiteral("unset");
    // The observer listens to this document alone and notes which record the window shows at the
    // moment of the announcement. It writes to local variables, so it has to be removed before the
    // test returns.
    HXNotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("DidAddRecordNotification"), document, [&](const HXNotification &n) {
            announced = n.userInfo;
            shownWhenAnnounced = window->currentRecord() ? window->currentRecord()->identifier() : QString();
        });
    window->addRecord();
    HXNotificationCenter::defaultCenter().removeObserver(this);

    const QString added = window->currentRecord()->identifier();
    QCOMPARE(announced.value(QStringLiteral("NewIdentifier")).toString(), added);
    QCOMPARE(announced.value(QStringLiteral("AfterIdentifier")).toString(), shown);
    // A missing entry would also turn into an empty string in the comparison above. The type check
    // makes sure the key is there as a string even when no record was shown before.
    QVERIFY(announced.value(QStringLiteral("AfterIdentifier")).typeId() == QMetaType::QString);
    // Announced before it is shown.
    QCOMPARE(shownWhenAnnounced, shown);
    QCOMPARE(window->indexOfCurrentRecord(), expectedIndex);
    QCOMPARE(window->catalog()->identifierAtIndex(expectedIndex), added);
    QCOMPARE(window->catalog()->count(), withRecords ? 6 : 1);
    // The record just added is also the latest entry in the list of viewed records.
    QCOMPARE(window->viewedRecordList().last(), added);
    QVERIFY(document->isDocumentEdited());
    // No field has been hit in the new record yet; -1 stands for that, while 0 would be the first
    // field.
    QCOMPARE(window->lastHitField(), -1);
    // The field table edits the first field of the Basic view.
    QVERIFY(window->cellEditorActive());
    QCOMPARE(window->freeformTextView()->toPlainText(), QString());
    QCOMPARE(window->freeformTextView()->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(window->freeformTextView()->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(window->freeformTextView()->font().pixelSize(), 13);
}

void TestAddRecords::newRecordEditStartsAtFirstField()
{
    // An edit in the Phone column leaves the search position there; the new record's typing must
    // still start in Name.
    const QString path = makeDatafile({ { QStringLiteral("Mode"), QStringLiteral("List") } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    EditorTableController *tables = window->editorTableController();
    ZPTableView *table = tables->currentTableView();
    table->setFocus();
    // Row and column both count from zero, so column 1 is Phone.
    tables->editCell(window->indexOfCurrentRecord(), 1);
    QVERIFY(table->cellEditor());
    QTest::keyClicks(table->cellEditor(), QStringLiteral("9"));
    // Typing in the Phone cell is what moves the search position. This confirms the starting
    // condition, without which the rest of the test would prove nothing.
    QCOMPARE(window->lastHitField(), 1);

    window->addRecord();
    const QString added = window->currentRecord()->identifier();
    QVERIFY(table->cellEditor());
    QTest::keyClicks(table->cellEditor(), QStringLiteral("Bob Jones"));
    ZPFieldEditor *nameEditor = table->cellEditor();
    QTest::keyClick(nameEditor, Qt::Key_Tab);
    // Tab replaces the Name editor with one for Phone, perhaps not at once. Waiting for a
    // different editor keeps the number from being typed into the Name cell.
    QTRY_VERIFY(table->cellEditor() && table->cellEditor() != nameEditor);
    QTest::keyClicks(table->cellEditor(), QStringLiteral("555-0202"));
    // The Phone cell is still being edited. Ending the edit puts its text into the record before
    // the save.
    window->endEditing();
    QVERIFY(document->saveDocument());

    const QVariantMap fields = readRoot(path)
                                   .value(QStringLiteral("Records"))
                                   .toMap()
                                   .value(added)
                                   .toMap()
                                   .value(QStringLiteral("Fields"))
                                   .toMap();
    QCOMPARE(fields.value(NameField).toString(), QStringLiteral("Bob Jones"));
    QCOMPARE(fields.value(PhoneField).toString(), QStringLiteral("555-0202"));
}

// Three adds in a row, the last through a different command, leave one new record: 5 + 1 = 6. The
// record shown is still empty, so each further add keeps to it.
void TestAddRecords::secondAddKeepsOneEmptyRecord()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    window->addRecord();
    const QString added = window->currentRecord()->identifier();
    window->addRecord();
    window->addRecordForModification();
    QCOMPARE(document->records()->count(), 6);
    QCOMPARE(window->catalog()->count(), 6);
    QCOMPARE(window->currentRecord()->identifier(), added);
}

void TestAddRecords::toggleWithAltPastesIntoShownEmptyRecord()
{
    // With location 1 a new record goes to the front, so index 0 tells it apart from one placed
    // after the shown record.
    const QString path = makeDatafile({ { QStringLiteral("NewRecordLocation"), 1 } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    window->loadRecordAtIndex(2);
    // Without Alt the toolbar's add makes a new record and pastes nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("From the clipboard\nsecond line"));
    window->addRecordWithToggle();
    const std::shared_ptr<RecordData> added = window->currentRecord();
    QCOMPARE(document->records()->count(), 6);
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    // The clipboard already holds text here, so an empty record shows that the plain add ignored
    // it.
    QCOMPARE(added->textString(), QString());

    // With Alt, the shown empty record takes the paste instead of a second one, and stays first.
    window->loadRecordAtIndex(0);
    // Sets the modifiers the command sees, without real key presses. They stay set until cleanup
    // clears them.
    HXObjectAppKitCategories::setUsedModifiers(Qt::AltModifier);
    // The clock moves on after the record was made, so the modified date checked below can only
    // come from the paste.
    HXClock::setNow(QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC));
    window->addRecordWithToggle();
    QCOMPARE(document->records()->count(), 6);
    // Compares the shared pointers, so this must be the same record object and not an equal copy.
    QCOMPARE(window->currentRecord(), added);
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QCOMPARE(added->textString(), QStringLiteral("From the clipboard\nsecond line"));
    QCOMPARE(added->modifiedDate(), QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6), Qt::UTC));
    QVERIFY(document->isDocumentEdited());

    QVERIFY(document->saveDocument());
    const QVariantMap saved
        = readRoot(path).value(QStringLiteral("Records")).toMap().value(added->identifier()).toMap();
    QCOMPARE(saved.value(QStringLiteral("TextString")).toString(), QStringLiteral("From the clipboard\nsecond line"));
}

// The result tells whether something was pasted, not whether a record was added.
void TestAddRecords::addWithPasteboard_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QStringLiteral("text") << true << QStringLiteral("Served text");
    QTest::newRow("an image only") << QStringLiteral("image") << false << QString();
    QTest::newRow("no pasteboard") << QStringLiteral("none") << false << QString();
}

// A record is added in all three rows, so the count is 6 even where the call returns false. The
// record then stays empty in both the data and the text view.
void TestAddRecords::addWithPasteboard()
{
    QFETCH(QString, kind);
    QFETCH(bool, result);
    QFETCH(QString, text);
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QMimeData data;
    if (kind == QLatin1String("text"))
        data.setText(QStringLiteral("Served text"));
    else
        data.setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // The "none" row passes a null pointer, which the call has to accept. The data filled in above
    // goes unused in that row.
    QCOMPARE(window->addRecordWithPasteboard(kind == QLatin1String("none") ? nullptr : &data), result);
    QCOMPARE(document->records()->count(), 6);
    QCOMPARE(window->currentRecord()->textString(), text);
    QCOMPARE(window->freeformTextView()->toPlainText(), text);
}

// An exception thrown while the clipboard is read must not leave the command: the call returns
// false and shows an alert.
void TestAddRecords::memoryErrorDuringPaste()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    ExhaustingMimeData data;
    QVERIFY(!window->addRecordWithPasteboard(&data));
    // The record stays added and the window tells what happened.
    QCOMPARE(document->records()->count(), 6);
    // Looked up without waiting, so the alert has to be on screen by the time the call returns.
    QMessageBox *box = shownAlert(window->window());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Memory Error."));
    QCOMPARE(box->informativeText(),
        QStringLiteral("It appears that the contents of the clipboard that were just pasted into Quarl Desk may "
                       "have caused a instability. We strongly suggest that you save changes, quit Quarl Desk, "
                       "and relaunch it.."));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->buttons().size(), 1);
    // Closes the alert, so that it isn't still open when cleanup closes the document.
    box->buttons().first()->click();
}

// Location 1 would put new records first. Neither command used here follows it.
void TestAddRecords::addForModificationAndAddNew()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("NewRecordLocation"), 1 } }));
    EditorWindowController *window = editor(document);
    window->loadRecordAtIndex(1);
    // addNewRecord: right after the shown record, which stays shown.
    const std::shared_ptr<RecordData> quiet = window->addNewRecord();
    QVERIFY(quiet);
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    QCOMPARE(window->catalog()->identifierAtIndex(2), quiet->identifier());
    // addRecordForModification: shown after its source, no place setting applied, the find box focused.
    window->addRecordForModification();
    // The second B, so to speak, is index 1, and the new record goes right after it at 2, which
    // pushes the quiet one to 3. That one is empty too but isn't shown, so it isn't reused, and
    // the count becomes 5 + 2 = 7.
    QCOMPARE(window->indexOfCurrentRecord(), 2);
    QVERIFY(window->currentRecord() != quiet);
    QVERIFY(window->searchFieldAreaActive());
    QCOMPARE(window->catalog()->count(), 7);
}

// Moves the third record to the front and then to the end. The other four keep their order among
// themselves, and the window stays on the moved record as its index goes from 2 to 0 and then to
// 4.
void TestAddRecords::makeFirstAndLast()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    window->loadRecordAtIndex(2);
    window->makeThisTheFirstRecord();
    QCOMPARE(catalogOrder(window->catalog()), (QStringList { IdC, IdA, IdB, IdD, IdE }));
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QVERIFY(document->isDocumentEdited());
    window->makeThisTheLastRecord();
    QCOMPARE(catalogOrder(window->catalog()), (QStringList { IdA, IdB, IdD, IdE, IdC }));
    QCOMPARE(window->currentRecord()->identifier(), IdC);
    QCOMPARE(window->indexOfCurrentRecord(), 4);
    // Already last: nothing.
    window->makeThisTheLastRecord();
    QCOMPARE(catalogOrder(window->catalog()), (QStringList { IdA, IdB, IdD, IdE, IdC }));
}

// Current is an index from zero, while the typed number counts from one. An empty order means that
// the move must change nothing.
void TestAddRecords::moveAfter_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("order");
    // P Q R S T are the fixture's five records.
    QTest::newRow("Q and 3") << 1 << QStringLiteral("3") << QStringList { IdA, IdC, IdB, IdD, IdE };
    // The moved record ends at the typed number less one. Here S goes from index 3 to 1 - 1 = 0;
    // in the row above, Q goes from 1 to 3 - 1 = 2.
    QTest::newRow("S and 1") << 3 << QStringLiteral("1") << QStringList { IdD, IdA, IdB, IdC, IdE };
    // R is at index 2 already, which is 3 - 1, so there is nothing to change.
    QTest::newRow("R and 3") << 2 << QStringLiteral("3") << QStringList();
}

void TestAddRecords::moveAfter()
{
    QFETCH(int, current);
    QFETCH(QString, typed);
    QFETCH(QStringList, order);
    const QString path = makeDatafile();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes are read before the document opens, so that the case without a change can compare
    // the whole file afterwards.
    const QByteArray before = file.readAll();
    file.close();
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    window->loadRecordAtIndex(current);
    const QString moved = window->currentRecord()->identifier();
    window->moveAfterRecordNumber();
    // The command opens a sheet and returns while it is still up, so the test can find the sheet
    // here and fill it in.
    auto *sheet = HXSheetController::topmostController<MoveRecordSheetController>();
    QVERIFY(sheet);
    sheet->recordToMoveAfterField()->setText(typed);
    sheet->findChild<QPushButton *>(QStringLiteral("okayButton"))->click();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(window->currentRecord()->identifier(), moved);
    if (order.isEmpty()) {
        QCOMPARE(catalogOrder(window->catalog()), (QStringList { IdA, IdB, IdC, IdD, IdE }));
        QVERIFY(!document->isDocumentEdited());
        // Saving after a move that changed nothing must leave the file the same byte for byte, not
        // merely equal in content.
        QVERIFY(document->saveDocument());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        return;
    }
    QCOMPARE(catalogOrder(window->catalog()), order);
    QCOMPARE(window->indexOfCurrentRecord(), typed.toInt() - 1);
    QVERIFY(document->isDocumentEdited());
    QVERIFY(window->searchFieldAreaActive());
}

// Covers the sheet itself: the numbers it accepts, what Cancel leaves behind and when the sheet
// doesn't open.
void TestAddRecords::moveAfterSheet()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    window->moveAfterRecordNumber();
    auto *sheet = HXSheetController::topmostController<MoveRecordSheetController>();
    QVERIFY(sheet);
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Move Record"));
    QCOMPARE(sheet->lastMoveAfterRecordField()->text(), QStringLiteral("5"));
    // A screen reader hears the number of records as it is drawn.
    QAccessibleInterface *maximum = QAccessible::queryAccessibleInterface(sheet->lastMoveAfterRecordField());
    QVERIFY(maximum);
    QCOMPARE(maximum->text(QAccessible::Name), QStringLiteral("5"));
    QPushButton *ok = sheet->findChild<QPushButton *>(QStringLiteral("okayButton"));
    QLineEdit *number = sheet->recordToMoveAfterField();
    // With five records the OK button takes 1 to 5 and refuses an empty field, 0, 6 and letters.
    // The order of the cases matters: "1" comes last and is the value the field is expected to
    // keep further down.
    const struct
    {
        const char *typed;
        bool enabled;
    } cases[] = { { "", false }, { "6", false }, { "0", false }, { "x", false }, { "5", true }, { "1", true } };
    for (const auto &c : cases) {
        // Each case starts from an empty field and is typed key by key, so the input passes
        // through the same handling as a user's.
        number->clear();
        QTest::keyClicks(number, QString::fromLatin1(c.typed));
        QVERIFY2(ok->isEnabled() == c.enabled, c.typed);
    }
    // A number has been typed but not confirmed, so the sheet's result is still 0.
    QCOMPARE(sheet->recordToMoveAfter(), 0);
    sheet->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    QVERIFY(!document->isDocumentEdited());
    // The field keeps its value for the next use.
    window->moveAfterRecordNumber();
    // The same sheet object is used again, which is how the field can still hold its text.
    QCOMPARE(HXSheetController::topmostController<MoveRecordSheetController>(), sheet);
    QCOMPARE(number->text(), QStringLiteral("1"));
    sheet->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    // With one record selected there is nothing to move.
    window->catalog()->omitIdentifiers({ IdB, IdC, IdD, IdE }, true);
    window->moveAfterRecordNumber();
    QVERIFY(!HXSheetController::topmostController<MoveRecordSheetController>());
}

// An empty text marks a file that must not be imported. The other rows give the exact text
// expected in the record.
void TestAddRecords::importTextFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The emoji takes two UTF-16 units in a QString and four bytes in UTF-8, so it shows whether
    // characters beyond the 16-bit range survive.
    const QString emoji = QStringLiteral("Smile \U0001F600 and caf\u00E9");
    QTest::newRow("UTF-8 with an emoji") << QStringLiteral("note.txt") << emoji.toUtf8() << emoji;
    QByteArray utf16("\xFF\xFE", 2);
    const QString utf16Text = QStringLiteral("Gr\u00FC\u00DFe \u4E16\u754C");
    // Copies the string's 16-bit units as raw bytes, two for each unit. They are in the machine's
    // own byte order, which agrees with the FF FE mark on a little-endian machine.
    utf16.append(reinterpret_cast<const char *>(utf16Text.utf16()), utf16Text.size() * 2);
    QTest::newRow("UTF-16LE with BOM") << QStringLiteral("note.text") << utf16 << utf16Text;
    const QString latin = QStringLiteral("Der B\u00E4cker backt Br\u00F6tchen f\u00FCr die Stra\u00DFe, "
                                         "und \u00FCber die Br\u00FCcke f\u00E4hrt ein Wagen mit K\u00E4se.");
    QTest::newRow("Latin-1") << QStringLiteral("latin.txt") << latin.toLatin1() << latin;
    // Mixes CR LF, a lone CR and a lone LF, so that turning any of them into another kind would
    // show.
    QTest::newRow("CR LF kept") << QStringLiteral("lines.txt") << QByteArray("one\r\ntwo\r\nthree\rfour\n")
                                << QStringLiteral("one\r\ntwo\r\nthree\rfour\n");
    // 33 bytes that ICU rates ISO-8859-1 at 18: read as Latin text all the same (written by uconv).
    QFile note(QStringLiteral(QUARL_FIXTURES_DIR "/shared/textreading/latin1-note.txt"));
    QVERIFY(note.open(QIODevice::ReadOnly));
    QTest::newRow("short Latin-1 note") << QStringLiteral("note.txt") << note.readAll()
                                        << QStringLiteral("Grüße aus Köln, café crème brûlée");
    // The extension is compared with case, so TXT is turned down although txt is accepted.
    QTest::newRow(".TXT") << QStringLiteral("shout.TXT") << QByteArray("plain") << QString();
    QTest::newRow("another extension") << QStringLiteral("data.csv") << QByteArray("a,b") << QString();
    QTest::newRow("unreadable: missing") << QStringLiteral("missing.txt") << QByteArray() << QString();
}

// Runs the import command with a hook in place of the file dialog, then follows the text through
// the record, the view and the saved file.
void TestAddRecords::importTextFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString path = m_dir->filePath(name);
    // The file is left out for this row, so the import meets a path where nothing exists. In the
    // other rows the QFile closes at the end of this block, which puts its bytes on disk before
    // the import reads them.
    if (name != QLatin1String("missing.txt")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    HXOpenPanelRequest asked;
    // Keeps the request for the checks below and answers with the test's file, even when its
    // extension isn't one the dialog would offer. The import therefore has to check the extension
    // itself.
    HXDocumentController::setOpenPanelHook([&](const HXOpenPanelRequest &request) {
        asked = request;
        return QStringList { path };
    });
    window->importTextFileAsRecord();
    QCOMPARE(asked.title, QStringLiteral("Select a Text File to Import"));
    QCOMPARE(asked.extensions, (QStringList { QStringLiteral("text"), QStringLiteral("txt") }));
    QVERIFY(!asked.allowsMultipleSelection);
    if (text.isEmpty()) {
        QCOMPARE(document->records()->count(), 5);
        QVERIFY(!document->isDocumentEdited());
        return;
    }
    QCOMPARE(document->records()->count(), 6);
    QCOMPARE(window->currentRecord()->textString(), text);
    QVERIFY(window->currentRecordDirty());
    // Kept exactly on its way through the view and the file.
    window->goToNextRecord();
    // The window was on the first record, so the imported one was placed after it, at index 1.
    // Having moved on to the next record, the test looks it up in the document instead of the
    // window.
    const QString identifier = window->catalog()->identifierAtIndex(1);
    QCOMPARE(document->records()->recordForIdentifier(identifier)->textString(), text);
    QVERIFY(document->saveDocument());
    const QVariantMap saved = readRoot(document->fileName()).value(QStringLiteral("Records")).toMap();
    QCOMPARE(saved.value(identifier).toMap().value(QStringLiteral("TextString")).toString(), text);
}

// An import fills the empty record that is shown instead of adding another, and that change must
// count as an edit.
void TestAddRecords::importIntoReusedEmptyRecordIsSaved()
{
    const QString textPath = m_dir->filePath(QStringLiteral("memo.txt"));
    QFile file(textPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Memo text\n");
    // The file object lives until the test ends, so it is closed by hand to get the text onto disk
    // before the import.
    file.close();
    const QString path = makeDatafile();
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    window->addRecord();
    const QString empty = window->currentRecord()->identifier();
    // Saving the empty record first clears the edited state. The edited state found after the
    // import can then come from nothing but the import.
    QVERIFY(document->saveDocument());
    QVERIFY(!document->isDocumentEdited());
    QVERIFY(window->importTextFileAtPath(textPath));
    QCOMPARE(window->currentRecord()->identifier(), empty);
    QCOMPARE(document->records()->count(), 6);
    QVERIFY(document->isDocumentEdited());
    QVERIFY(document->saveDocument());
    const QVariantMap saved = readRoot(path).value(QStringLiteral("Records")).toMap().value(empty).toMap();
    QCOMPARE(saved.value(QStringLiteral("TextString")).toString(), QStringLiteral("Memo text\n"));
}

void TestAddRecords::importRefusesWhatIsNoText()
{
    // 5,000 random bytes (a fixed seed): no record, and the report the importers give.
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    const QString path = QStringLiteral(QUARL_FIXTURES_DIR "/shared/textreading/random.txt");
    HXDocumentController::setOpenPanelHook([&](const HXOpenPanelRequest &) { return QStringList { path }; });
    window->importTextFileAsRecord();
    HXDocumentController::setOpenPanelHook({});
    QCOMPARE(document->records()->count(), 5);
    QVERIFY(!document->isDocumentEdited());
    QMessageBox *report = nullptr;
    // The report may come a little later, and either as the active modal widget or as a child of
    // the window, so both places are tried until one has it.
    QTRY_VERIFY((report = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) || (report = shownAlert(window->window())));
    QCOMPARE(report->text(), QStringLiteral("No records were imported."));
    QCOMPARE(report->informativeText(), QStringLiteral("Either the file was empty, or it had the wrong format."));
    report->done(0);
}

// Each row puts something different at the same path. The reason is the text that must follow the
// path in the alert.
void TestAddRecords::importTellsWhatCannotBeRead_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason"); // empty: nothing is shown
    QTest::newRow("no read permission") << "locked" << QStringLiteral("Permission denied");
    // Opening a FIFO for reading normally waits until something opens it for writing, so a plain
    // attempt to read it could hang the program.
    QTest::newRow("a FIFO") << "fifo" << QStringLiteral("Not a regular file");
    QTest::newRow("a folder") << "folder" << QStringLiteral("Is a directory");
    QTest::newRow("missing") << "missing" << QString();
}

void TestAddRecords::importTellsWhatCannotBeRead()
{
    // A text file there that cannot be read is named with the reason; no record is added.
    QFETCH(QString, source);
    QFETCH(QString, reason);
    const QString path = m_dir->filePath(QStringLiteral("memo.txt"));
    // Filled in the FIFO row alone, and kept until the test ends because its state is checked
    // after the import.
    std::optional<TestSupport::FifoWithWatchdog> fifo;
    if (source == QLatin1String("fifo")) {
        fifo.emplace(path);
        QVERIFY(fifo->made());
    } else if (source == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (source == QLatin1String("locked")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Memo text\n");
        // Takes away all permissions, the owner's included. The file is already open, so the bytes
        // written before still reach it.
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    }
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    {
        TestSupport::WithoutFileCapabilities asAnotherUser;
        // Tries the file directly first. A user such as root can read it whatever its permissions
        // are, and then there would be no error to report, so the row is skipped.
        if (source == QLatin1String("locked") && QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads files of mode 000 all the same");
        QVERIFY(!window->importTextFileAtPath(path));
    }
    QCOMPARE(document->records()->count(), 5);
    QVERIFY(!document->isDocumentEdited());
    if (fifo)
        QVERIFY(!fifo->released());
    QMessageBox *alert = nullptr;
    // Besides telling whether an alert is up, this stores it in alert for the checks that follow.
    // The same test serves both for waiting and for making sure that nothing appears.
    const auto shown = [&] {
        return (alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            || (alert = shownAlert(window->window()));
    };
    if (reason.isEmpty()) {
        // An alert could come slightly after the call, so events are given a moment to run before
        // its absence is accepted.
        QTest::qWait(20);
        QVERIFY(!shown());
        return;
    }
    QTRY_VERIFY(shown());
    QCOMPARE(alert->text(), QStringLiteral("The file \"memo.txt\" cannot be read."));
    QCOMPARE(alert->informativeText(), path + QStringLiteral(": ") + reason);
    QCOMPARE(alert->buttons().size(), 1);
    QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
    alert->done(0);
}

// Calls the adding commands one after another on a clone window. A single one that got through
// would change the count, the order or the edited state checked at the end.
void TestAddRecords::cloneRefusesEveryAdd()
{
    const QString textPath = m_dir->filePath(QStringLiteral("memo.txt"));
    QFile file(textPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Memo text\n");
    file.close();
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("NewRecordLocation"), 1 } }));
    // A second window on the same document. It is marked as a clone before it is prepared and
    // shown.
    auto *clone = new EditorWindowController();
    document->addWindowController(clone);
    clone->setIsClone(true);
    clone->prepare();
    clone->showWindow();
    // Shows the third record, so that making it the first would visibly change the order if the
    // clone allowed it.
    clone->loadRecordAtIndex(2);
    QMimeData data;
    data.setText(QStringLiteral("served"));
    // With Alt held the toggle command takes its pasting route, so that route is checked for the
    // refusal as well.
    HXObjectAppKitCategories::setUsedModifiers(Qt::AltModifier);
    clone->addRecord();
    clone->addRecordWithToggle();
    clone->addRecordWithPaste();
    clone->addRecordWithPasteAsPlainText();
    QVERIFY(!clone->addRecordWithPasteboard(&data));
    clone->addRecordForModification();
    QVERIFY(!clone->addNewRecord());
    QVERIFY(!clone->importTextFileAtPath(textPath));
    clone->makeThisTheFirstRecord();
    QCOMPARE(document->records()->count(), 5);
    QCOMPARE(catalogOrder(clone->catalog()), (QStringList { IdA, IdB, IdC, IdD, IdE }));
    QVERIFY(!document->isDocumentEdited());
}

// Two sheets are open at the same time on different windows, and neither may take over the other's
// choice.
void TestAddRecords::combineSheetKeepsItsModePerWindow()
{
    DatafileDocument *first = open(makeDatafile({}, QStringLiteral("one.qmx")));
    DatafileDocument *second = open(makeDatafile({}, QStringLiteral("two.qmx")));
    QList<int> modes;
    QList<HXSheetController *> ended;
    // Reads the mode from the sheet it is given and not from a variable of the test, so a call
    // with the wrong sheet would show in both lists. Return code 1 stands for OK.
    const auto didEnd = [&](HXSheetController *sheet, int returnCode, const QVariant &) {
        QCOMPARE(returnCode, 1);
        ended.append(sheet);
        modes.append(qobject_cast<CombineFilesSheetController *>(sheet)->combiningMode());
    };
    auto *one = HXSheetController::controller<CombineFilesSheetController>();
    QCOMPARE(one->combiningMode(), 0);
    one->beginCombineFilesForWindow(editor(first)->window(), this, didEnd);
    QCOMPARE(one->windowTitle(), QStringLiteral("Merge Datafiles"));
    // The button identifiers 0, 1 and 2 are also the values that combiningMode returns, with 0
    // chosen at the start.
    const QList<QAbstractButton *> buttons = one->combineMatrix()->buttons();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(one->combineMatrix()->button(0)->text(), QStringLiteral("Add at the end and &remove duplicates"));
    QCOMPARE(one->combineMatrix()->button(1)->text(), QStringLiteral("Insert at the &beginning"));
    QCOMPARE(one->combineMatrix()->button(2)->text(), QStringLiteral("Add at the &end"));
    auto *two = HXSheetController::controller<CombineFilesSheetController>();
    // The first sheet is still in use by its window, so the second request has to give another
    // object.
    QVERIFY(two != one);
    two->beginCombineFilesForWindow(editor(second)->window(), this, didEnd);
    one->combineMatrix()->button(2)->click();
    two->combineMatrix()->button(1)->click();
    // The second window's sheet ends first; each did-end reads its own sheet.
    two->findChild<QPushButton *>(QStringLiteral("okayButton"))->click();
    one->findChild<QPushButton *>(QStringLiteral("okayButton"))->click();
    // The second sheet ended first with mode 1, then the first with mode 2, so the two lists must
    // match position by position.
    QCOMPARE(ended, (QList<HXSheetController *> { two, one }));
    QCOMPARE(modes, (QList<int> { 1, 2 }));
    // The choice stays for the next use.
    auto *again = HXSheetController::controller<CombineFilesSheetController>();
    // Both sheets have ended, and the request gives the first one again, still set to the mode 2
    // chosen on it.
    QCOMPARE(again, one);
    QCOMPARE(again->combiningMode(), 2);
}

QTEST_MAIN(TestAddRecords)
#include "tst_addrecords.moc"
