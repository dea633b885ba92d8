// The exports as a user runs them: the sheets, the save panel (answered through the document
// controller's hook), the files compared byte for byte with hand-made expected files; the date stamp
// and the removal of leading blank lines.

#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "export/DatafileExport.h"
#include "export/DateStamp.h"
#include "export/ExportAsFreeformSheetController.h"
#include "export/ExportAsTabDelimitedSheetController.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "Mnemonics.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <unicode/locid.h>

namespace {
// Records of the contacts.qmx fixture. The free-form test shows who three of them are: IdA is
// Alice Archer, IdB is Bob Baker and IdD is Dan Drake. Tests choose a selection by listing the
// ones to keep and omitting the rest.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");
const QString IdD = QStringLiteral("A0000000-0000-4000-8000-000000000004");
const QString IdE = QStringLiteral("A0000000-0000-4000-8000-000000000005");
// The second field of the fixture, the one tabDelimited() hides through fields[1]. Alice's value
// in it is 555-0101.
const QString PhoneField = QStringLiteral("F0000000-0000-4000-8000-000000000002");

// A file that can't be opened gives an empty array, the same as an empty file. A caller that must
// tell a missing file from a match has to check for emptiness itself, as tabDelimited() does with
// its expected bytes.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A null document, an empty controller list and a controller of another class all end as null, so
// a failed open shows up as a failed QVERIFY(window) in the test and not as a crash here.
EditorWindowController *editor(DatafileDocument *document)
{
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

// The hook reads this at the moment the panel is asked for, so a test must set it before the call
// or click that starts the export. init() empties it.
QString answer; // what the save panel answers
// The last request the hook received. init() resets it, so a title that is still empty tells a
// test that no panel has been asked for.
HXSavePanelRequest lastRequest;
} // namespace

// Tests follow one path: makeDatafile() writes a copy of the fixture into a temporary folder,
// open() loads it through the shared document controller, editor() fetches its window, and the
// test drives that window and compares the result. The hooks, the clock, the user defaults and the
// open documents belong to the whole process, so what one test leaves in them reaches the next
// unless cleanup() or the test itself puts it back.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabDelimited_data();
    void tabDelimited();
    void sheetKeepsItsChoices();
    void sheetChoicesHaveMnemonics();
    void plainText_data();
    void plainText();
    void proposedNames_data();
    void proposedNames();
    void failedWriteLeavesNoFile();
    void plainTextStringForRecord();

    void freeformSheetByKeysAndClicks();
    void freeformTargetMayNotBeOpen();
    void freeformTokensOfFieldsNamedAlike();

    void dateStyles_data();
    void dateStyles();
    void dateStampWhereTheFocusIs();
    void removeBlankLines();

private:
    QString makeDatafile(const QVariantMap &settings = {}, const QString &name = QStringLiteral("Contacts.qmx"));
    DatafileDocument *open(const QString &path);
    void keep(EditorWindowController *window, const QStringList &identifiers);

    // Replaced by init() for each test and data row. Assigning a new folder destroys the old one
    // along with its files, which is why cleanup() has closed the documents by then.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExport::initTestCase()
{
    // Both registrations come before the first open: open() casts the result to DatafileDocument,
    // and editor() expects an EditorWindowController as the first window controller.
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // Answers at once with 1, so an alert that goes through this hook doesn't hold up the run
    // waiting for a person.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    // Installed once for the whole run. The lambda captures nothing and works on the two variables
    // above, so later changes to the answer take effect without installing it again.
    HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &request) {
        lastRequest = request;
        return answer;
    });
}

// Qt Test calls this before each test function and again before each data row, so rows don't share
// a folder, an answer or a recorded request.
void TestExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The clock stands still at 2 January 2025, 03:04:05 UTC. The expected stamps in
    // dateStyles_data() are spelled out for this instant, and the free-form test compares a
    // record's creation date with it exactly.
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    answer.clear();
    lastRequest = HXSavePanelRequest();
}

void TestExport::cleanup()
{
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // deleteLater() only queues the deletion. Sending the queued events here destroys such objects
    // now, so they don't linger into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HXClock::reset();
}

