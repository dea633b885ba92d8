// The folder-of-text-files import on real windows: which entries are text files, the file-name
// values, new and front datafiles as destinations, merging, an empty folder and cancelling, each
// datafile read back from its saved file.

#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportTextFilesController.h"
#include "importwindow_helpers.h"
#include "FileCapabilities.h"
#include "platform/HXPropertyList.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace {
const QString Notes = QStringLiteral(QUARL_FIXTURES_DIR "/import/textfolder/notes");
// The folder has to exist and be readable but hold no .txt or .text name, so that listing it
// succeeds with an empty list.
const QString NoTextFiles = QStringLiteral(QUARL_FIXTURES_DIR "/import/textfolder/none");

using namespace ImportWindowTest;

/// The texts of the notes folder's text files, by name case-insensitively; program.txt is no text.
const QStringList &noteTexts()
{
    // Runs parallel to noteValues(): index 2 is empty.txt, whose null QString compares equal to an
    // empty text. There are five texts for six listed names, as program.txt yields no record.
    static const QStringList texts { QStringLiteral("Alpha note\nsecond line\n"), QStringLiteral("Bravo note"),
        QString(), QStringLiteral("café crème\n"), QStringLiteral("milk\neggs\n") };
    return texts;
}

// The expected file-name values, in the same order as noteTexts(). Only the last extension is
// dropped, so list.old.txt gives the folder path followed by /list.old.
QStringList noteValues()
{
    QStringList values;
    for (const char *name : { "a", "b", "empty", "Latin", "list.old" })
        values.append(Notes + QLatin1Char('/') + QLatin1String(name));
    return values;
}
} // namespace

// Drives the importer through its dialog and compares the records of whole windows. Rows hold the
// field values first and the record's text last, so a row without fields is the text alone.
class TestTextFilesImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textFileNames_data();
    void textFileNames();
    void fileNameValue_data();
    void fileNameValue();
    void folderEntries();
    void dialogFit_data();
    void dialogFit();
    void newDatafile_data();
    void newDatafile();
    void appendWithFileNamesAndMerge();
    void folderWithoutTextFiles_data();
    void folderWithoutTextFiles();
    void cancelChangesNothing();
    void unreadableFolderRefused_data();
    void unreadableFolderRefused();
    void nameThatIsNotUtf8();

private:
    DatafileDocument *openDatafile(const QVariantMap &settings = {}) { return m_windows.openDatafile(settings); }
    ImportTextFilesController *openDialog(const QString &folder, bool withFileNames);

    // One object serves the whole run, and init() and cleanup() are called on it around each test.
    Windows m_windows;
};

void TestTextFilesImport::initTestCase()
{
    Windows::initTestCase(this);
}

void TestTextFilesImport::init()
{
    // Qt Test calls this before every data row, not once per function. newDatafile relies on that:
    // it expects exactly one saved file in both of its rows.
    m_windows.init();
}

void TestTextFilesImport::cleanup()
{
    m_windows.cleanup();
}

// Returns null when the import call leaves no dialog on screen, which is how a refused folder
// shows itself to the tests. The sheet comes from HXSheetController and is not deleted by the
// tests.
ImportTextFilesController *TestTextFilesImport::openDialog(const QString &folder, bool withFileNames)
{
    auto *sheet = HXSheetController::controller<ImportTextFilesController>();
    sheet->importFolderOfTextFilesAtPath(this, folder, withFileNames);
    return sheet->isVisible() ? sheet : nullptr;
}

void TestTextFilesImport::textFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("text");
    QTest::newRow("txt") << "a.txt" << true;
    QTest::newRow("text") << "b.text" << true;
    // The extension is compared with case, unlike the order of the listing, which ignores it.
    QTest::newRow("upper case TXT") << "c.TXT" << false;
    QTest::newRow("mixed case Text") << "c.Text" << false;
    QTest::newRow("rtf") << "d.rtf" << false;
    QTest::newRow("no extension") << "README" << false;
    // Only what follows the last dot counts: list.old.txt is a text file, while a.txt.bak further
    // down is not.
    QTest::newRow("two dots") << "list.old.txt" << true;
    QTest::newRow("txt inside the name") << "a.txt.bak" << false;
    QTest::newRow("bare txt") << "txt" << false;
    // Nothing has to stand before the dot, but the dot itself is required, as the bare name txt
    // above shows.
    QTest::newRow("dot only") << ".txt" << true;
    QTest::newRow("texts") << "a.texts" << false;
}

