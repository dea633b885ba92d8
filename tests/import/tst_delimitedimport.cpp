// The text imports: reading a source in any of its encodings and line ends (files made by uconv,
// unix2dos, sqlite3, Python's csv module and the fortune files), the options dialog's destinations on
// real windows, and tab- and custom-delimited records put into a new or the front datafile.

#include "importwindow_helpers.h"
#include "Fifos.h"
#include "FileCapabilities.h"
#include "categories/HXTextReading.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "export/DatafileExport.h"
#include "import/ImportEntourageContactsController.h"
#include "import/ImportCustomDelimitedController.h"
#include "import/ImportFrame.h"
#include "import/ImportWindow.h"
#include "import/ImportTabDelimitedSheetController.h"
#include "import/formats/DelimitedText.h"
#include "platform/HXPropertyList.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using ImportWindowTest::editor;
using ImportWindowTest::newestEditor;
using ImportWindowTest::shownAlert;

namespace {
// The macro must expand to a string literal, since it is joined to the next literal at compile
// time. The closing slash lets fixture() append a relative name such as "tools/binary.txt"
// directly.
const QString Fixtures = QStringLiteral(QUARL_FIXTURES_DIR "/import/");

QString fixture(const char *name)
{
    return Fixtures + QLatin1String(name);
}

using Rows = QList<QStringList>;

// Decodes each literal as UTF-8, so expected values may hold accented letters. An empty literal
// stays in the list as an empty string, which the tests use for an empty field.
QStringList L(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Builds a table from nested literals through L(). The rows need not have equal lengths, and
// nothing here pads a short one.
QList<QStringList> R(std::initializer_list<std::initializer_list<const char *>> rows)
{
    QList<QStringList> list;
    for (const auto &row : rows)
        list.append(L(row));
    return list;
}

// One table is the expectation for every encoding fixture, which works because all its letters
// exist in Windows-1252, ISO-8859-1 and Mac Roman as well as in Unicode. Its first row is the
// header, so a test that imports with field names compares the records with mid(1). The quotation
// marks in the first note are part of the value.
const Rows &accentedRows()
{
    static const Rows rows { { QStringLiteral("Name"), QStringLiteral("City"), QStringLiteral("Note") },
        { QStringLiteral("José Núñez"), QStringLiteral("Zürich"), QStringLiteral("\"quoted\" café") },
        { QStringLiteral("Anaïs Çelik"), QStringLiteral("São Paulo"), QStringLiteral("crème brûlée") },
        { QStringLiteral("Åsa Öberg"), QStringLiteral("Målmö"), QStringLiteral("façade") } };
    return rows;
}

// Splits text with the same line and tab functions that the tests are about, with no limit on the
// values of a line. The loops yield views, so each value is copied into a QString before it is
// kept.
Rows rowsOf(const QString &text)
{
    Rows rows;
    for (QStringView line : HXTextReading::lines(text)) {
        QStringList values;
        for (QStringView value : DelimitedText::tabValues(line))
            values.append(value.toString());
        rows.append(values);
    }
    return rows;
}

/// Records of the selection in catalog order, each as its field values in field order then its text.
Rows recordRows(EditorWindowController *window)
{
    Rows rows;
    // Values are looked up by the field's Identifier rather than its name, so this works for
    // fields named by the source, numbered ones and the front datafile's own.
    const QVariantList fields = window->settings()->fields();
    for (int i = 0; i < window->catalog()->countSelected(); ++i) {
        const std::shared_ptr<RecordData> record = window->recordAtIndex(i);
        QStringList row;
        for (const QVariant &field : fields)
            row.append(record->fieldValue(field.toMap().value(QStringLiteral("Identifier")).toString()));
        // The text is added only when there is some, so the row length varies: with three fields a
        // row has three entries without text and four with it. In a datafile without fields, a row
        // is just the text, or empty.
        if (!record->textString().isEmpty())
            row.append(record->textString());
        rows.append(row);
    }
    return rows;
}
} // namespace

// Runs the importers against real windows. Qt Test calls init() and cleanup() around each test
// function and around each of its data rows, so every row gets its own folder and no open
// documents. The dialogs are different: they come from HXSheetController's pool, and a later
// import can meet the same dialog again, with what it remembers.
class TestDelimitedImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsEveryEncoding_data();
    void readsEveryEncoding();
    void tabValues_data();
    void tabValues();
    void customPieces_data();
    void customPieces();