// Lays the given settings over those of the fixture: a key that is present in both takes the new
// value whole, and the fixture's other keys stay. The result is the path of the written file, or
// an empty string if writing failed.
QString TestExport::makeDatafile(const QVariantMap &settings, const QString &name)
{
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(QStringLiteral("Settings"), merged);
    const QString path = m_dir->filePath(name);
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

// Gives null if the file could not be opened or is not a DatafileDocument; the error text is
// dropped, and callers notice through editor().
DatafileDocument *TestExport::open(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (document && document->windowForSheet()) {
        document->windowForSheet()->activateWindow();
        // Tests that type or check hasFocus() need an active window, and activation may arrive
        // some time after the request. If it doesn't come, this warns without failing, as many
        // tests here don't depend on focus.
        if (!QTest::qWaitForWindowActive(document->windowForSheet()))
            qWarning("window not active");
    }
    return document;
}

// Narrows the selection to the given records. The order matters: first omit the others, then
// rebuild the list of selected identifiers, then load index 0, so that the window shows a record
// of the new selection. With { IdA, IdE }, for instance, IdB, IdC and IdD are omitted.
void TestExport::keep(EditorWindowController *window, const QStringList &identifiers)
{
    for (const QString &id : { IdA, IdB, IdC, IdD, IdE })
        if (!identifiers.contains(id))
            window->catalog()->omitIdentifier(id, false);
    window->catalog()->rebuildSelectedIdentifiers();
    window->loadRecordAtIndex(0);
}

// Tab-delimited

void TestExport::tabDelimited_data()
{
    // Names a folder under export/ in the fixtures, whose file "expected" holds the exact bytes.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("lineEnd"); // the radio to click
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("contentOnly");
    QTest::addColumn<QStringList>("order"); // the selection, in catalog order after sorting by hand
    QTest::addColumn<bool>("hidePhone");
    QTest::addColumn<bool>("tabInName");
    const QStringList all { IdA, IdB, IdC, IdD, IdE };
    QTest::newRow("names, empty fields, LF, UTF-8") << "tab-names-lf-utf8" << "linefeed" << false << true << false
                                                    << all << false << false;
    // The comparison is of raw bytes, so the byte order mark and the order within each UTF-16 unit
    // count as well as the text.
    QTest::newRow("CR, UTF-16 with its mark") << "tab-cr-utf16" << "carriageReturn" << true << true << false << all
                                              << false << false;
    QTest::newRow("CRLF, content only") << "tab-crlf-content-only" << "crlf" << false << true << true << all << false
                                        << false;
    // The selection runs E, C, A, against the order of the identifiers, so an export that sorted
    // the records or included B and D would not match.
    QTest::newRow("selected only and in order, a hidden field")
        << "tab-no-names-selected" << "linefeed" << false << false << false << QStringList { IdE, IdC, IdA } << true
        << false;
    QTest::newRow("a tab in a field name") << "tab-name-with-tab" << "linefeed" << false << true << false
                                           << QStringList { IdA } << false << true;
}

void TestExport::tabDelimited()
{
    QFETCH(QString, fixture);
    QFETCH(QString, lineEnd);
    QFETCH(bool, utf16);
    QFETCH(bool, names);
    QFETCH(bool, contentOnly);
    QFETCH(QStringList, order);
    QFETCH(bool, hidePhone);
    QFETCH(bool, tabInName);

    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QVariantList fields = document->settings()->fields();
    // toMap() returns a copy. The changed map has to go back into the list, and the list back to
    // the settings through setFields() below, or the document would not see the change.
    if (hidePhone) {
        QVariantMap phone = fields[1].toMap();
        phone.insert(QStringLiteral("Show"), false);
        fields[1] = phone;
    }
    if (tabInName) {
        QVariantMap name = fields[0].toMap();
        name.insert(QStringLiteral("Name"), QStringLiteral("Na\tme"));
        fields[0] = name;
    }
    document->settings()->setFields(fields);
    // The selection's order: the catalog rebuilt in the wanted order, the others omitted.
    QVariantList entries;
    for (const QString &id : order)
        entries.append(QVariantMap { { QStringLiteral("Identifier"), id }, { QStringLiteral("CurrentlySelected"), true },
            { QStringLiteral("PreviouslySelected"), true } });
    // The unwanted records go into the catalog too, marked as selected, and are omitted
    // afterwards. For E, C, A the entries are E, C, A, B, D; omitting B and D leaves E, C, A, so
    // the export has records to skip.
    for (const QString &id : { IdA, IdB, IdC, IdD, IdE })
        if (!order.contains(id))
            entries.append(QVariantMap { { QStringLiteral("Identifier"), id },
                { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } });
    auto catalog = SubsetSortedData::catalogWithSortedArray(entries, document->datafileRecords(), nullptr, document->datafileSettings());
    for (const QString &id : { IdA, IdB, IdC, IdD, IdE })
        if (!order.contains(id))
            catalog->omitIdentifier(id, false);
    // Needed after the omissions, so that the list of selected identifiers reflects them before
    // the catalog is handed on.
    catalog->rebuildSelectedIdentifiers();
    // The document and the window are each given the same catalog, and the first record is then
    // loaded from it.
    document->setDatafileCatalog(catalog);
    window->setCatalog(catalog);
    window->loadRecordAtIndex(0);

    answer = m_dir->filePath(QStringLiteral("out.tab.txt"));
    window->exportAsTabDelimited();
    auto *sheet = HXSheetController::findControllerForObject<ExportAsTabDelimitedSheetController>();
    QVERIFY(sheet);
    // The data row's lineEnd is the object name of the radio button.
    QTest::mouseClick(sheet->findChild<QRadioButton *>(lineEnd), Qt::LeftButton);
    QTest::mouseClick(utf16 ? sheet->utf16Radio() : sheet->utf8Radio(), Qt::LeftButton);
    // The check boxes are set and not clicked, since a click would toggle whatever state the sheet
    // starts with.
    sheet->includingFieldNames()->setChecked(names);
    sheet->fieldContentOnly()->setChecked(contentOnly);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);
    QCOMPARE(lastRequest.title, QStringLiteral("Save as Tab-Delimited File"));
    QCOMPARE(lastRequest.proposedFileName, QStringLiteral("Contacts.tab.txt"));
    const QByteArray expected = readBytes(QStringLiteral(QUARL_FIXTURES_DIR "/export/") + fixture + QStringLiteral("/expected"));
    // A missing fixture reads as empty, and so does an output that was never written; without this
    // check the two would compare as equal.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(readBytes(answer), expected);
}