void TestTextFilesImport::textFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, text);
    QCOMPARE(ImportTextFilesController::isTextFileName(name), text);
}

void TestTextFilesImport::fileNameValue_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("full path, no extension") << "/Users/ann/Notes" << "Shopping.txt" << "/Users/ann/Notes/Shopping";
    QTest::newRow("up to the last dot") << "/home/ann" << "list.old.txt" << "/home/ann/list.old";
    QTest::newRow("text extension") << "/tmp/x y" << "Plan B.text" << "/tmp/x y/Plan B";
    // Cutting ".txt" at its last dot leaves an empty name, so the value is the folder and the
    // slash alone.
    QTest::newRow("hidden name") << "/n" << ".txt" << "/n/";
}

void TestTextFilesImport::fileNameValue()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(ImportTextFilesController::fileNameValue(folder, name), value);
}

void TestTextFilesImport::folderEntries()
{
    // Subfolders (one even named like a text file) are not entered; upper-case TXT does not count.
    QStringList names;
    // The optional separates two outcomes: a list, possibly empty, for a folder that could be
    // read, and no value for one that could not.
    const std::optional<QList<ImportTextFilesController::TextFile>> files = ImportTextFilesController::textFiles(Notes);
    QVERIFY(files);
    for (const ImportTextFilesController::TextFile &file : *files)
        names.append(file.name);
    // The order ignores case: with case, Latin.txt would come first, as capitals sort before small
    // letters. program.txt is listed because only the name is judged here; its content is turned
    // down later, during the import.
    QCOMPARE(names,
        QStringList({ QStringLiteral("a.txt"), QStringLiteral("b.text"), QStringLiteral("empty.txt"),
            QStringLiteral("Latin.txt"), QStringLiteral("list.old.txt"), QStringLiteral("program.txt") }));
    QVERIFY(ImportTextFilesController::textFiles(NoTextFiles).value().isEmpty());
    int error = 0;
    // The second argument is optional and receives the errno value of the failed listing, here
    // that of a path that does not exist.
    QVERIFY(!ImportTextFilesController::textFiles(m_windows.dir().filePath(QStringLiteral("missing")), &error));
    QCOMPARE(error, ENOENT);
}

void TestTextFilesImport::dialogFit_data()
{
    QTest::addColumn<bool>("withFileNames");
    QTest::addColumn<bool>("noFields");
    QTest::addColumn<bool>("offered");
    QTest::newRow("texts, fields") << false << false << true;
    QTest::newRow("texts, no fields") << false << true << true;
    QTest::newRow("file names, fields") << true << false << true;
    // The one combination that is not offered: a file name is stored in a field, and this datafile
    // has none to take it. Without file names only the record's text is needed, so the fields do
    // not matter.
    QTest::newRow("file names, no fields") << true << true << false;
}

