// Commands on a whole datafile, on real windows and files: merging another datafile in, the clone
// window, saving the selected records to a new datafile, splitting, and the empty duplicate.

#include "Fifos.h"
#include "FileCapabilities.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/CombineFilesSheetController.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <optional>

namespace {
// The A and F identifiers belong to the contacts fixture, which the tests treat as five records
// with three fields. IdA is Alice Archer, the first record in its catalog. They must match the
// fixture file, because the checks look up records and field values by these strings.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdE = QStringLiteral("A0000000-0000-4000-8000-000000000005");
const QString NameField = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString PhoneField = QStringLiteral("F0000000-0000-4000-8000-000000000002");
const QString EmailField = QStringLiteral("F0000000-0000-4000-8000-000000000003");

// A root that does not convert to a dictionary comes back as an empty map, so a bad file shows up
// as a failed comparison in the caller rather than as a crash.
QVariantMap readRoot(const QString &path)
{
    return HXPropertyList::readFile(path).toMap();
}

// A file that cannot be opened gives the same empty result as an empty file. The result is meant
// for comparing before and after, not for telling whether a file exists.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Searches all descendants of the window, since a dismissed box may still be a child; the
// visibility test skips those. This works because the commands return while their alert is still
// up, so a test can read the alert and then click it away. Returns null when no alert is showing.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// Pads the number with zeros to twelve digits, so sourceId(7) ends in 000000000007. The padding
// makes string order equal number order, which matters because QVariantMap keeps its keys sorted.
// The leading C keeps these apart from the fixture's A identifiers.
QString sourceId(int i)
{
    return QStringLiteral("C0000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// The leading G never matches the fixture's F identifiers, so a merge cannot pair fields by
// identifier. The tests expect pairing by position: the value under sourceField(1) must end up
// under PhoneField.
QString sourceField(int j)
{
    return QStringLiteral("G0000000-0000-4000-8000-%1").arg(j, 12, 10, QLatin1Char('0'));
}

// The position in values picks the field, so a one-element list fills only sourceField(0). An
// invalid QVariant leaves its field out altogether, and an invalid text leaves out the TextString
// key, which differs from storing an empty string.
QVariantMap sourceRecord(int i, const QVariantList &values, const QVariant &text)
{
    QVariantMap fields;
    for (int j = 0; j < values.size(); ++j)
        if (values[j].isValid())
            fields.insert(sourceField(j), values[j]);
    QVariantMap record { { QStringLiteral("RecordIdentifier"), sourceId(i) }, { QStringLiteral("Fields"), fields } };
    if (text.isValid())
        record.insert(QStringLiteral("TextString"), text);
    return record;
}
} // namespace

// Qt Test runs the private slots in the order declared, feeds each slot the rows of the slot with
// the same name plus _data, and calls init() and cleanup() around each row. The helpers stand
// under plain private so that they are not run as tests.
class TestDatafileCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void merge_data();
    void merge();
    void mergeThroughTheSheetTakesItsMode();
    void cloneWindow();
    void saveSelectedProposal_data();
    void saveSelectedProposal();
    void saveSelected();
    void saveSelectedRefusesAnOpenFile();
    void split_data();
    void split();
    void emptyDuplicate();

private:
    QString makeDatafile(const QVariantMap &settings = {}, const QString &name = QStringLiteral("contacts.qmx"));
    QString makeNumbered(int count, const QString &name);
    DatafileDocument *open(const QString &path);
    static EditorWindowController *editor(DatafileDocument *document);

    // Owns the folder that holds the files of the current test. init() replaces it, which deletes
    // the previous folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The answer the save panel hook gives. Empty stands for a cancelled panel, so a test that
    // wants a file saved must set it before calling the command.
    QString m_savePath;
    // The latest request the hook received, kept so a test can check the title, proposed name and
    // folder. It is not cleared between tests, so read it only after a command that asks for a
    // path.
    HXSavePanelRequest m_saveRequest;
};

void TestDatafileCommands::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

void TestDatafileCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The frozen time lets merge() compare a merged record's creation date exactly with
    // HXClock::now().
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // The value comes first and the key second. With the preference pointing at the temporary
    // folder, the tests do not depend on the folder set for the user who runs them.
    HXUserDefaults::standardUserDefaults().setString(m_dir->path(), QStringLiteral("DatafilesFolderPath"));
    m_savePath.clear();
    // Answers in place of a real save panel, which would wait for a person. The path is read when
    // the hook is called, so a test may set m_savePath at any time before the command.
    HXDocumentController::setSavePanelHook([this](const HXSavePanelRequest &request) {
        m_saveRequest = request;
        return m_savePath;
    });
}