    void dialogStates();
    void newDatafileWithNames();
    void newDatafileNumberedAndMalformed();
    void appendAndMergeTwice();
    void cancelChangesNothing();
    void emptyAndUnreadableSources_data();
    void emptyAndUnreadableSources();
    void headerOnlyFile();
    void randomBytesRefused_data();
    void randomBytesRefused();
    void ownUtf16ExportImportsUnchanged();
    void toolOutputs_data();
    void toolOutputs();
    void customDelimitedFortunes();
    void customDelimitedEdges();

private:
    // The settings given here replace entries of the contacts fixture's own Settings one key at a
    // time. A test that opens a second datafile in the same folder passes another name, or the
    // first file is overwritten.
    DatafileDocument *openDatafile(const QVariantMap &settings = {}, const QString &name = QStringLiteral("front.qmx"));
    ImportTabDelimitedSheetController *openTabDialog(const QString &path);
    /// Starts the tab-delimited ("tab"), custom-delimited ("custom") or contacts import of the file.
    HXSheetController *startImport(const QString &importer, const QString &path);

    // Replaced in init(), which destroys the previous folder and its files, so no path may be
    // carried from one data row to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The paths handed out by the save panel hook, in order. Its size tells a test how many times
    // a save panel was asked for, and it also numbers the next file.
    QStringList m_savedTo;
};

// Runs once, before any datafile is opened: the document type and the window class have to be
// registered by then. The alert hook answers 1 to each request it gets, so no test waits there for
// a person. The import reports are checked separately, as message boxes found by shownAlert().
void TestDelimitedImport::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    // As the application's menus do at launch: the router then follows which window is main.
    HXActionRouter::sharedRouter().route(new QAction(this));
}

void TestDelimitedImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_savedTo.clear();
    HXDocumentController::setSavePanelHook([this](const HXSavePanelRequest &) {
        // The size is read before the path is appended, so the first save gets imported-0.qmx and
        // the second imported-1.qmx, and two saves in one test never share a file.
        const QString path = m_dir->filePath(QStringLiteral("imported-%1.qmx").arg(m_savedTo.size()));
        m_savedTo.append(path);
        return path;
    });
}

void TestDelimitedImport::cleanup()
{
    // Alerts go first, then dialogs, then documents, so nothing modal is left over the windows
    // when they close. The loop asks again after each box because more than one may be up.
    while (QMessageBox *box = shownAlert())
        box->done(0);
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Objects passed to deleteLater() are normally destroyed only when control returns to the
    // event loop. Sending those events here destroys them now, so a closed window cannot linger
    // into the next test and be found there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The hook captures this, so it must not stay behind after the last test. It is removed last
    // because dismissing a report above can still bring on the save that waited for it, and that
    // save needs a path.
    HXDocumentController::setSavePanelHook({});
}

// Writes a changed copy of the contacts fixture into the test's folder and opens the copy, so
// saving or merging never touches the fixture. Returns null when the copy cannot be written or
// what opens is not a DatafileDocument.
DatafileDocument *TestDelimitedImport::openDatafile(const QVariantMap &settings, const QString &name)
{
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(QStringLiteral("Settings"), merged);
    const QString path = m_dir->filePath(name);
    if (!HXPropertyList::writeFile(path, root))
        return nullptr;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true));
    if (document && document->windowForSheet()) {
        // The import dialog offers the front datafile as a destination, so the window has to be
        // active before a test opens the dialog. If it does not become active in time there is
        // only a warning, and a later check on the offered destinations may then fail for that
        // reason.
        document->windowForSheet()->activateWindow();
        if (!QTest::qWaitForWindowActive(document->windowForSheet()))
            qWarning("window not active");
    }
    return document;
}

// Returns null when the import ended without showing its dialog, as it does for a source it
// refuses. Tests that expect a refusal call startImport() instead, which returns the dialog object
// either way.
ImportTabDelimitedSheetController *TestDelimitedImport::openTabDialog(const QString &path)
{
    auto *sheet = HXSheetController::controller<ImportTabDelimitedSheetController>();
    sheet->importTabDelimitedFileAtPath(this, path);
    return sheet->isVisible() ? sheet : nullptr;
}