void TestTextFilesImport::dialogFit()
{
    QFETCH(bool, withFileNames);
    QFETCH(bool, noFields);
    QFETCH(bool, offered);
    const QString none = QStringLiteral("<No suitable datafile open>");

    // No datafile open: only a new datafile.
    ImportTextFilesController *sheet = openDialog(Notes, withFileNames);
    QVERIFY(sheet);
    QVERIFY(sheet->createNewIsOn());
    QVERIFY(!sheet->appendToCurrentButton()->isEnabled());
    QCOMPARE(sheet->currentDatafileNameField()->text(), none);
    QCOMPARE(sheet->folderPath(), Notes); // held, not read, while the dialog is up
    QCOMPARE(sheet->windowModality(), Qt::ApplicationModal);
    sheet->cancel();
    // Cancelling has to drop the held folder, since the same kind of sheet is fetched again
    // further down for another run.
    QVERIFY(sheet->folderPath().isEmpty());

    QVariantMap settings;
    // An explicit empty list makes a datafile without fields. When the key is left out, the
    // datafile has to come with at least one field, which the comparison after opening confirms
    // for both cases.
    if (noFields)
        settings.insert(QStringLiteral("Fields"), QVariantList());
    DatafileDocument *front = openDatafile(settings);
    QVERIFY(front);
    QCOMPARE(editor(front)->currentRecordNumberOfFields() == 0, noFields);
    sheet = openDialog(Notes, withFileNames);
    QVERIFY(sheet);
    // A new datafile stays the preselected destination even when the front one is suitable, so the
    // append and merge tests have to check their button themselves.
    QVERIFY(sheet->createNewIsOn());
    QCOMPARE(sheet->appendToCurrentButton()->isEnabled(), offered);
    QCOMPARE(sheet->mergeIntoCurrentButton()->isEnabled(), offered);
    // The label says that no datafile is suitable even though one is open, so it has to agree with
    // the buttons and not merely with whether a window exists.
    QCOMPARE(sheet->currentDatafileNameField()->text(), offered ? QStringLiteral("front.qmx") : none);
    sheet->cancel();
}

void TestTextFilesImport::newDatafile_data()
{
    QTest::addColumn<bool>("withFileNames");
    QTest::newRow("texts") << false;
    QTest::newRow("with file names") << true;
}

void TestTextFilesImport::newDatafile()
{
    QFETCH(bool, withFileNames);
    ImportTextFilesController *sheet = openDialog(Notes, withFileNames);
    QVERIFY(sheet);
    // The click is handled before mouseClick returns, so the import is over by the next line and
    // the folder has been let go.
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);
    QVERIFY(sheet->folderPath().isEmpty());

    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    // The field is created only when file names are wanted; otherwise the new datafile has no
    // fields at all.
    QCOMPARE(window->fieldNames(), withFileNames ? QStringList { QStringLiteral("File Name") } : QStringList());
    // The first row with file names is the path ending in /a and then "Alpha note\nsecond line\n";
    // without them it is just that text.
    Rows expected;
    for (qsizetype i = 0; i < noteTexts().size(); ++i)
        expected.append(withFileNames ? QStringList { noteValues().at(i), noteTexts().at(i) }
                                      : QStringList { noteTexts().at(i) });
    // The empty record the new datafile started with is gone; the first file's record is shown.
    QCOMPARE(recordRows(window), expected);
    QCOMPARE(window->currentRecord()->textString(), noteTexts().first());
    QVERIFY(window->currentRecord()->needsSync());

    // Saved at once; read back from its file.
    QCOMPARE(m_windows.savedTo().size(), 1);
    QVERIFY(!window->datafileDocument()->isDocumentEdited());
    // Everything is closed first so that the rows compared below come from the saved file and not
    // from a document still in memory.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    HXDocument *reopened
        = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(m_windows.savedTo().first(), true);
    QVERIFY(reopened);
    EditorWindowController *readBack = editor(reopened);
    QVERIFY(readBack);
    QCOMPARE(readBack->fieldNames(), withFileNames ? QStringList { QStringLiteral("File Name") } : QStringList());
    QCOMPARE(readBack->catalog()->count(), int(noteTexts().size()));
    QCOMPARE(recordRows(readBack), expected);
}