// Qt Test calls this even when a check has failed and returned early, so the next row does not
// inherit windows, hook or clock. The documents are closed while their temporary folder still
// exists, because only the next init() replaces it.
void TestDatafileCommands::cleanup()
{
    HXDocumentController::setSavePanelHook({});
    EditorTestSupport::closeAllDocuments();
    HXClock::reset();
}

// Copies the fixture into the temporary folder and lays the given settings over its own, key by
// key. The overlay is one level deep: passing SyncID keeps the fixture's Fields, while passing
// Fields replaces the whole list. Returns an empty path if the write fails.
QString TestDatafileCommands::makeDatafile(const QVariantMap &settings, const QString &name)
{
    QVariantMap root = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(QStringLiteral("Settings"), merged);
    const QString path = m_dir->filePath(name);
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

// Keeps the fixture's settings, so NameField stays valid, but replaces its records and catalog.
// Identifiers count from 0 and the visible names from 1: with a count of 10, sourceId(0) is
// "Record 1" and sourceId(9) is "Record 10".
QString TestDatafileCommands::makeNumbered(int count, const QString &name)
{
    QVariantMap root = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    QVariantMap records;
    QVariantList catalog;
    for (int i = 0; i < count; ++i) {
        const QString id = sourceId(i);
        records.insert(id,
            QVariantMap { { QStringLiteral("RecordIdentifier"), id },
                { QStringLiteral("Fields"), QVariantMap { { NameField, QStringLiteral("Record %1").arg(i + 1) } } },
                { QStringLiteral("TextString"), QStringLiteral("Text %1").arg(i + 1) } });
        // Each entry is written as selected, so a test that wants a partial selection has to omit
        // records itself. The order of this list, not that of the Records map, is the catalog
        // order.
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), id },
            { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } });
    }
    root.insert(QStringLiteral("Records"), records);
    root.insert(QStringLiteral("Catalog"), catalog);
    const QString path = m_dir->filePath(name);
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

DatafileDocument *TestDatafileCommands::open(const QString &path)
{
    QString error;
    // The cast gives null both when opening fails and when the document is of another class. In
    // the second case the printed error may be empty.
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document) {
        qWarning() << "open failed:" << error;
        return nullptr;
    }
    if (QWidget *window = document->windowForSheet()) {
        window->activateWindow();
        // Some window systems refuse to activate a window. That only prints a warning, and the
        // test goes on with the document.
        if (!QTest::qWaitForWindowActive(window))
            qWarning() << "window not active";
    }
    return document;
}