// Choices survive a cancelled sheet. The second export must find the very same controller object,
// still holding CRLF and UTF-16 from the first showing.
void TestExport::sheetKeepsItsChoices()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    window->exportAsTabDelimited();
    auto *sheet = HXSheetController::findControllerForObject<ExportAsTabDelimitedSheetController>();
    QVERIFY(sheet);
    QTest::mouseClick(sheet->crlf(), Qt::LeftButton);
    QTest::mouseClick(sheet->utf16Radio(), Qt::LeftButton);
    sheet->cancel();
    QVERIFY(lastRequest.title.isEmpty()); // Cancel: no save panel, no file
    window->exportAsTabDelimited();
    auto *again = HXSheetController::findControllerForObject<ExportAsTabDelimitedSheetController>();
    QCOMPARE(again, sheet);
    QVERIFY(again->crlfIsOn() && again->utf16());
    QCOMPARE(again->lineEnd(), QStringLiteral("\r\n"));
    again->cancel();
}

// Every choice of the sheet can be reached from the keyboard, each by a key of its own.
void TestExport::sheetChoicesHaveMnemonics()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    window->exportAsTabDelimited();
    auto *sheet = HXSheetController::findControllerForObject<ExportAsTabDelimitedSheetController>();
    QVERIFY(sheet);
    QStringList choices;
    // Radio buttons and check boxes are both QAbstractButtons. Push buttons are too, but they are
    // not choices of the sheet and are left out.
    for (QAbstractButton *choice : sheet->findChildren<QAbstractButton *>())
        if (!qobject_cast<QPushButton *>(choice))
            choices.append(choice->text());
    QVERIFY2(TestSupport::mnemonicFault(choices).isEmpty(), qPrintable(TestSupport::mnemonicFault(choices)));
    // Shows that the search really reached the sheet's choices, so that the check above was not
    // made on an empty list.
    QVERIFY(choices.contains(sheet->utf16Radio()->text()));
    sheet->cancel();
}