void TestTextFilesImport::appendWithFileNamesAndMerge()
{
    DatafileDocument *front = openDatafile();
    EditorWindowController *window = editor(front);
    const Rows before = recordRows(window);
    const int fieldCount = int(window->settings()->fields().size());
    // With a single field the padding of the other fields would go untested.
    QVERIFY(fieldCount > 1);

    ImportTextFilesController *sheet = openDialog(Notes, true);
    sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();
    Rows imported;
    for (qsizetype i = 0; i < noteTexts().size(); ++i) {
        // A record gets one value per field of the front datafile, and only the first is filled.
        // With three fields a row is the path, two empty strings and then the text.
        QStringList row(fieldCount, QString());
        row.first() = noteValues().at(i); // whatever field is first
        row.append(noteTexts().at(i));
        imported.append(row);
    }
    QCOMPARE(recordRows(window), before + imported);
    // Appending leaves the shown record where it was, whereas a new datafile moves to the first
    // imported one.
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QVERIFY(front->isDocumentEdited());
    // An import into an open datafile is left for the user to save: the document is marked as
    // edited and no file is written.
    QVERIFY(m_windows.savedTo().isEmpty());

    // Merging the same folder leaves one copy of each record.
    sheet = openDialog(Notes, true);
    sheet->mergeIntoCurrentButton()->setChecked(true);
    sheet->okay();
    Rows merged = recordRows(window);
    Rows expected = before + imported;
    // Both sides are sorted so that the order after merging does not matter. Duplicates survive
    // sorting, so a record left twice would still make the lists differ.
    std::sort(merged.begin(), merged.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(merged, expected);

    // The import changed only the document in memory, so it must be saved before its file can be
    // read back.
    QVERIFY(front->saveDocument());
    const QVariantMap root = HXPropertyList::readFile(front->fileName()).toMap();
    // The records are stored as a dictionary, so its size is the number of records in the file.
    QCOMPARE(root.value(QStringLiteral("Records")).toMap().size(), expected.size());
}

void TestTextFilesImport::folderWithoutTextFiles_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("createNew");
    QTest::newRow("only TXT and md, new datafile") << NoTextFiles << true;
    QTest::newRow("only TXT and md, front datafile") << NoTextFiles << false;
}

void TestTextFilesImport::folderWithoutTextFiles()
{
    QFETCH(QString, folder);
    QFETCH(bool, createNew);
    // The front datafile has to be open before the dialog, which decides from it whether appending
    // is offered. For a new datafile the pointer stays null, and each later use is guarded by
    // createNew or by the pointer.
    DatafileDocument *front = createNew ? nullptr : openDatafile();
    const int countBefore = front ? editor(front)->catalog()->count() : 0;
    ImportTextFilesController *sheet = openDialog(folder, false);
    QVERIFY(sheet);
    if (!createNew)
        sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();

    // The alert may come up after okay() has returned, so the check is repeated while events are
    // processed.
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("No records were imported."));
    QCOMPARE(shownAlert()->informativeText(), QStringLiteral("Either the file was empty, or it had the wrong format."));
    QVERIFY(m_windows.savedTo().isEmpty());
    EditorWindowController *window = createNew ? newestEditor() : editor(front);
    QVERIFY(window);
    if (createNew) {
        // The new datafile stays open, unsaved, with its one empty record.
        QVERIFY(window->datafileDocument()->fileName().isEmpty());
        QCOMPARE(window->catalog()->count(), 1);
        QCOMPARE(window->currentRecordNumberOfFields(), 0);
    } else {
        // An empty record is added after the shown one.
        QCOMPARE(window->catalog()->count(), countBefore + 1);
        QVERIFY(window->currentRecord()->textString().isEmpty());
    }
}

void TestTextFilesImport::cancelChangesNothing()
{
    DatafileDocument *front = openDatafile();
    EditorWindowController *window = editor(front);
    const Rows before = recordRows(window);
    // Counted beforehand so that a window opened and left behind by a cancelled import would show.
    const int editors = int(EditorWindowController::allControllers().size());
    for (bool withFileNames : { false, true }) {
        ImportTextFilesController *sheet = openDialog(Notes, withFileNames);
        QVERIFY(sheet);
        // A destination other than the preselected one is chosen first, so cancelling has to
        // discard a real choice that would have changed the front datafile.
        sheet->appendToCurrentButton()->setChecked(true);
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
        QVERIFY(sheet->folderPath().isEmpty());
    }
    QCOMPARE(recordRows(window), before);
    QCOMPARE(int(EditorWindowController::allControllers().size()), editors);
    QVERIFY(!front->isDocumentEdited());
    QVERIFY(m_windows.savedTo().isEmpty());
}