// Accepts null, and value(0) yields null for a document without windows, so a failed open() passes
// through as null instead of crashing here.
EditorWindowController *TestDatafileCommands::editor(DatafileDocument *document)
{
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

// Each row names a source that merge() builds, the count the merge must return, and the exact
// alert it must show. An empty names list skips the check of the catalog order.
void TestDatafileCommands::merge_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("source"); // a case name for the source built below
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("informative");
    QTest::addColumn<QStringList>("names"); // the Name values of the catalog, after the merge
    const QString none = QStringLiteral("No new records were added.");
    // Compared character by character with the alert, spacing and line breaks included, so a
    // change of wording in the editor must be repeated here.
    const QString noneText = QStringLiteral(
        "Either there were no unique records,or there was \na problem with the format of the incoming datafile.");
    const QStringList here { QStringLiteral("Alice Archer"), QStringLiteral("Bob Baker"), QStringLiteral("Carol Cole"),
        QStringLiteral("Dan Drake"), QStringLiteral("Eve Evans") };
    const QStringList two { QStringLiteral("Xena"), QStringLiteral("Yuri") };
    QTest::newRow("mode 2: at the end") << 2 << QStringLiteral("two") << 2 << QStringLiteral("Added 2 new record(s).")
                                        << QString() << here + two;
    QTest::newRow("mode 1: at the beginning")
        << 1 << QStringLiteral("two") << 2 << QStringLiteral("Added 2 new record(s).") << QString() << two + here;
    QTest::newRow("mode 0: duplicates removed")
        << 0 << QStringLiteral("one new, one copy") << 1 << QStringLiteral("Added 1 new record(s).") << QString()
        << QStringList();
    QTest::newRow("mode 0: all copies") << 0 << QStringLiteral("copies") << 0 << none << noneText << here;
    QTest::newRow("2 fields into 3") << 2 << QStringLiteral("two fields") << 0
                                     << QStringLiteral("Cannot merge \"source.qmx\"")
                                     << QStringLiteral("The number of fields (2) does not match\nthe number of "
                                                       "fields in this datafile (3).")
                                     << here;
    QTest::newRow("own path") << 2 << QStringLiteral("own") << 0
                              << QStringLiteral("You cannot merge a datafile into itself.")
                              << QStringLiteral("Perhaps you intended to merge  a file with the same name, but in a "
                                                "different location.")
                              << here;
    // The refusal to merge a datafile into itself is expected to go by the path as written. The
    // same file reached through "/./" is therefore merged, and as mode 2 keeps copies, 5 records
    // become 10.
    QTest::newRow("the same file by another path")
        << 2 << QStringLiteral("other path") << 5 << QStringLiteral("Added 5 new record(s).") << QString()
        << here + here;
    QTest::newRow("no catalog") << 2 << QStringLiteral("no catalog") << 2 << QStringLiteral("Added 2 new record(s).")
                                << QString() << here + two;
    QTest::newRow("dangling catalog") << 2 << QStringLiteral("dangling") << 2
                                      << QStringLiteral("Added 2 new record(s).") << QString() << here + two;
    QTest::newRow("non-string values") << 2 << QStringLiteral("values") << 1 << QStringLiteral("Added 1 new record(s).")
                                       << QString() << here + QStringList { QStringLiteral("42") };
    QTest::newRow("no records") << 2 << QStringLiteral("empty") << 0 << none << noneText << here;
    // A source that cannot be read is refused with the reason: the reader's (READER), or the system's.
    const QString cannot = QStringLiteral("Cannot merge \"source.qmx\"");
    // READER is only a marker. merge() replaces it with the message the datafile reader gives for
    // the same file, so the row does not depend on that wording.
    QTest::newRow("unreadable source") << 2 << QStringLiteral("garbage") << 0 << cannot << QStringLiteral("READER")
                                       << here;
    QTest::newRow("truncated source") << 2 << QStringLiteral("truncated") << 0 << cannot << QStringLiteral("READER")
                                      << here;
    // With no fields on this side, an unread source would also count zero fields and the two
    // numbers would agree. The refusal therefore has to come from the failed read, not from the
    // field count.
    QTest::newRow("truncated source, no fields here")
        << 2 << QStringLiteral("truncated, no fields here") << 0 << cannot << QStringLiteral("READER") << here;
    QTest::newRow("source without read permission")
        << 2 << QStringLiteral("locked") << 0 << cannot << QStringLiteral("Permission denied") << here;
    // Opening a FIFO for reading normally blocks until something opens it for writing, so the
    // merge has to refuse such a path without waiting on it.
    QTest::newRow("a FIFO") << 2 << QStringLiteral("fifo") << 0 << cannot << QStringLiteral("Not a regular file")
                            << here;
}