// Plain text

void TestExport::plainText_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("records");
    // Replaces the text of record A; an empty value leaves the fixture's text as it is.
    QTest::addColumn<QString>("textOfA");
    QTest::newRow("one record, no rule") << "plain-one" << QStringList { IdC } << QString();
    // Record A's text already ends in a line break, so the expected file pins down how such a text
    // meets what separates it from the next record.
    QTest::newRow("two records, a text ending in a line break")
        << "plain-two-line-break" << QStringList { IdA, IdE } << QStringLiteral("First record.\n");
}

void TestExport::plainText()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, records);
    QFETCH(QString, textOfA);
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    if (!textOfA.isEmpty())
        document->records()->recordForIdentifier(IdA)->setTextString(textOfA);
    keep(window, records);
    // Plain text has no sheet: exportAsTextFile() goes to the save panel by itself, so the answer
    // must be ready before the call.
    answer = m_dir->filePath(QStringLiteral("out.txt"));
    window->exportAsTextFile();
    QCOMPARE(lastRequest.title, QStringLiteral("Save as Text File"));
    QCOMPARE(lastRequest.proposedFileName, QStringLiteral("Contacts.txt"));
    QCOMPARE(readBytes(answer), readBytes(QStringLiteral(QUARL_FIXTURES_DIR "/export/") + fixture + QStringLiteral("/expected")));
}

void TestExport::proposedNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("freeform");
    QTest::newRow("qmx") << "Contacts.qmx" << "Contacts.tab.txt" << "Contacts.txt" << "Contacts FF";
    QTest::newRow("short") << "a.qmx" << "a.tab.txt" << "a.txt" << "a FF";
    // Here the two helpers differ. For tab-delimited files the title is cut at its dot, so "my.qmx
    // notes" becomes "my" plus ".tab.txt". titleWithoutQmx() drops .qmx only at the end, so the
    // title stays whole and gets ".txt" or " FF".
    QTest::newRow("qmx elsewhere stays") << "my.qmx notes" << "my.tab.txt" << "my.qmx notes.txt" << "my.qmx notes FF";
    QTest::newRow("no extension") << "Notes" << "Notes.tab.txt" << "Notes.txt" << "Notes FF";
}

void TestExport::proposedNames()
{
    QFETCH(QString, title);
    QTEST(DatafileExport::titleWithoutExtension(title, QStringLiteral(".tab.txt")), "tab");
    QTEST(DatafileExport::titleWithoutQmx(title, QStringLiteral(".txt")), "text");
    QTEST(DatafileExport::titleWithoutQmx(title, QStringLiteral(" FF")), "freeform");
}

void TestExport::failedWriteLeavesNoFile()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    // An empty regular file stands where the path needs a folder. The write then fails whatever
    // the user's rights are, which a read-only folder would not ensure for root.
    QFile blocker(m_dir->filePath(QStringLiteral("plain")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    answer = m_dir->filePath(QStringLiteral("plain/out.txt")); // a path under a regular file
    window->exportAsTextFile();
    QMessageBox *alert = nullptr;
    // The alert may appear after the export call has returned, so this keeps looking until a
    // message box under the main window is visible. The assignment inside the condition keeps the
    // pointer for the lines that follow.
    QTRY_VERIFY((alert = window->mainWindow()->findChild<QMessageBox *>()) && alert->isVisible());
    QVERIFY(alert->text().contains(QLatin1String("out.txt")));
    QVERIFY(!QFileInfo::exists(answer));
    alert->accept();
}

// The value of the field passed in becomes the file name, and that field is left out of the text.
// The other fields follow as name, colon, tab and value, then an empty line and the record's free
// text.
void TestExport::plainTextStringForRecord()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QString fileName;
    const QString text = window->plainTextStringForRecordAtIndex(0, PhoneField, &fileName);
    QCOMPARE(fileName, QStringLiteral("555-0101"));
    QCOMPARE(text, QStringLiteral("Name:\tAlice Archer\nEmail:\talice@example.com\n\nFirst record.\nSecond line."));
}