// All twelve files should read as the same table, so a row needs only a path. The file name
// doubles as the row name and shows which encoding or line end failed.
void TestDelimitedImport::readsEveryEncoding_data()
{
    QTest::addColumn<QString>("file");
    for (const char *name : { "encodings/utf8.txt", "encodings/utf8-bom.txt", "encodings/utf16le-bom.txt",
             "encodings/utf16be-bom.txt", "encodings/utf32le-bom.txt", "encodings/utf32be-bom.txt",
             "encodings/windows-1252.txt", "encodings/iso-8859-1.txt", "encodings/macintosh.txt", "lineends/lf.txt",
             "lineends/crlf.txt", "lineends/cr.txt" })
        QTest::newRow(name) << fixture(name);
}

void TestDelimitedImport::readsEveryEncoding()
{
    QFETCH(QString, file);
    const std::optional<QString> text = HXTextReading::readFile(file);
    // Has to come before the dereference below, since readFile() returns an empty optional when it
    // gives no text.
    QVERIFY(text);
    // Exact comparison also catches leftovers: a byte-order mark that was not removed would stick
    // to "Name", and a carriage return that was not treated as part of the line end would stick to
    // the last value of a row.
    QCOMPARE(rowsOf(*text), accentedRows());
}

void TestDelimitedImport::tabValues_data()
{
    QTest::addColumn<QString>("line");
    // A maximum of -1 stands for no limit. Any other number here is the most values a line may
    // give, and a line with more has the rest dropped and reports it.
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("empty value inside") << "x\t\ty" << -1 << L({ "x", "", "y" }) << false;
    QTest::newRow("quotes and spaces kept") << "\" a \"\t b " << -1 << L({ "\" a \"", " b " }) << false;
    // An empty line is one empty value, not none. That is why a blank line in a source becomes a
    // record with empty fields rather than being skipped.
    QTest::newRow("empty line") << "" << 3 << L({ "" }) << false;
    // With a maximum of 2, "a", "b" and "c" give the first two and set the flag. The next two rows
    // hold exactly two values, the second of them ending in a tab, and must not set it.
    QTest::newRow("too many") << "a\tb\tc" << 2 << L({ "a", "b" }) << true;
    QTest::newRow("exactly enough") << "a\tb" << 2 << L({ "a", "b" }) << false;
    QTest::newRow("trailing tab") << "a\t" << 2 << L({ "a", "" }) << false;
}

void TestDelimitedImport::tabValues()
{
    QFETCH(QString, line);
    QFETCH(int, maximum);
    QFETCH(QStringList, values);
    QFETCH(bool, truncated);
    // Starts out false, so the rows that expect false hold whether the function writes the flag or
    // leaves it alone.
    bool wasTruncated = false;
    QStringList got;
    for (QStringView value : DelimitedText::tabValues(line, maximum, &wasTruncated))
        got.append(value.toString());
    QCOMPARE(got, values);
    QCOMPARE(wasTruncated, truncated);
}

void TestDelimitedImport::customPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("pieces");
    // Only the delimiter itself is removed. The line breaks on either side of it stay with their
    // pieces, so the first ends in one and the second begins with one.
    QTest::newRow("delimiter on its own line") << "one\n###\ntwo" << "###" << L({ "one\n", "\ntwo" });
    // The text starts and ends with a delimiter and has two in a row in the middle. Each of these
    // places would give an empty piece, and all are dropped, leaving "a" and "b".
    QTest::newRow("runs and edges make no empty piece") << "##a####b##" << "##" << L({ "a", "b" });
    QTest::newRow("case counts") << "aXbxc" << "x" << L({ "aXb", "c" });
    QTest::newRow("LF does not match CR") << "a\rb" << "\n" << L({ "a\rb" });
    // An empty delimiter splits nothing: the whole text comes back as one piece with its outer
    // spaces kept.
    QTest::newRow("empty delimiter") << " whole " << "" << L({ " whole " });
    QTest::newRow("only delimiters") << "%%%%" << "%" << QStringList();
}

void TestDelimitedImport::customPieces()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, pieces);
    QStringList got;
    for (QStringView piece : DelimitedText::customPieces(text, delimiter))
        got.append(piece.toString());
    QCOMPARE(got, pieces);
}