void TestDatafileCommands::merge()
{
    QFETCH(int, mode);
    QFETCH(QString, source);
    QFETCH(int, added);
    QFETCH(QString, title);
    QFETCH(QString, informative);
    QFETCH(QStringList, names);
    const QString path = source.endsWith(QLatin1String("no fields here"))
        ? makeDatafile({ { QStringLiteral("Fields"), QVariantList() } })
        : makeDatafile();
    // What follows is the default source: three fields, and the records Xena, with a name and a
    // phone value, and Yuri, with a name only. The branches below change just what their row
    // needs.
    QString sourcePath = m_dir->filePath(QStringLiteral("source.qmx"));
    QVariantMap root;
    QVariantList fields;
    for (int j = 0; j < 3; ++j)
        fields.append(QVariantMap { { QStringLiteral("Identifier"), sourceField(j) },
            { QStringLiteral("Name"), QStringLiteral("Other %1").arg(j) } });
    QVariantMap records { { sourceId(0),
                              sourceRecord(0, { QStringLiteral("Xena"), QStringLiteral("1") }, QStringLiteral("x")) },
        { sourceId(1), sourceRecord(1, { QStringLiteral("Yuri") }, QStringLiteral("y")) } };
    QVariantList catalog { QVariantMap { { QStringLiteral("Identifier"), sourceId(0) } },
        QVariantMap { { QStringLiteral("Identifier"), sourceId(1) } } };
    // The copy has another record identifier and other field identifiers than the fixture's Alice
    // Archer, so only its contents can show that it is a duplicate.
    if (source == QLatin1String("one new, one copy") || source == QLatin1String("copies")) {
        // Alice Archer's record under the other file's field identifiers.
        records = { { sourceId(0),
            sourceRecord(0,
                { QStringLiteral("Alice Archer"), QStringLiteral("555-0101"), QStringLiteral("alice@example.com") },
                QStringLiteral("First record.\nSecond line.")) } };
        if (source == QLatin1String("one new, one copy"))
            records.insert(sourceId(1), sourceRecord(1, { QStringLiteral("Zoe") }, QStringLiteral("z")));
    } else if (source == QLatin1String("two fields")) {
        fields.removeLast();
    } else if (source == QLatin1String("no catalog")) {
        catalog.clear();
    } else if (source == QLatin1String("dangling")) {
        // The catalog now reads record 0, MISSING, record 1, record 0. The entry without a record
        // and the second mention of record 0 must add nothing, so the result is 2 records and not
        // 4.
        catalog.insert(1, QVariantMap { { QStringLiteral("Identifier"), QStringLiteral("MISSING") } });
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), sourceId(0) } });
    } else if (source == QLatin1String("values")) {
        records = { { sourceId(0), sourceRecord(0, { qint64(42), 2.5, true }, QVariant(qint64(7))) } };
        // A QVariant hands out copies of the maps inside it, so the nested map is taken out,
        // changed and put back. The date replaces the boolean in field 2. The checks below then
        // expect 42 and 2.5 to become strings, and the date and the number used as text to be
        // dropped.
        records[sourceId(0)] = [&] {
            QVariantMap r = records.value(sourceId(0)).toMap();
            QVariantMap f = r.value(QStringLiteral("Fields")).toMap();
            f.insert(sourceField(2), QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
            r.insert(QStringLiteral("Fields"), f);
            return r;
        }();
        catalog = { QVariantMap { { QStringLiteral("Identifier"), sourceId(0) } } };
    } else if (source == QLatin1String("empty")) {
        records.clear();
        catalog.clear();
    }
    root.insert(QStringLiteral("Settings"), QVariantMap { { QStringLiteral("Fields"), fields } });
    root.insert(QStringLiteral("Records"), records);
    // Only the "no catalog" row leaves the key out. The "empty" row also has an empty list, but
    // its key is still written, so a missing catalog and an empty one are both covered.
    if (!catalog.isEmpty() || source != QLatin1String("no catalog"))
        root.insert(QStringLiteral("Catalog"), catalog);
    // Filled only for the FIFO row, and declared at this level so that the FIFO outlives the merge
    // and the checks after it.
    std::optional<TestSupport::FifoWithWatchdog> fifo;
    if (source == QLatin1String("garbage")) {
        QFile file(sourcePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a property list");
    } else if (source == QLatin1String("fifo")) {
        fifo.emplace(sourcePath);
        QVERIFY(fifo->made());
    } else {
        QVERIFY(HXPropertyList::writeFile(sourcePath, root));
    }
    // Cutting a valid file in half leaves a plausible beginning with no end, which is a different
    // failure from the "garbage" row's plain text.
    if (source.startsWith(QLatin1String("truncated")))
        QVERIFY(QFile(sourcePath).resize(QFileInfo(sourcePath).size() / 2));
    if (source == QLatin1String("locked"))
        QVERIFY(QFile(sourcePath).setPermissions(QFileDevice::Permissions()));
    // Must run after the source has been written and cut, because the message depends on the bytes
    // now on disk. The reader has to fail here as well, or the row would prove nothing.
    if (informative == QLatin1String("READER")) {
        QVariantMap unread;
        QVERIFY(!DatafileFile::readContentsDictionary(sourcePath, &unread, &informative));
        QVERIFY(!informative.isEmpty());
    }
    // Switched only now, after the writing above. Set earlier, the path would have let the source
    // overwrite the datafile that is about to be opened.
    if (source == QLatin1String("own"))
        sourcePath = path;
    if (source == QLatin1String("other path"))
        sourcePath = m_dir->path() + QStringLiteral("/./contacts.qmx");
    // Reading the FIFO here could block the test itself, so its contents are neither taken nor
    // compared.
    const QByteArray sourceBefore = fifo ? QByteArray() : fileBytes(sourcePath);

    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    {
        // Mode 000 does not stop a user who may override file permissions. If the file still opens
        // inside this block, the expected refusal cannot happen and the row is skipped.
        TestSupport::WithoutFileCapabilities asAnotherUser;
        if (source == QLatin1String("locked") && QFile(sourcePath).open(QIODevice::ReadOnly))
            QSKIP("this user reads files of mode 000 all the same");
        QCOMPARE(window->combineDatafileAtPath(mode, sourcePath), added);
    }
    if (fifo)
        QVERIFY(!fifo->released());
    QMessageBox *box = shownAlert(window->window());
    QVERIFY(box);
    QCOMPARE(box->text(), title);
    QCOMPARE(box->informativeText(), informative);
    box->buttons().first()->click();
    QVERIFY(!window->progressPanel()->isVisible());
    if (!fifo)
        QCOMPARE(fileBytes(sourcePath), sourceBefore);
    QCOMPARE(document->records()->count(), 5 + added);
    // Only a merge that added something may mark the document as edited; the refusals and the
    // merges without new records must leave it unedited.
    QCOMPARE(document->isDocumentEdited(), added > 0);
    QCOMPARE(window->catalog()->countSelected(), window->catalog()->count());
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    if (!names.isEmpty()) {
        QStringList shown;
        for (int i = 0; i < window->catalog()->count(); ++i)
            shown.append(window->recordAtCatalogIndex(i)->fieldValue(NameField));
        QCOMPARE(shown, names);
    }
    // The first merged record sits at index 0 in mode 1, and otherwise at index 5, right after the
    // five records already here.
    if (source == QLatin1String("two") || source == QLatin1String("values")) {
        const std::shared_ptr<RecordData> merged = window->recordAtCatalogIndex(mode == 1 ? 0 : 5);
        QVERIFY(merged->identifier() != sourceId(0));
        QCOMPARE(merged->createdDate(), HXClock::now().toUTC());
        if (source == QLatin1String("two")) {
            QCOMPARE(merged->fieldValue(PhoneField), QStringLiteral("1"));
            QCOMPARE(merged->textString(), QStringLiteral("x"));
        } else {
            // Compares the stored variant rather than its text, so it also proves that the number
            // 2.5 was turned into a string during the merge.
            QCOMPARE(merged->fields().value(PhoneField), QVariant(QStringLiteral("2.5")));
            QVERIFY(!merged->fields().contains(EmailField));
            QCOMPARE(merged->textString(), QString());
        }
    }
    if (source == QLatin1String("one new, one copy")) {
        // The original stays; the merged copy goes.
        QVERIFY(document->records()->recordForIdentifier(IdA));
        QCOMPARE(document->records()->count(), 6);
    }
}

// Runs the whole command, with a hook in place of the open panel and clicks in place of the user.
// The source is another copy of the same fixture, so the five added records also show that mode 1
// keeps copies.
void TestDatafileCommands::mergeThroughTheSheetTakesItsMode()
{
    const QString sourcePath = makeDatafile({}, QStringLiteral("other.qmx"));
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    HXOpenPanelRequest asked;
    HXDocumentController::setOpenPanelHook([&](const HXOpenPanelRequest &request) {
        asked = request;
        return QStringList { sourcePath };
    });
    window->mergeDatafiles();
    // mergeDatafiles() returns while its sheet is open, which lets the test find the sheet and
    // press its buttons.
    auto *sheet = HXSheetController::topmostController<CombineFilesSheetController>();
    QVERIFY(sheet);
    sheet->combineMatrix()->button(1)->click();
    sheet->findChild<QPushButton *>(QStringLiteral("okayButton"))->click();
    HXDocumentController::setOpenPanelHook({});
    QCOMPARE(asked.title, QStringLiteral("Select a Datafile to Merge"));
    QCOMPARE(asked.extensions, QStringList { QStringLiteral("qmx") });
    QMessageBox *box = shownAlert(window->window());
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Added 5 new record(s)."));
    box->buttons().first()->click();
    // Mode 1: the merged copies come first.
    QVERIFY(window->recordAtCatalogIndex(0)->identifier() != IdA);
    // The five merged copies take indexes 0 to 4, so Alice Archer's own record moves from 0 to 5.
    QCOMPARE(window->recordAtCatalogIndex(5)->identifier(), IdA);
}

void TestDatafileCommands::cloneWindow()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    // Moves off the first record, so that the clone showing the same record cannot be a mere
    // result of both windows starting at index 0.
    window->loadRecordAtIndex(1);
    EditorWindowController *clone = window->openCloneWindowAndReturnController();
    QVERIFY(clone);
    QVERIFY(clone->isClone());
    QCOMPARE(document->windowControllers().size(), 2);
    QCOMPARE(clone->mainWindow()->windowTitle(), QStringLiteral("contacts.qmx-CLONE"));
    QCOMPARE(clone->mainWindow()->frameGeometry().topLeft(),
        window->mainWindow()->frameGeometry().topLeft() + QPoint(20, 20));
    QCOMPARE(clone->mainWindow()->size(), window->mainWindow()->size());
    QCOMPARE(clone->searchField()->palette().color(QPalette::Base), QColor::fromRgbF(0.8, 0.9, 1.0, 1.0));
    QCOMPARE(clone->currentRecord(), window->currentRecord());
    // Both windows must share one catalog, so a change of selection or order made through one
    // applies to the other.
    QCOMPARE(clone->catalog(), window->catalog());
    QVERIFY(clone->freeformTextView()->isReadOnly());
    QVERIFY(clone->mainWindow()->isVisible());
    // One clone at a time.
    QVERIFY(!window->validateAction(QStringLiteral("openCloneWindow:")));
    QVERIFY(!window->openCloneWindowAndReturnController());
    QVERIFY(!document->isDocumentEdited());
}