// Free-form

void TestExport::freeformSheetByKeysAndClicks()
{
    // Two keys that the new datafile must not take over, SyncID and DeletedRecords, and one print
    // setting that it must keep. All three are checked in the written file below.
    QVariantMap paired { { QStringLiteral("SyncID"), QStringLiteral("PAIR-1") },
        { QStringLiteral("DeletedRecords"), QVariantList { QStringLiteral("gone") } },
        { QStringLiteral("PrintBoldFieldNames"), true } };
    DatafileDocument *document = open(makeDatafile(paired));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    keep(window, { IdA, IdB, IdD });
    // The folder the save panel is expected to start in, compared with lastRequest.directory
    // further down.
    HXUserDefaults::standardUserDefaults().setString(m_dir->path(), QStringLiteral("DatafilesFolderPath"));

    window->exportAsFreeformDatafile();
    auto *sheet = HXSheetController::findControllerForObject<ExportAsFreeformSheetController>();
    QVERIFY(sheet);
    QCOMPARE(sheet->fieldNameList()->count(), 3);
    QTextEdit *area = sheet->freeformText();
    // The keys below go to the text area, so the test first waits for the sheet to give it the
    // focus.
    QTRY_VERIFY(area->hasFocus());
    // List items are not widgets of their own. The click goes to the viewport, at the centre of
    // the row's rectangle, as a user's would.
    const auto clickName = [&](int row) {
        QListWidget *list = sheet->fieldNameList();
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    };
    // A blank first line, "Name: " and the name; the phone; the e-mail; two empty tokens and a space.
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, QStringLiteral("Name: "));
    clickName(0);
    QVERIFY(area->hasFocus());
    QTest::keyClick(area, Qt::Key_Return);
    clickName(1);
    QTest::keyClick(area, Qt::Key_Return);
    // Space on a name inserts it as a click does.
    sheet->fieldNameList()->setFocus();
    sheet->fieldNameList()->setCurrentRow(2);
    QTest::keyClick(sheet->fieldNameList(), Qt::Key_Space);
    QVERIFY(area->hasFocus());
    QTest::keyClick(area, Qt::Key_Return);
    clickName(2);
    QTest::keyClick(area, Qt::Key_Space);
    clickName(2);
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, QStringLiteral("end"));

    answer = m_dir->filePath(QStringLiteral("Contacts FF.qmx"));
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);
    QCOMPARE(lastRequest.title, QStringLiteral("Export As Freeform Text"));
    QCOMPARE(lastRequest.proposedFileName, QStringLiteral("Contacts FF"));
    QCOMPARE(lastRequest.requiredExtension, QStringLiteral("qmx"));
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link and so have two spellings.
    QCOMPARE(QFileInfo(lastRequest.directory).canonicalFilePath(), QFileInfo(m_dir->path()).canonicalFilePath());

    const QVariantMap root = HXPropertyList::readFile(answer).toMap();
    const QVariantMap settings = root.value(QStringLiteral("Settings")).toMap();
    // The field values now stand in each record's text, so neither the settings nor the records
    // keep any fields.
    QVERIFY(settings.value(QStringLiteral("Fields")).toList().isEmpty());
    QVERIFY(!settings.contains(QStringLiteral("SyncID")));
    QVERIFY(!settings.contains(QStringLiteral("DeletedRecords")));
    QCOMPARE(settings.value(QStringLiteral("TextName")).toString(), QStringLiteral("Notes"));
    QCOMPARE(settings.value(QStringLiteral("PrintBoldFieldNames")).toBool(), true);
    const QVariantList catalog = root.value(QStringLiteral("Catalog")).toList();
    QCOMPARE(catalog.size(), 3);
    const QVariantMap records = root.value(QStringLiteral("Records")).toMap();
    QStringList texts;
    for (const QVariant &entry : catalog) {
        const QString id = entry.toMap().value(QStringLiteral("Identifier")).toString();
        QVERIFY(id != IdA && id != IdB && id != IdD); // new identifiers
        const QVariantMap record = records.value(id).toMap();
        QVERIFY(record.value(QStringLiteral("Fields")).toMap().isEmpty());
        // Exact equality holds because the clock is stopped.
        QCOMPARE(record.value(QStringLiteral("RecordCreatedDate")).toDateTime(), HXClock::now());
        texts.append(record.value(QStringLiteral("TextString")).toString());
    }
    QCOMPARE(texts.at(0),
        QStringLiteral("\nName: Alice Archer\n555-0101\nalice@example.com\nalice@example.com alice@example.com\nend"));
    // A line made up of empty tokens alone is dropped with its line break. Bob has no e-mail, so
    // that line goes, yet the line of two e-mail tokens stays as a single space, because the space
    // was typed. Dan lacks the phone as well and loses both lines. The typed blank first line
    // holds no token and is kept.
    QCOMPARE(texts.at(1), QStringLiteral("\nName: Bob Baker\n555-0102\n \nend"));
    QCOMPARE(texts.at(2), QStringLiteral("\nName: Dan Drake\n \nend"));
    // The written file is open in its own window.
    QVERIFY(HXDocumentController::sharedDocumentController().documentForFileName(answer));
}

