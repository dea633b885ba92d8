// The contacts-export import on real windows: the header names the fields, the last column is the
// free-form text, the header line is never imported; new and front datafiles, merging, files without
// contacts and cancelling, each datafile read back from its saved file.

#include "importwindow_helpers.h"

#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportEntourageContactsController.h"
#include "platform/HXPropertyList.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace ImportWindowTest;
using namespace Qt::StringLiterals;

namespace {
// Keeps a field that the record does not hold apart from one that holds the empty string.
const QString Absent = QStringLiteral("<absent>");

QString fixture(const char *name)
{
    return QStringLiteral(QUARL_FIXTURES_DIR "/import/contacts/") + QLatin1String(name);
}

/// As recordRows, with a field the record does not hold at all shown as <absent>.
Rows rowsWithAbsentFields(EditorWindowController *window)
{
    // Each row has one string more than the datafile has fields: the field values in the order of
    // the settings, then the record's free-form text.
    Rows rows;
    const QVariantList fields = window->settings()->fields();
    for (int i = 0; i < window->catalog()->countSelected(); ++i) {
        const std::shared_ptr<RecordData> record = window->recordAtIndex(i);
        QStringList row;
        for (const QVariant &field : fields) {
            const QString identifier = field.toMap().value(QStringLiteral("Identifier")).toString();
            row.append(record->fields().contains(identifier) ? record->fieldValue(identifier) : Absent);
        }
        row.append(record->textString());
        rows.append(row);
    }
    return rows;
}

/// The records of contacts.txt in a datafile of its five fields: the note field is never filled.
Rows contactRows()
{
    // The fifth column, the note, goes into the record's text, so the field named after it stays
    // absent. An empty phone or city is different: the file has a value there, if an empty one,
    // and the record holds it as an empty string.
    return {
        { u"Ada"_s, u"Lovelace"_s, u"555-0101"_s, u"London"_s, Absent, u"Analyst"_s },
        { u"Grace"_s, u"Hopper"_s, u"555-0102"_s, u"Arlington"_s, Absent,
            u"third"_s }, // the last of the note's tab-split values
        { u"Zoë"_s, u"Ørsted"_s, u""_s, u"København"_s, Absent, u"Café meetings"_s },
        { u"Alan"_s, u"Turing"_s, u""_s, u""_s, Absent, u""_s },
    };
}
} // namespace

// Makes Rows known to the meta-type system, which addColumn and QFETCH use for a test table's
// columns. The macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(ImportWindowTest::Rows)

class TestContactsImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Windows::initTestCase(this); }
    // Runs before each row of each test, so no datafile or list of saved files carries over from
    // one row to the next.
    void init() { m_windows.init(); }
    void cleanup() { m_windows.cleanup(); }

    void dialogFit_data();
    void dialogFit();
    void newDatafile_data();
    void newDatafile();
    void appendAndMerge();
    void noTextBeforeDialog_data();
    void noTextBeforeDialog();
    void cancelChangesNothing();

private:
    ImportEntourageContactsController *openDialog(const QString &path);
    Windows m_windows;
};

// Returns null when the file was refused and only a report is to follow, which lets
// noTextBeforeDialog test for exactly that.
ImportEntourageContactsController *TestContactsImport::openDialog(const QString &path)
{
    auto *sheet = HXSheetController::controller<ImportEntourageContactsController>();
    sheet->importEntourageContactsFileAtPath(this, path);
    return sheet->isVisible() ? sheet : nullptr;
}

// The number of fields must equal the number of columns in the header. The names play no part: the
// front datafile's fields are called F0, F1 and so on.
void TestContactsImport::dialogFit_data()
{
    QTest::addColumn<int>("frontFields"); // -1: no datafile open
    QTest::addColumn<bool>("offered");
    QTest::newRow("no datafile") << -1 << false;
    QTest::newRow("five fields for five columns") << 5 << true;
    QTest::newRow("four fields") << 4 << false;
    QTest::newRow("six fields") << 6 << false;
}