void TestDelimitedImport::dialogStates()
{
    const QString fourColumns = m_dir->filePath(QStringLiteral("four.txt"));
    QFile file(fourColumns);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a\tb\tc\td\n");
    file.close();
    const QString threeColumns = fixture("tools/sqlite-tabs.txt");

    // QVERIFY and QCOMPARE return from the function they stand in, here the lambda. A failed check
    // therefore skips the rest of this call, including the cancel, while the test goes on to its
    // next call; cleanup() cancels a dialog left open.
    const auto check = [&](const QString &source, bool offered, const QString &name) {
        ImportTabDelimitedSheetController *sheet = openTabDialog(source);
        QVERIFY(sheet);
        // Both options are checked on every opening: each time the dialog starts with a new
        // datafile as the destination and with the first line treated as a record.
        QVERIFY(sheet->createNewIsOn());
        QVERIFY(!sheet->namesInFirstRecordIsOn());
        QCOMPARE(sheet->appendToCurrentButton()->isEnabled(), offered);
        QCOMPARE(sheet->mergeIntoCurrentButton()->isEnabled(), offered);
        QCOMPARE(sheet->currentDatafileNameField()->text(), name);
        // The dialog is a window of its own, without a parent, and blocks the whole application.
        // It has to open this way even when no datafile window exists, as in the first call below.
        QVERIFY(sheet->parentWidget() == nullptr);
        QCOMPARE(sheet->windowModality(), Qt::ApplicationModal);
        sheet->cancel();
    };
    const QString none = QStringLiteral("<No suitable datafile open>");
    check(threeColumns, false, none); // no datafile open

    DatafileDocument *front = openDatafile();
    QVERIFY(front);
    check(threeColumns, true, QStringLiteral("front.qmx"));
    check(fourColumns, false, none); // 4 columns, 3 fields

    // A clone in front, and a datafile opened read-only, take nothing.
    auto *clone = new EditorWindowController();
    front->addWindowController(clone);
    clone->setIsClone(true);
    clone->prepare();
    clone->showWindow();
    clone->mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(clone->mainWindow()));
    // Makes sure the clone really is what the import sees in front. Without this, the refusal that
    // follows could come from finding no front window at all.
    QCOMPARE(ImportFrame::frontDatafile(), ImportWindow::of(clone));
    check(threeColumns, false, none);
    // Closes the ordinary datafile and its clone, so that the read-only one opened next is the
    // only candidate and a refusal can be due to nothing else.
    HXDocumentController::sharedDocumentController().closeAllDocuments();

    DatafileDocument *readOnly = openDatafile({ { QStringLiteral("ReadOnly"), true } }, QStringLiteral("ro.qmx"));
    QVERIFY(readOnly && readOnly->openedReadOnly());
    check(threeColumns, false, none);
}

// Follows one import to its end: the first line becomes the field names, the other three become
// records, and the new datafile is saved to the path from the hook. The file is then read back, so
// the check covers what was written as well as what the window holds.
void TestDelimitedImport::newDatafileWithNames()
{
    ImportTabDelimitedSheetController *sheet = openTabDialog(fixture("encodings/windows-1252.txt"));
    QVERIFY(sheet);
    QCOMPARE(sheet->incomingFieldCount(), 3);
    sheet->namesInFirstRecordButton()->setChecked(true);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);

    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    QCOMPARE(window->fieldNames(), accentedRows().first());
    QCOMPARE(recordRows(window), accentedRows().mid(1)); // no empty first record
    // The current record after the import is the first imported one, not the last or an empty one.
    QCOMPARE(window->currentRecord()->fieldValue(window->settings()->fields().first().toMap().value(QStringLiteral("Identifier")).toString()),
        QStringLiteral("José Núñez"));
    QVERIFY(window->currentRecord()->needsSync());
    // Saved at once through the save panel.
    QCOMPARE(m_savedTo.size(), 1);
    const QVariantMap root = HXPropertyList::readFile(m_savedTo.first()).toMap();
    QCOMPARE(root.value(QStringLiteral("Records")).toMap().size(), 3);
    QCOMPARE(root.value(QStringLiteral("Catalog")).toList().size(), 3);
    QVERIFY(!window->datafileDocument()->isDocumentEdited());
}