void TestDatafileCommands::saveSelectedProposal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("Clients.qmx") << QStringLiteral("Clients.qmx") << QStringLiteral("Clients-2");
    QTest::newRow("a short title") << QStringLiteral("a.qmx") << QStringLiteral("a-2");
}

void TestDatafileCommands::saveSelectedProposal()
{
    QFETCH(QString, name);
    QFETCH(QString, proposed);
    DatafileDocument *document = open(makeDatafile({}, name));
    // The extension is dropped before "-2" is added, even when, as in "a.qmx", the name is shorter
    // than its extension.
    QCOMPARE(editor(document)->proposedNameForSelectedRecords(), proposed);
}

void TestDatafileCommands::saveSelected()
{
    // The source is given the mode Basic and a SyncID on purpose: the new file must come out as
    // List and without the SyncID, which shows that neither setting is simply copied.
    const QString path = makeDatafile(
        { { QStringLiteral("SyncID"), QStringLiteral("PAIR-1") }, { QStringLiteral("Mode"), QStringLiteral("Basic") } },
        QStringLiteral("Clients.qmx"));
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    // Leaves three of the five records selected: Alice, Carol and Eve.
    window->catalog()->omitIdentifiers({ QStringLiteral("A0000000-0000-4000-8000-000000000002"),
                                           QStringLiteral("A0000000-0000-4000-8000-000000000004") },
        true);
    m_savePath = m_dir->filePath(QStringLiteral("Clients-2.qmx"));
    QVERIFY(window->performSaveSelectedAs());
    QCOMPARE(m_saveRequest.title, QStringLiteral("Save Selected Records to New File"));
    QCOMPARE(m_saveRequest.proposedFileName, QStringLiteral("Clients-2"));
    QCOMPARE(m_saveRequest.directory, DatafileDocument::datafilesFolderPath());
    QCOMPARE(m_saveRequest.requiredExtension, QStringLiteral("qmx"));

    const QVariantMap root = readRoot(m_savePath);
    const QVariantMap settings = root.value(QStringLiteral("Settings")).toMap();
    QCOMPARE(settings.value(QStringLiteral("Mode")).toString(), QStringLiteral("List"));
    QCOMPARE(settings.value(QStringLiteral("SyncID")).toString(), QString());
    QCOMPARE(settings.value(QStringLiteral("Fields")),
        readRoot(path).value(QStringLiteral("Settings")).toMap().value(QStringLiteral("Fields")));
    const QVariantMap records = root.value(QStringLiteral("Records")).toMap();
    QCOMPARE(records.size(), 3);
    // The saved records get new identifiers, so the old one for Alice must not appear although her
    // record was saved.
    QVERIFY(!records.contains(IdA));
    QStringList names;
    // Walks the catalog because the Records map is sorted by identifier and says nothing about
    // order. A catalog entry that pointed to no record would add an empty name and fail the
    // comparison.
    for (const QVariant &entry : root.value(QStringLiteral("Catalog")).toList()) {
        const QVariantMap record = records.value(entry.toMap().value(QStringLiteral("Identifier")).toString()).toMap();
        names.append(record.value(QStringLiteral("Fields")).toMap().value(NameField).toString());
    }
    QCOMPARE(names,
        (QStringList { QStringLiteral("Alice Archer"), QStringLiteral("Carol Cole"), QStringLiteral("Eve Evans") }));
    // Opened and shown; this datafile keeps its records.
    auto *opened = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().documentForFileName(m_savePath));
    QVERIFY(opened);
    QVERIFY(editor(opened)->mainWindow()->isVisible());
    QCOMPARE(editor(opened)->currentMode(), QStringLiteral("List"));
    QCOMPARE(document->records()->count(), 5);
}