void TestTextFilesImport::unreadableFolderRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no permission") << "locked";
    // Nothing is created for this row; the path simply does not exist.
    QTest::newRow("missing") << "missing";
    QTest::newRow("a file") << "file";
}

void TestTextFilesImport::unreadableFolderRefused()
{
    // Refused before any dialog, as a file that cannot be read: an alert names the folder, and no
    // window is left behind.
    QFETCH(QString, kind);
    const QString folder = m_windows.dir().filePath(QStringLiteral("Locked Notes"));
    if (kind == QLatin1String("locked")) {
        QVERIFY(QDir().mkpath(folder));
        // Written before the mode is cleared, because a folder of mode 000 takes no new entries.
        m_windows.writeFile(QStringLiteral("Locked Notes/a.txt"), "hidden\n");
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0) == 0);
    } else if (kind == QLatin1String("file")) {
        m_windows.writeFile(QStringLiteral("Locked Notes"), "not a folder\n");
    }
    // Runs on every way out, including a failed check or a skip, so that the temporary folder can
    // be removed afterwards. In the missing row chmod merely fails, and its result is ignored.
    const auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0700); });
    const int editors = int(EditorWindowController::allControllers().size());
    ImportTextFilesController *sheet = nullptr;
    {
        // A privileged user may list a folder whatever its mode, so both the trial listing and the
        // dialog call have to stay inside this block. The sheet is declared outside because it is
        // checked after the block ends.
        TestSupport::WithoutFileCapabilities asAnotherUser;
        if (kind == QLatin1String("locked") && ImportTextFilesController::textFiles(folder))
            QSKIP("this user lists folders of mode 000 all the same");
        sheet = openDialog(folder, false);
    }
    QVERIFY(!sheet);
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("The folder \"Locked Notes\" cannot be read."));
    // Only the folder and the colon are compared, as the rest of the text is not fixed by this
    // test.
    QVERIFY2(shownAlert()->informativeText().startsWith(folder + QStringLiteral(": ")), qPrintable(shownAlert()->informativeText()));
    QCOMPARE(int(EditorWindowController::allControllers().size()), editors);
    // Only the folder's refusal is at work here: this test opens no datafile itself, so the list
    // must still be empty.
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
    QVERIFY(m_windows.savedTo().isEmpty());
}

void TestTextFilesImport::nameThatIsNotUtf8()
{
    // "caf\xe9.txt" under a UTF-8 locale: read through its real bytes, named with U+FFFD in place of the byte.
    const QString folder = m_windows.dir().filePath(QStringLiteral("Latin names"));
    QVERIFY(QDir().mkpath(folder));
    // The name is put together as bytes because a lone 0xE9 is not valid UTF-8 and could not come
    // out of a QString encoded for that locale. For the same reason the file is made with fopen.
    const QByteArray native = QFile::encodeName(folder) + "/caf\xe9.txt";
    FILE *file = std::fopen(native.constData(), "wb");
    QVERIFY(file);
    // The literal is split before the last e because that letter is a hex digit and would
    // otherwise be read as part of the \xa9 escape. The content is valid UTF-8; only the name is
    // not.
    std::fputs("Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e\n", file);
    std::fclose(file);
    m_windows.writeFile(QStringLiteral("Latin names/tea.txt"), "Earl Grey\n");

    ImportTextFilesController *sheet = openDialog(folder, true);
    QVERIFY(sheet);
    sheet->okay();
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    // The caf file comes first in the listing, and its extension is cut as usual after the
    // replacement character.
    QCOMPARE(recordRows(window),
        (Rows { { folder + QStringLiteral("/caf\uFFFD"), QStringLiteral("Crème brûlée\n") },
            { folder + QStringLiteral("/tea"), QStringLiteral("Earl Grey\n") } }));
    std::remove(native.constData()); // QTemporaryDir cannot name it
}

QTEST_MAIN(TestTextFilesImport)
#include "tst_textfilesimport.moc"