// Exporting onto the file of an open document must be refused: the call returns false, an alert
// appears, and the bytes on disk stay as they were. This overload takes the path directly, so no
// save panel is involved.
void TestExport::freeformTargetMayNotBeOpen()
{
    const QString path = makeDatafile();
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const QByteArray before = readBytes(path);
    QVERIFY(!window->exportAsFreeformDatafile(path, FreeformTemplate()));
    QMessageBox *alert = nullptr;
    QTRY_VERIFY((alert = window->mainWindow()->findChild<QMessageBox *>()) && alert->isVisible());
    alert->accept();
    QCOMPARE(readBytes(path), before);
}

void TestExport::freeformTokensOfFieldsNamedAlike()
{
    auto record = RecordData::record();
    record->fields().insert(QStringLiteral("F1"), QStringLiteral("home"));
    record->fields().insert(QStringLiteral("F2"), QStringLiteral("work"));
    FreeformTemplate format;
    // The leading flag tells a field token from a typed character. Both tokens show the name Phone
    // and differ in the identifier alone; a lookup by name would give the same number twice, not
    // "home/work".
    format.items.push_back({ true, QChar(), QStringLiteral("Phone"), QStringLiteral("F1") });
    format.items.push_back({ false, QLatin1Char('/'), QString(), QString() });
    format.items.push_back({ true, QChar(), QStringLiteral("Phone"), QStringLiteral("F2") });
    QCOMPARE(freeformTextBlockForRecord(*record, format), QStringLiteral("home/work"));
}

// Date stamp and blank lines

void TestExport::dateStyles_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("time");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<QString>("stamp");
    // ICU's English formats put a narrow no-break space before AM, so an ordinary space in the
    // expected text would not match.
    const QString nnbsp = QString(QChar(0x202F));
    QTest::newRow("short, short time") << 1 << true << false << (QStringLiteral("1/2/25, 3:04") + nnbsp + QStringLiteral("AM"));
    QTest::newRow("long, seconds") << 2 << true << true << (QStringLiteral("January 2, 2025 at 3:04:05") + nnbsp + QStringLiteral("AM"));
    QTest::newRow("medium, no time") << 3 << false << false << QStringLiteral("Jan 2, 2025");
    // Asking for seconds without the time has no effect: the stamp is the date alone.
    QTest::newRow("full, no time") << 4 << false << true << QStringLiteral("Thursday, January 2, 2025");
    QTest::newRow("no date, short time") << 0 << true << false << (QStringLiteral("3:04") + nnbsp + QStringLiteral("AM"));
    QTest::newRow("nothing") << 0 << false << false << QString();
}

void TestExport::dateStyles()
{
    QFETCH(int, format);
    QFETCH(bool, time);
    QFETCH(bool, seconds);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale saved = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    QVERIFY(U_SUCCESS(status));
    const QString stamp = DateStamp::format(HXClock::now(), format, time, seconds);
    // Restored before the comparison, since QTEST returns from the function when it fails and
    // would leave the whole process in en_US.
    icu::Locale::setDefault(saved, status);
    QTEST(stamp, "stamp");
}