void TestDatafileCommands::saveSelectedRefusesAnOpenFile()
{
    const QString path = makeDatafile();
    const QString other = makeDatafile({}, QStringLiteral("other.qmx"));
    DatafileDocument *document = open(path);
    open(other);
    EditorWindowController *window = editor(document);
    // Tries the datafile's own file first and then one open in another window. Both must be
    // refused with their bytes unchanged. The alert is clicked away each round so that the next
    // one found is new.
    for (const QString &target : { path, other }) {
        const QByteArray before = fileBytes(target);
        m_savePath = target;
        QVERIFY(!window->performSaveSelectedAs());
        QMessageBox *box = shownAlert(window->window());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("The selected records could not be saved."));
        box->buttons().first()->click();
        QCOMPARE(fileBytes(target), before);
    }
}

void TestDatafileCommands::split_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected"); // 0: all
    QTest::addColumn<QString>("target"); // "new", "cancel", "unwritable"
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("moved");
    QTest::newRow("3 of 10") << 10 << 3 << QStringLiteral("new") << 7 << 3;
    // Half of 7 rounds down to 3 kept records, and the odd one goes to the new file, making 4
    // moved.
    QTest::newRow("all 7 selected: in half") << 7 << 0 << QStringLiteral("new") << 3 << 4;
    QTest::newRow("cancelled") << 10 << 3 << QStringLiteral("cancel") << 10 << 0;
    QTest::newRow("a failed write deletes nothing") << 10 << 3 << QStringLiteral("unwritable") << 10 << 0;
}