void TestContactsImport::dialogFit()
{
    QFETCH(int, frontFields);
    QFETCH(bool, offered);
    if (frontFields >= 0) {
        QStringList names;
        for (int i = 0; i < frontFields; ++i)
            names.append(QStringLiteral("F%1").arg(i));
        QVERIFY(m_windows.openDatafileWithFields(names));
    }
    ImportEntourageContactsController *sheet = openDialog(fixture("contacts.txt"));
    QVERIFY(sheet);
    // The header's five columns all count, also the last one, whose values end up in the text and
    // not in a field.
    QCOMPARE(sheet->incomingFieldCount(), 5);
    QVERIFY(sheet->createNewIsOn());
    QCOMPARE(sheet->appendToCurrentButton()->isEnabled(), offered);
    QCOMPARE(sheet->mergeIntoCurrentButton()->isEnabled(), offered);
    QCOMPARE(sheet->currentDatafileNameField()->text(),
        offered ? QStringLiteral("front.qmx") : QStringLiteral("<No suitable datafile open>"));
    sheet->cancel();
}

// A row gives either the bytes of a file to write or the path of a fixture. Empty content selects
// the fixture.
void TestContactsImport::newDatafile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the file given by `file`
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("fieldNames");
    QTest::addColumn<Rows>("rows");
    const QStringList five { u"first"_s, u"last"_s, u"phone"_s, u"city"_s, u"note"_s };
    QTest::newRow("sqlite3 export") << QByteArray() << fixture("contacts.txt") << five << contactRows();
    // With a single column that column is also the last, so every value becomes text and the only
    // field stays absent.
    QTest::newRow("one column: every value is text")
        << QByteArray() << fixture("notes-only.txt") << QStringList { u"Notes"_s }
        << Rows { { Absent, u"Analyst"_s }, { Absent, u"third"_s }, { Absent, u"Café meetings"_s } };
    // The empty line is imported as a record: it has one empty value, which goes to A, while B and
    // C stay absent. In the next line z is in the last column and becomes the text. The line break
    // at the end of the file adds no further record.
    QTest::newRow("empty line after the header")
        << QByteArray("A\tB\tC\r\n\r\nx\ty\tz\r\n") << QString() << QStringList { u"A"_s, u"B"_s, u"C"_s }
        << Rows { { u""_s, Absent, Absent, u""_s }, { u"x"_s, u"y"_s, Absent, u"z"_s } };
    // Two values for five columns fill N1 and N2. The text stays empty: b is the line's last value
    // but does not reach the last column.
    QTest::newRow("too few values") << QByteArray("N1\tN2\tN3\tN4\tNote\na\tb\n") << QString()
                                    << QStringList { u"N1"_s, u"N2"_s, u"N3"_s, u"N4"_s, u"Note"_s }
                                    << Rows { { u"a"_s, u"b"_s, Absent, Absent, Absent, u""_s } };
    // Empty Rows mark the case without contacts for the test body, which puts the expected single
    // record in their place.
    QTest::newRow("header only: saved with its fields and one empty record")
        << QByteArray("Name\tPhone\tNote\n") << QString() << QStringList { u"Name"_s, u"Phone"_s, u"Note"_s } << Rows();
}

void TestContactsImport::newDatafile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, file);
    QFETCH(QStringList, fieldNames);
    QFETCH(Rows, rows);
    const QString path = content.isEmpty() ? file : m_windows.writeFile(QStringLiteral("export.txt"), content);
    ImportEntourageContactsController *sheet = openDialog(path);
    QVERIFY(sheet);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);

    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    QCOMPARE(window->fieldNames(), fieldNames);
    const bool headerOnly = rows.isEmpty();
    // Without contacts the order of events differs: first the report, then the saving after it has
    // been dismissed. With contacts no alert has to be answered.
    if (headerOnly) {
        // The report, and the one empty record the new datafile started with.
        QTRY_VERIFY(shownAlert());
        QCOMPARE(shownAlert()->text(), QStringLiteral("No records were imported."));
        rows = recordRows(window);
        // Three fields and the text make four empty strings for the header-only row.
        QCOMPARE(rows, Rows({ QStringList(fieldNames.size() + 1, QString()) }));
        // The save panel comes once the report has been read, not over it.
        QVERIFY(m_windows.savedTo().isEmpty());
        // Dismisses the report with its first button. The datafile is expected to be saved as a
        // result, which the count of saved files below checks.
        QTest::mouseClick(shownAlert()->buttons().value(0), Qt::LeftButton);
    } else {
        QCOMPARE(rowsWithAbsentFields(window), rows);
        QVERIFY(window->currentRecord()->needsSync());
    }

    // Saved at once, also with no contact; read back from its file.
    QCOMPARE(m_windows.savedTo().size(), 1);
    // Closes the window first, so that the comparison below reads what was written to the file.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    EditorWindowController *readBack
        = editor(HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            m_windows.savedTo().first(), true));
    QVERIFY(readBack);
    QCOMPARE(readBack->fieldNames(), fieldNames);
    // The header-only rows were taken with recordRows and must be read back the same way. The
    // other function would write <absent> for fields the record does not hold.
    QCOMPARE(headerOnly ? recordRows(readBack) : rowsWithAbsentFields(readBack), rows);
}