void TestDelimitedImport::newDatafileNumberedAndMalformed()
{
    const QString path = m_dir->filePath(QStringLiteral("ragged.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Five lines: the last line feed ends the blank fifth line and does not start a sixth. The
    // first line has two values, so the datafile gets two fields. The third line has three, and
    // its "e" is dropped; "f" and the blank lines are filled up with empty values.
    file.write("a\tb\n\nc\td\te\nf\n\n");
    file.close();
    ImportTabDelimitedSheetController *sheet = openTabDialog(path);
    QVERIFY(sheet);
    sheet->okay();
    EditorWindowController *window = newestEditor();
    // The names are numbers counted from 1 because the option to take names from the first line is
    // left off, so "a" and "b" are a record.
    QCOMPARE(window->fieldNames(), QStringList({ QStringLiteral("1"), QStringLiteral("2") }));
    QCOMPARE(recordRows(window),
        R({ { "a", "b" }, { "", "" }, { "c", "d" }, { "f", "" }, { "", "" } }));
    // Too many tabs: the report, and the new datafile stays unsaved.
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("Tab-delimited source contained some malformed records."));
    QCOMPARE(shownAlert()->informativeText(),
        QStringLiteral("Some records contained too many tabs. As a result, some data may have been omitted."));
    QVERIFY(m_savedTo.isEmpty());
    QVERIFY(window->datafileDocument()->isDocumentEdited());
    QVERIFY(window->datafileDocument()->fileName().isEmpty());
}

void TestDelimitedImport::appendAndMergeTwice()
{
    DatafileDocument *front = openDatafile();
    EditorWindowController *window = editor(front);
    const Rows before = recordRows(window);
    const QString source = fixture("tools/sqlite-tabs.txt");

    ImportTabDelimitedSheetController *sheet = openTabDialog(source);
    sheet->appendToCurrentButton()->setChecked(true);
    sheet->namesInFirstRecordButton()->setChecked(true);
    sheet->okay();
    // The header line of the source is missing here because the dialog was told to take names from
    // it. On this path those names are dropped and values go to the fields by position, so London
    // ends up under Email.
    const Rows imported = R({ { "Ada Lovelace", "555-0101", "London" }, { "Grace \"Amazing\" Hopper", "555-0102", "" },
        { "Alan Turing", "", "Wilmslow" } });
    QCOMPARE(recordRows(window), before + imported);
    QVERIFY(front->isDocumentEdited());
    QCOMPARE(window->fieldNames(), L({ "Name", "Phone", "Email" })); // the datafile's own names
    // Appending adds to the end and leaves the current record at the first one. No save panel
    // appears either: an open datafile is only marked as edited, and saving it is left to the
    // user.
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QVERIFY(m_savedTo.isEmpty());

    // Merging the same file twice leaves one copy of each record.
    for (int round = 0; round < 2; ++round) {
        // The three records are already there from the append, so even the first round has to
        // recognise them as duplicates. The count stays at 5 + 3 = 8 in both rounds.
        sheet = openTabDialog(source);
        QVERIFY(sheet->mergeIntoCurrentButton()->isEnabled());
        sheet->mergeIntoCurrentButton()->setChecked(true);
        sheet->namesInFirstRecordButton()->setChecked(true);
        sheet->okay();
        QCOMPARE(window->catalog()->count(), before.size() + imported.size());
    }
    // Both tables are sorted because the check is about which records exist, not where the merge
    // puts them. Duplicates would still show, as sorting keeps them.
    Rows merged = recordRows(window);
    Rows expected = before + imported;
    std::sort(merged.begin(), merged.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(merged, expected);

    // Saves to the datafile's own file and reads it back, so the number of stored records is
    // checked too, apart from the window's catalog.
    QVERIFY(front->saveDocument());
    const QVariantMap root = HXPropertyList::readFile(front->fileName()).toMap();
    QCOMPARE(root.value(QStringLiteral("Records")).toMap().size(), before.size() + imported.size());
}

void TestDelimitedImport::cancelChangesNothing()
{
    DatafileDocument *front = openDatafile();
    const int documents = int(HXDocumentController::sharedDocumentController().documents().size());
    ImportTabDelimitedSheetController *sheet = openTabDialog(fixture("tools/sqlite-tabs.txt"));
    // Choosing a destination before pressing Escape shows that the choice by itself does nothing.
    // The datafile keeps its five records and is not marked as edited, and no document is added.
    sheet->appendToCurrentButton()->setChecked(true);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(int(HXDocumentController::sharedDocumentController().documents().size()), documents);
    QCOMPARE(editor(front)->catalog()->count(), 5);
    QVERIFY(!front->isDocumentEdited());
}

// The source column holds a keyword, not a path, because Qt Test calls a data function before the
// init() of its rows: the folder that will hold the file does not exist yet. The test function
// turns the keyword into a path.
void TestDelimitedImport::emptyAndUnreadableSources_data()
{
    QTest::addColumn<QString>("importer");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason"); // of the cannot-read alert; empty: the empty-import report
    QTest::newRow("empty") << "tab"
                           << "empty" << QString();
    QTest::newRow("binary") << "tab"
                            << "binary" << QString();
    QTest::newRow("missing") << "tab"
                             << "missing" << QString();
    QTest::newRow("FIFO") << "tab"
                          << "fifo" << QString();
    // A file the user may not read says so, in every text import.
    for (const char *importer : { "tab", "custom", "contacts" })
        QTest::addRow("%s: no read permission", importer)
            << QString::fromLatin1(importer) << "locked" << QStringLiteral("Permission denied");
}

void TestDelimitedImport::emptyAndUnreadableSources()
{
    QFETCH(QString, importer);
    QFETCH(QString, source);
    QFETCH(QString, reason);
    // Used as it stands for the "missing" row: nothing creates this file. The other keywords
    // replace the path below.
    QString path = m_dir->filePath(QStringLiteral("nothing-here.txt"));
    if (source == QLatin1String("binary")) {
        path = fixture("tools/binary.txt");
    } else if (source == QLatin1String("empty") || source == QLatin1String("locked")) {
        path = m_dir->filePath(source + QStringLiteral(".txt"));
        QFile file(path);
        // Opening for writing creates the file, and this is all the "empty" row needs.
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (source == QLatin1String("locked")) {
            file.write("Name\tPhone\nAda\t555\n");
            // Mode bits are checked when a file is opened, so this open file can still flush its
            // contents afterwards, while a later open is refused.
            QVERIFY(file.setPermissions(QFileDevice::Permissions()));
        }
    }
    // Opening a FIFO for reading normally blocks until something opens it for writing, so an
    // importer that simply opened the path could hang. The object lives to the end of the function
    // because its state is asked for once more after the report has been checked.
    std::optional<TestSupport::FifoWithWatchdog> fifo;
    if (source == QLatin1String("fifo")) {
        path = m_dir->filePath(QStringLiteral("pipe.txt"));
        fifo.emplace(path);
        QVERIFY(fifo->made());
    }
    HXSheetController *sheet = nullptr;
    {
        // The block covers both the trial open and the import, so the two run under the same
        // conditions. If the trial open succeeds, the permission alert cannot be expected and the
        // row is skipped.
        TestSupport::WithoutFileCapabilities asAnotherUser;
        if (source == QLatin1String("locked") && QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads files of mode 000 all the same");
        sheet = startImport(importer, path);
    }
    QVERIFY(!sheet->isVisible()); // no dialog
    QTRY_VERIFY(shownAlert());
    if (reason.isEmpty()) {
        QCOMPARE(shownAlert()->text(), QStringLiteral("No records were imported."));
        QCOMPARE(
            shownAlert()->informativeText(), QStringLiteral("Either the file was empty, or it had the wrong format."));
    } else {
        QCOMPARE(
            shownAlert()->text(), QStringLiteral("The file \"%1\" cannot be read.").arg(QFileInfo(path).fileName()));
        QCOMPARE(shownAlert()->informativeText(), path + QStringLiteral(": ") + reason);
    }
    QCOMPARE(shownAlert()->buttons().size(), 1);
    QCOMPARE(shownAlert()->buttons().first()->text(), QStringLiteral("OK"));
    // Checked only after the report is up, when the import has finished with the path.
    if (fifo)
        QVERIFY(!fifo->released());
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
}

// Returns the dialog object whether or not it was shown, so callers can check that it stayed
// hidden. A name other than "tab" or "custom" falls through to the contacts importer, so a
// misspelt one in a data row would test that instead of failing.
HXSheetController *TestDelimitedImport::startImport(const QString &importer, const QString &path)
{
    if (importer == QLatin1String("tab")) {
        auto *tab = HXSheetController::controller<ImportTabDelimitedSheetController>();
        tab->importTabDelimitedFileAtPath(this, path);
        return tab;
    }
    if (importer == QLatin1String("custom")) {
        auto *custom = HXSheetController::controller<ImportCustomDelimitedController>();
        custom->importCustomDelimitedFileAtPath(this, path);
        return custom;
    }
    auto *contacts = HXSheetController::controller<ImportEntourageContactsController>();
    contacts->importEntourageContactsFileAtPath(this, path);
    return contacts;
}

void TestDelimitedImport::randomBytesRefused_data()
{
    QTest::addColumn<QString>("importer");
    QTest::newRow("tab-delimited") << "tab";
    QTest::newRow("custom-delimited") << "custom";
    QTest::newRow("contacts") << "contacts";
}

void TestDelimitedImport::randomBytesRefused()
{
    // 5,000 random bytes (a fixed seed) are no text: the report before any dialog, and nothing made.
    QFETCH(QString, importer);
    const QString path = QStringLiteral(QUARL_FIXTURES_DIR "/shared/textreading/random.txt");
    HXSheetController *sheet = startImport(importer, path);
    QVERIFY(!sheet->isVisible());
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("No records were imported."));
    QCOMPARE(shownAlert()->informativeText(), QStringLiteral("Either the file was empty, or it had the wrong format."));
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
}

void TestDelimitedImport::ownUtf16ExportImportsUnchanged()
{
    // The tab-delimited export in UTF-16 (little-endian, with a byte-order mark) holds NUL bytes and is
    // text: imported with its names, the new datafile exports the very same bytes.
    const auto exportTab = [](EditorWindowController *window, const QString &path, bool withText) {
        DatafileExport::Records records;
        for (int i = 0; i < window->catalog()->countSelected(); ++i)
            records.push_back(window->recordAtIndex(i));
        DatafileExport::TabDelimitedOptions options;
        options.utf16 = true;
        // The two exports differ here. The first writes the records' text as a further column,
        // which the import turns into an ordinary field. The second therefore leaves the text out,
        // or the file would gain a column and its bytes could not match.
        options.fieldContentOnly = !withText;
        const QVariantList fields = window->settings()->fields();
        const QString textName = window->settings()->textName();
        QString error;
        return DatafileExport::writeFile(path, true, [&](DatafileExport::EncodedWriter &out) {
            DatafileExport::writeTabDelimited(out, fields, textName, records, options);
        }, &error);
    };
    DatafileDocument *front = openDatafile();
    QVERIFY(front);
    EditorWindowController *source = editor(front);
    const QString exported = m_dir->filePath(QStringLiteral("export.tab.txt"));
    QVERIFY(exportTab(source, exported, true));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // FF FE is the little-endian UTF-16 byte-order mark. The NUL bytes checked next are the high
    // halves of the ASCII characters, and they are what could make this file look binary to a
    // reader.
    QVERIFY(bytes.startsWith("\xff\xfe"));
    QVERIFY(bytes.contains('\0'));

    ImportTabDelimitedSheetController *sheet = openTabDialog(exported);
    QVERIFY(sheet);
    sheet->namesInFirstRecordButton()->setChecked(true);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);
    EditorWindowController *imported = newestEditor();
    // If no new datafile had been made, newestEditor() could return the source's own window, and
    // comparing its export with itself would prove little.
    QVERIFY(imported && imported != source);
    QCOMPARE(imported->catalog()->countSelected(), source->catalog()->countSelected());
    const QString again = m_dir->filePath(QStringLiteral("again.tab.txt"));
    QVERIFY(exportTab(imported, again, false));
    QFile second(again);
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), bytes);
}