void TestDatafileCommands::split()
{
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(QString, target);
    QFETCH(int, kept);
    QFETCH(int, moved);
    const QString path = makeNumbered(count, QStringLiteral("numbers.qmx"));
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    // Omitting the identifiers from selected upward leaves the first ones selected: with 3 of 10,
    // records 0 to 2 are the ones to move.
    if (selected > 0) {
        QStringList omitted;
        for (int i = selected; i < count; ++i)
            omitted.append(sourceId(i));
        window->catalog()->omitIdentifiers(omitted, true);
    }
    QVERIFY(window->validateAction(QStringLiteral("splitDatafile:")));
    if (target == QLatin1String("new")) {
        m_savePath = m_dir->filePath(QStringLiteral("half.qmx"));
    } else if (target == QLatin1String("unwritable")) {
        // A plain file stands where the path needs a folder, so "plain/half.qmx" cannot be created
        // by any user, whatever their permissions.
        QFile blocker(m_dir->filePath(QStringLiteral("plain")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        m_savePath = m_dir->filePath(QStringLiteral("plain/half.qmx"));
    }
    const QByteArray before = fileBytes(path);
    window->splitDatafile();
    // Moving every record would leave this datafile empty, so the command first offers to split in
    // half. The default button has to be clicked before the counts below can hold.
    if (selected == 0) {
        QMessageBox *box = shownAlert(window->window());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("All records are selected."));
        QCOMPARE(box->informativeText(), QStringLiteral("Do you wish to split the datafile in half?"));
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Split in half"));
        box->defaultButton()->click();
    }
    QCOMPARE(document->records()->count(), kept);
    if (target == QLatin1String("unwritable")) {
        QMessageBox *box = shownAlert(window->window());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("The selected records could not be saved."));
        QVERIFY(!box->informativeText().isEmpty());
        box->buttons().first()->click();
        // After a failed write the selection must survive too, so that the user can try again with
        // another path.
        QCOMPARE(window->catalog()->countSelected(), selected);
        QCOMPARE(fileBytes(path), before);
        return;
    }
    QCOMPARE(window->catalog()->countSelected(), kept);
    QCOMPARE(window->catalog()->count(), kept);
    if (moved == 0) {
        QCOMPARE(fileBytes(path), before);
        return;
    }
    // Both files written: the new one with the moved records, this one with the rest.
    QCOMPARE(readRoot(m_savePath).value(QStringLiteral("Records")).toMap().size(), moved);
    const QVariantMap here = readRoot(path).value(QStringLiteral("Records")).toMap();
    QCOMPARE(here.size(), kept);
    QVERIFY(!document->isDocumentEdited());
    // In the half split records 0 to 2 stay and 3 to 6 move, so record 0 must be here and record 6
    // gone. With 3 of 10 selected, 0 to 2 move, so record 3 must be here and record 0 gone.
    const int firstKept = selected == 0 ? 0 : selected;
    QVERIFY(here.contains(sourceId(firstKept)));
    QVERIFY(!here.contains(sourceId(selected == 0 ? count - 1 : 0)));
}