void TestExport::dateStampWhereTheFocusIs()
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    // Format 3 without the time is the "medium, no time" row of dateStyles_data(), which reads
    // "Jan 2, 2025" in US English.
    defaults.setInteger(3, QStringLiteral("GeneralDateTimeFormat"));
    defaults.setBool(false, QStringLiteral("GeneralTimeInDateStamp"));
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const QString stamp = DateStamp::currentStamp();
    QVERIFY(!stamp.isEmpty());

    window->searchField()->setFocus();
    window->searchField()->setText(QStringLiteral("x"));
    // Moves the cursor behind the "x", so the stamp is expected after it.
    QTest::keyClick(window->searchField(), Qt::Key_End);
    window->insertDateTime();
    QCOMPARE(window->searchField()->text(), QStringLiteral("x") + stamp);
    // The search field is no part of the datafile, so a stamp typed there must not mark the
    // document as changed.
    QVERIFY(!document->isDocumentEdited());

    window->freeformTextView()->setFocus();
    // textCursor() returns a copy; moving it has no effect on the view until setTextCursor() puts
    // it back.
    QTextCursor cursor = window->freeformTextView()->textCursor();
    cursor.setPosition(0);
    window->freeformTextView()->setTextCursor(cursor);
    window->insertDateTime();
    QVERIFY(document->isDocumentEdited());
    // Brings the edited text from the view into the record, which is read on the next line.
    window->saveIfDifferentRecord(nullptr);
    QCOMPARE(window->currentRecord()->textString(), stamp + QStringLiteral("First record.\nSecond line."));

    // No date and no time: nothing typed, yet the datafile counts as changed.
    defaults.setInteger(0, QStringLiteral("GeneralDateTimeFormat"));
    QCOMPARE(DateStamp::currentStamp(), QString());
    // Neither init() nor cleanup() touches the user defaults, so the keys are removed here to keep
    // them out of later tests.
    defaults.removeObjectForKey(QStringLiteral("GeneralDateTimeFormat"));
    defaults.removeObjectForKey(QStringLiteral("GeneralTimeInDateStamp"));
}

void TestExport::removeBlankLines()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    const auto a = document->records()->recordForIdentifier(IdA);
    const auto c = document->records()->recordForIdentifier(IdC);
    const auto e = document->records()->recordForIdentifier(IdE);
    // Three cases of leading lines. "\n\r\nx" mixes both kinds of line break and becomes "x"; "
    // \nx" starts with a space, so its first line doesn't count as blank and nothing changes;
    // "\n\n" is nothing but breaks and becomes empty.
    a->setTextString(QStringLiteral("\n\r\nx"));
    c->setTextString(QStringLiteral(" \nx"));
    e->setTextString(QStringLiteral("\n\n"));
    // The texts were set on the records behind the window's back, so the record is loaded again to
    // bring the view in step before the command runs.
    window->loadRecordAtIndex(0);
    // Removing the lines marks the document as changed but must leave the record's modification
    // date and sync flag alone, so both are noted beforehand.
    const QDateTime modified = a->modifiedDate();
    const bool needsSync = a->needsSync();
    window->removeBlankLines();
    QCOMPARE(a->textString(), QStringLiteral("x"));
    QCOMPARE(c->textString(), QStringLiteral(" \nx"));
    QCOMPARE(e->textString(), QString());
    QCOMPARE(a->modifiedDate(), modified);
    QCOMPARE(a->needsSync(), needsSync);
    QVERIFY(document->isDocumentEdited());
    QCOMPARE(window->freeformTextView()->toPlainText(), QStringLiteral("x"));

    // Clears the mark left by the first run; otherwise the check after the second run could not
    // tell whether that run had changed anything.
    document->updateChangeCount(HXDocument::ChangeCleared);
    window->removeBlankLines();
    QVERIFY(!document->isDocumentEdited()); // a second run changes nothing
}

// Supplies main() with an application object for the widgets. The moc output is included below it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