void TestDelimitedImport::headerOnlyFile()
{
    const QString path = m_dir->filePath(QStringLiteral("header.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Name\tPhone\n");
    file.close();
    ImportTabDelimitedSheetController *sheet = openTabDialog(path);
    sheet->namesInFirstRecordButton()->setChecked(true);
    sheet->okay();
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    QCOMPARE(window->fieldNames(), L({ "Name", "Phone" }));
    // The only line is used up as field names, so no records remain. The datafile is made all the
    // same, with one empty record to type into.
    QCOMPARE(window->catalog()->count(), 1); // its one empty record
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("No records were imported."));
    // The save still follows, once the report has been read: its panel never hides the report.
    QVERIFY(m_savedTo.isEmpty());
    // Closing the report is what lets the save go on: no path has been handed out before the click
    // and exactly one after it.
    QTest::mouseClick(shownAlert()->buttons().value(0), Qt::LeftButton);
    QCOMPARE(m_savedTo.size(), 1);
}

void TestDelimitedImport::toolOutputs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Rows>("rows");
    QTest::newRow("sqlite3 -tabs -header") << fixture("tools/sqlite-tabs.txt")
                                           << R({ { "Ada Lovelace", "555-0101", "London" },
                                                  { "Grace \"Amazing\" Hopper", "555-0102", "" },
                                                  { "Alan Turing", "", "Wilmslow" } });
    // Python's excel-tab dialect wraps a value that contains quotes in quotes and doubles those
    // inside. The import does not undo this: the value He said "hi" arrives with its outer quotes
    // and doubled inner ones. Padding spaces are kept as well.
    QTest::newRow("python csv excel-tab") << fixture("tools/python-csv-tab.txt")
                                          << R({ { "Dune", "Frank Herbert", "1965" },
                                                 { "\"He said \"\"hi\"\"\"", "Anon", "" }, { "  padded  ", "x", "2001" } });
}