void TestDatafileCommands::emptyDuplicate()
{
    // Sets three values that must not carry over (SyncID, DeletedRecords and MostRecentRecord) and
    // one, AutoAddPrefix, that must.
    const QString path = makeDatafile({ { QStringLiteral("SyncID"), QStringLiteral("PAIR-1") },
        { QStringLiteral("DeletedRecords"), QVariantList { QStringLiteral("X") } },
        { QStringLiteral("MostRecentRecord"), IdE }, { QStringLiteral("AutoAddPrefix"), QStringLiteral("N-") } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    DatafileDocument *duplicate = window->createEmptyDuplicateDatafile();
    QVERIFY(duplicate);
    QVERIFY(duplicate != document);
    QVERIFY(duplicate->fileName().isEmpty());
    // The duplicate needs a settings object of its own, or an edit in one datafile would change
    // the other.
    QVERIFY(duplicate->settings() != document->settings());
    // Empty here means one record, listed in the catalog, rather than none.
    QCOMPARE(duplicate->records()->count(), 1);
    QCOMPARE(duplicate->catalog()->count(), 1);
    EditorWindowController *copyWindow = editor(duplicate);
    QVERIFY(copyWindow->mainWindow()->isVisible());
    QCOMPARE(copyWindow->currentMode(), QStringLiteral("Basic"));
    const QString saved = m_dir->filePath(QStringLiteral("duplicate.qmx"));
    QString error;
    // Saving the duplicate and reading the file back checks what reaches the disk, not only the
    // objects in memory.
    QVERIFY2(duplicate->writeToFile(saved, QStringLiteral("Quarl Mobile Datafile"), &error), qPrintable(error));
    const QVariantMap root = readRoot(saved);
    const QVariantMap records = root.value(QStringLiteral("Records")).toMap();
    QCOMPARE(records.size(), 1);
    const QVariantList catalog = root.value(QStringLiteral("Catalog")).toList();
    QCOMPARE(catalog.size(), 1);
    QCOMPARE(catalog.first().toMap().value(QStringLiteral("Identifier")).toString(), records.firstKey());
    const QVariantMap settings = root.value(QStringLiteral("Settings")).toMap();
    const QVariantMap original = readRoot(path).value(QStringLiteral("Settings")).toMap();
    QCOMPARE(settings.value(QStringLiteral("Fields")), original.value(QStringLiteral("Fields")));
    QCOMPARE(settings.value(QStringLiteral("AutoAddPrefix")).toString(), QStringLiteral("N-"));
    QCOMPARE(settings.value(QStringLiteral("TextName")).toString(), QStringLiteral("Notes"));
    QCOMPARE(settings.value(QStringLiteral("SyncID")).toString(), QString());
    QVERIFY(settings.value(QStringLiteral("DeletedRecords")).toList().isEmpty());
    // The key itself must be missing, whereas the SyncID check above also accepts an empty string.
    QVERIFY(!settings.contains(QStringLiteral("MostRecentRecord")));
    // The original is untouched.
    QCOMPARE(document->settings()->syncID(), QStringLiteral("PAIR-1"));
    QCOMPARE(document->records()->count(), 5);
}

// Supplies main() with the application object that the windows need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDatafileCommands)
#include "tst_datafilecommands.moc"