// Five fields with names of their own fit the five columns, and the values go in by position.
void TestContactsImport::appendAndMerge()
{
    DatafileDocument *front = m_windows.openDatafileWithFields({ u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s });
    QVERIFY(front);
    EditorWindowController *window = editor(front);
    // Held across the import, so the test can look at this very record afterwards, wherever it
    // then stands in the list.
    const std::shared_ptr<RecordData> shown = window->currentRecord();
    const QString shownText = shown->textString();
    const Rows before = rowsWithAbsentFields(window);

    ImportEntourageContactsController *sheet = openDialog(fixture("contacts.txt"));
    QVERIFY(sheet);
    sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();
    // The header line is not imported; the record shown before keeps its own text.
    QCOMPARE(rowsWithAbsentFields(window), before + contactRows());
    // The last column is written to the text of the new records, so the text of the record on
    // display must not change along with it.
    QCOMPARE(shown->textString(), shownText);
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QVERIFY(front->isDocumentEdited());
    QVERIFY(m_windows.savedTo().isEmpty());

    // Merging the same export again leaves one copy of each contact.
    sheet = openDialog(fixture("contacts.txt"));
    sheet->mergeIntoCurrentButton()->setChecked(true);
    sheet->okay();
    // Merging may reorder the records, so both lists are sorted before they are compared. Rows
    // sort by their first value, then by the next.
    Rows merged = rowsWithAbsentFields(window);
    Rows expected = before + contactRows();
    std::sort(merged.begin(), merged.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(merged, expected);

    QVERIFY(front->saveDocument());
    const QVariantMap root = HXPropertyList::readFile(front->fileName()).toMap();
    QCOMPARE(root.value(QStringLiteral("Records")).toMap().size(), expected.size());
}

// The exists column is needed because empty content alone could not tell an empty file from a
// missing one.
void TestContactsImport::noTextBeforeDialog_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("empty file") << QByteArray() << true;
    // Ten bytes with the length given, since the text contains zeros. The literal is split because
    // the E after \x7f would be read as a further hexadecimal digit.
    QTest::newRow("not text") << QByteArray("\x7f"
                                            "ELF\x02\x01\x01\0\0\0",
        10) << true;
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestContactsImport::noTextBeforeDialog()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    // For the missing file only a path in the test's own folder is formed, and nothing is written
    // there.
    const QString path = exists ? m_windows.writeFile(QStringLiteral("x.txt"), content)
                                : m_windows.dir().filePath(QStringLiteral("missing.txt"));
    QVERIFY(!openDialog(path));
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("No records were imported."));
    QCOMPARE(shownAlert()->informativeText(), QStringLiteral("Either the file was empty, or it had the wrong format."));
    // A refused file leaves no editor window behind, not even an empty new datafile.
    QVERIFY(EditorWindowController::allControllers().isEmpty());
}

// Append is chosen before cancelling, so the test also shows that selecting a button changes
// nothing until the dialog is confirmed.
void TestContactsImport::cancelChangesNothing()
{
    DatafileDocument *front = m_windows.openDatafileWithFields({ u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s });
    EditorWindowController *window = editor(front);
    const Rows before = rowsWithAbsentFields(window);
    ImportEntourageContactsController *sheet = openDialog(fixture("contacts.txt"));
    QVERIFY(sheet);
    sheet->appendToCurrentButton()->setChecked(true);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(rowsWithAbsentFields(window), before);
    // Only the front datafile's window is there: cancelling has not made a new datafile either.
    QCOMPARE(EditorWindowController::allControllers().size(), 1);
    QVERIFY(!front->isDocumentEdited());
    QVERIFY(m_windows.savedTo().isEmpty());
}

QTEST_MAIN(TestContactsImport)
#include "tst_contactsimport.moc"