void TestDelimitedImport::toolOutputs()
{
    QFETCH(QString, file);
    QFETCH(Rows, rows);
    ImportTabDelimitedSheetController *sheet = openTabDialog(file);
    sheet->namesInFirstRecordButton()->setChecked(true);
    sheet->okay();
    QCOMPARE(recordRows(newestEditor()), rows);
}

void TestDelimitedImport::customDelimitedFortunes()
{
    QFile expectedFile(fixture("fortunes/expected.json"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    QStringList expected;
    for (const QJsonValue &value : QJsonDocument::fromJson(expectedFile.readAll()).array())
        expected.append(value.toString());

    auto *sheet = HXSheetController::controller<ImportCustomDelimitedController>();
    sheet->importCustomDelimitedFileAtPath(this, fixture("fortunes/fortunes.txt"));
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->focusWidget(), sheet->delimiterTextView());
    // Return types a line break into the delimiter.
    sheet->delimiterTextView()->clear();
    QTest::keyClicks(sheet->delimiterTextView(), QStringLiteral("%"));
    QTest::keyClick(sheet->delimiterTextView(), Qt::Key_Return);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->delimiterText(), QStringLiteral("%\n"));
    // Plain Return belongs to the delimiter, so Control with Return is the key that accepts the
    // dialog.
    QTest::keyClick(sheet->delimiterTextView(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!sheet->isVisible());

    EditorWindowController *window = newestEditor();
    QCOMPARE(window->currentRecordNumberOfFields(), 0);
    QStringList texts;
    // The datafile has no fields, so each row holds at most the record's text, and joining the row
    // gives that text or an empty string.
    for (const QStringList &row : recordRows(window))
        texts.append(row.join(QString()));
    QCOMPARE(texts, expected);
    QCOMPARE(m_savedTo.size(), 1);

    // The pooled dialog shows the delimiter of the last import.
    sheet = HXSheetController::controller<ImportCustomDelimitedController>();
    sheet->importCustomDelimitedFileAtPath(this, fixture("fortunes/fortunes.txt"));
    QCOMPARE(sheet->delimiterText(), QStringLiteral("%\n"));
    sheet->cancel();
}

void TestDelimitedImport::customDelimitedEdges()
{
    DatafileDocument *front = openDatafile();
    EditorWindowController *window = editor(front);
    const QString path = m_dir->filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Split at "###", this gives an empty piece, "first note\n", "\n", "\nsecond " and another
    // empty piece. The two empty ones are dropped. The piece that is only a line break is not
    // empty, so it becomes a record, and three are added to the five.
    file.write("###first note\n###\n###\nsecond ###");
    file.close();
    auto *sheet = HXSheetController::controller<ImportCustomDelimitedController>();
    sheet->importCustomDelimitedFileAtPath(this, path);
    QVERIFY(sheet->appendToCurrentButton()->isEnabled()); // any front datafile fits
    sheet->delimiterTextView()->setPlainText(QStringLiteral("###"));
    sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();
    QCOMPARE(window->catalog()->count(), 5 + 3);
    QCOMPARE(window->recordAtIndex(5)->textString(), QStringLiteral("first note\n"));
    QCOMPARE(window->recordAtIndex(6)->textString(), QStringLiteral("\n"));
    QCOMPARE(window->recordAtIndex(7)->textString(), QStringLiteral("\nsecond "));

    // Only delimiters: nothing imported, the report, and an empty record to type into.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("######");
    file.close();
    // The delimiter is not set again: the dialog still holds "###" from the import above, and this
    // second part depends on that. The file "######" is then two delimiters with nothing between
    // or around them.
    sheet = HXSheetController::controller<ImportCustomDelimitedController>();
    sheet->importCustomDelimitedFileAtPath(this, path);
    sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("No records were imported."));
    // Eight records from before plus the one empty record, which has also become the current one.
    QCOMPARE(window->catalog()->count(), 9);
    QVERIFY(EditorWindowController::isEmpty(window->currentRecord().get()));
}

// The class is declared in a source file, so the output of moc has to be included at its end for
// Q_OBJECT to link. The macro supplies main() and the application object.
QTEST_MAIN(TestDelimitedImport)
#include "tst_delimitedimport.moc"
