// The mail import on real windows, its panels and its options dialog: mailboxes of mutt, Python and a
// Thunderbird-style folder and a carriage-return mailbox into a new datafile (newest first, saved, read
// back), the fit of a front datafile, append unsorted, merge without duplicates, cancel, the report,
// message folders (.emlx files and a maildir), and Escape stopping a folder read and a long mailbox.

#include "importwindow_helpers.h"
#include "app/MainController.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportEmailSheetController.h"
#include "import/formats/MailMessage.h"
#include "platform/HXPropertyList.h"

#include "FilePanels.h"
#include "Fifos.h"

#include <QAction>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using ImportWindowTest::editor;
using ImportWindowTest::newestEditor;
using ImportWindowTest::shownAlert;

namespace {

// Reads the literals as UTF-8, since the expected subjects hold letters such as ü and ß; read as
// Latin-1, each of those would become two characters and no comparison would match.
QStringList strings(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}
// The fixture macro has to be a string literal, because it is joined to the rest of the path at
// compile time.
const QString Mail = QStringLiteral(QUARL_FIXTURES_DIR "/import/mail");

QString mailFixture(const char *name)
{
    return Mail + QLatin1Char('/') + QLatin1String(name);
}

/// The selected records in catalog order: field values in field order, then the text.
QList<QStringList> recordRows(EditorWindowController *window)
{
    QList<QStringList> rows;
    const QVariantList fields = window->settings()->fields();
    for (int i = 0; i < window->catalog()->countSelected(); ++i) {
        const std::shared_ptr<RecordData> record = window->recordAtIndex(i);
        QStringList row;
        for (const QVariant &field : fields)
            row.append(record->fieldValue(field.toMap().value(QStringLiteral("Identifier")).toString()));
        // The text goes in after the field values, so with the import's eight fields it is at
        // index 8 and the file name at index 6. The tests below address the rows by these numbers.
        row.append(record->textString());
        rows.append(row);
    }
    return rows;
}

// Takes one field out of every row. A row shorter than the index gives an empty string instead of
// an assertion, so a missing field shows up as a failed comparison.
QStringList column(const QList<QStringList> &rows, int index)
{
    QStringList values;
    for (const QStringList &row : rows)
        values.append(row.value(index));
    return values;
}

/// Counts the key presses that reach a window.
class KeyCounter : public QObject
{
public:
    int presses = 0;
    // Returns false so that the press still goes on to the window: the filter counts without
    // changing what the window does.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};
} // namespace

// Each test works in its own temporary folder with all documents closed before and after it. The
// sheet, however, comes from a shared pool and outlives the single test, which is why cleanup has
// to cancel it if a test stops halfway.
class TestMailImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void panels_data();
    void panels();
    void dialogFit_data();
    void dialogFit();
    void newDatafile_data();
    void newDatafile();
    void appendUnsortedThenMerge();
    void cancelChangesNothing();
    void nothingImported_data();
    void nothingImported();
    void messageFolders_data();
    void messageFolders();
    void linkedFoldersVisitedOnce();
    void escapeStopsFolderRead();
    void escapeStopsLongMailbox();
    void mailboxThatIsAFifo_data();
    void mailboxThatIsAFifo();
    void messageFolderWithAFifo_data();
    void messageFolderWithAFifo();

private:
    DatafileDocument *openDatafile(int fieldCount);
    ImportEmailSheetController *openDialog(int client, const QString &path);
    EditorWindowController *readBack(const QString &path);

    // Replaced before each test; dropping the old object deletes its folder and the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // One path for each time a save panel was asked for, so its size tells whether, and how often,
    // an import saved a new datafile.
    QStringList m_savedTo;
};

void TestMailImport::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // Alerts that come through this hook are answered with 1 at once, so none of them waits for a
    // user. The import's report is looked for separately, as a real message box, by shownAlert.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    HXActionRouter::sharedRouter().route(new QAction(this));
}

// Runs before each test function and again before each of its data rows, so rows never share
// files.
void TestMailImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_savedTo.clear();
    // Answers the save panel with a fresh path: the number is the count of paths given so far, so
    // the first save goes to mail-0.qmx and a second would go to mail-1.qmx without overwriting
    // it.
    HXDocumentController::setSavePanelHook([this](const HXSavePanelRequest &) {
        const QString path = m_dir->filePath(QStringLiteral("mail-%1.qmx").arg(m_savedTo.size()));
        m_savedTo.append(path);
        return path;
    });
}

// Runs after a failed test too, so it must cope with whatever was left open. Message boxes go
// first, then sheets, then the documents under them.
void TestMailImport::cleanup()
{
    while (QMessageBox *box = shownAlert())
        box->done(0);
    // The pool keeps its sheets between tests; one still visible would be found open by the next
    // test, so it is cancelled, which also drops the chosen path.
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Objects given to deleteLater go away only when their delete events are handled. Sending
    // these events now makes sure the closed windows are gone before the next test looks for the
    // newest one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The hook captures this test object and uses m_dir, so it is taken out when the test is over.
    HXDocumentController::setSavePanelHook({});
}

// Writes a copy of the contacts fixture whose field list is replaced by the given number of
// fields, and opens it as the front window. The records of the fixture stay in the file, so tests
// that import into it have existing records to compare. Gives null when the file can't be written
// or opened as a datafile.
DatafileDocument *TestMailImport::openDatafile(int fieldCount)
{
    QStringList names;
    for (int i = 1; i <= fieldCount; ++i)
        names.append(QStringLiteral("Column %1").arg(i));
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVariantMap settings = root.value(QStringLiteral("Settings")).toMap();
    settings.insert(QStringLiteral("Fields"), MainController::arrayForFieldNames(names));
    root.insert(QStringLiteral("Settings"), settings);
    const QString path = m_dir->filePath(QStringLiteral("front.qmx"));
    // QVERIFY can't be used here: it returns without a value, and this method has to return a
    // document. The callers see the null instead.
    if (!HXPropertyList::writeFile(path, root))
        return nullptr;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true));
    if (document && document->windowForSheet()) {
        // Activation is asynchronous on a real window system, so the window is waited for before a
        // dialog is opened over it. A timeout only prints a warning, and the test goes on with the
        // document.
        document->windowForSheet()->activateWindow();
        if (!QTest::qWaitForWindowActive(document->windowForSheet()))
            qWarning("window not active");
    }
    return document;
}

// Opens the options dialog for a path directly, without the file panel. A message folder and a
// mailbox file have separate entry points, chosen here by the client. The result is null when the
// sheet did not become visible, so callers check it before they press a button.
ImportEmailSheetController *TestMailImport::openDialog(int client, const QString &path)
{
    auto *sheet = HXSheetController::controller<ImportEmailSheetController>();
    if (client == MailMessage::NewAppleMail)
        sheet->importEmailFolderAtPath(client, this, path);
    else
        sheet->importEmailFileAtPath(client, this, path);
    return sheet->isVisible() ? sheet : nullptr;
}

// Closes all documents first, so that the file is read from disk instead of an already open
// document being shown again. Window pointers taken before this call are no longer valid; what is
// to be compared must have been copied out.
EditorWindowController *TestMailImport::readBack(const QString &path)
{
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return editor(HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true));
}

void TestMailImport::panels_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("records");

    QTest::newRow("mbox file") << int(MailMessage::OldAppleMail) << mailFixture("mutt.mbox")
                               << QStringLiteral("Select an mbox File to Import") << 4;
    // The name "mbox-folder" is no path but a marker: panels() builds the folder in the temporary
    // directory and puts its path in its place.
    QTest::newRow("mailbox kept as a folder") << int(MailMessage::OldAppleMail) << QStringLiteral("mbox-folder")
                                              << QStringLiteral("Select an mbox File to Import") << 4;
    QTest::newRow("Mozilla") << int(MailMessage::Mozilla) << mailFixture("thunderbird/Inbox")
                             << QStringLiteral("Select a message File to Import") << 8;
    QTest::newRow("message folder") << int(MailMessage::NewAppleMail) << mailFixture("maildir")
                                    << QStringLiteral("Select a Messages Folder to Import") << 8;
}

void TestMailImport::panels()
{
    QFETCH(int, client);
    QFETCH(QString, chosen);
    QFETCH(QString, title);
    QFETCH(int, records);
    if (chosen == QLatin1String("mbox-folder")) {
        // A ".mbox" folder as the original platform keeps a mailbox: its messages are in "mbox".
        chosen = m_dir->filePath(QStringLiteral("Inbox.mbox"));
        QVERIFY(QDir().mkpath(chosen));
        QVERIFY(QFile::copy(mailFixture("mutt.mbox"), chosen + QStringLiteral("/mbox")));
    }

    // The real panel: non-native, links not resolved; chosen by the Open button.
    QString shownTitle;
    // Starts as true, the value the test refuses, so that a panel that never appeared can't pass
    // for one that keeps links.
    bool resolvesLinks = true;
    // Has to be queued before the import is started: the panel runs its own event loop, and the
    // call below returns only once the panel is closed. The timer fires inside that loop.
    QTimer::singleShot(0, this, [&] {
        auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!panel)
            return;
        shownTitle = panel->windowTitle();
        resolvesLinks = !panel->testOption(QFileDialog::DontResolveSymlinks);
        const QFileInfo info(chosen);
        panel->setDirectory(info.absolutePath());
        TestSupport::chooseInPanel(panel, info.absoluteFilePath());
        // Accepting waits for one more turn of the event loop, after the choice has been made. It
        // goes through invokeMethod because accept is protected in QFileDialog, and the panel as
        // context cancels the timer if the panel is gone by then.
        QTimer::singleShot(0, panel, [panel] { QMetaObject::invokeMethod(panel, "accept"); });
    });
    auto *sheet = HXSheetController::controller<ImportEmailSheetController>();
    if (client == MailMessage::NewAppleMail)
        sheet->importEmailFolder(client, this);
    else
        sheet->importEmailFile(client, this);
    QCOMPARE(shownTitle, title);
    QVERIFY(!resolvesLinks);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->emailClient(), client);
    // Canonical paths are compared because the panel leaves links unresolved, so two spellings of
    // the same place may differ as strings.
    QCOMPARE(QFileInfo(client == MailMessage::NewAppleMail ? sheet->emailFolderPath() : sheet->emailFilePath())
                 .canonicalFilePath(),
        QFileInfo(chosen).canonicalFilePath());
    // The whole import runs within this click, so the new window can be asked for on the next line
    // without waiting.
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    QCOMPARE(window->catalog()->count(), records);
    // The next panel starts where this one ended.
    QCOMPARE(QFileInfo(ImportEmailSheetController::panelStartFolder(client)).canonicalFilePath(),
        QFileInfo(QFileInfo(chosen).absolutePath()).canonicalFilePath());
}

// Eight is the number of fields the import fills. Seven and nine stand on either side of it, so
// neither "at least eight" nor "at most eight" would pass.
void TestMailImport::dialogFit_data()
{
    QTest::addColumn<int>("fields");
    QTest::addColumn<bool>("offered");
    QTest::newRow("seven fields") << 7 << false;
    QTest::newRow("eight fields") << 8 << true;
    QTest::newRow("nine fields") << 9 << false;
}

void TestMailImport::dialogFit()
{
    QFETCH(int, fields);
    QFETCH(bool, offered);
    const QString none = QStringLiteral("<No suitable datafile open>");

    // With no datafile open, the dialog offers nothing but a new datafile.
    ImportEmailSheetController *sheet = openDialog(MailMessage::OldAppleMail, mailFixture("mutt.mbox"));
    QVERIFY(sheet);
    QVERIFY(sheet->createNewIsOn());
    QVERIFY(!sheet->appendToCurrentButton()->isEnabled());
    QCOMPARE(sheet->currentDatafileNameField()->text(), none);
    QCOMPARE(sheet->windowModality(), Qt::ApplicationModal);
    sheet->cancel();
    // Cancelling clears the path, so a later import can't pick up the mailbox of a cancelled one.
    QVERIFY(sheet->emailFilePath().isEmpty());

    QVERIFY(openDatafile(fields));
    // Both entry points are tried, the one for files and the one for folders, since each opens the
    // dialog by itself and both have to apply the same fit.
    for (const int client : { int(MailMessage::OldAppleMail), int(MailMessage::NewAppleMail) }) {
        sheet
            = openDialog(client, client == MailMessage::NewAppleMail ? mailFixture("emlx") : mailFixture("mutt.mbox"));
        QVERIFY(sheet);
        QVERIFY(sheet->createNewIsOn());
        QCOMPARE(sheet->appendToCurrentButton()->isEnabled(), offered);
        QCOMPARE(sheet->mergeIntoCurrentButton()->isEnabled(), offered);
        QCOMPARE(sheet->currentDatafileNameField()->text(), offered ? QStringLiteral("front.qmx") : none);
        sheet->cancel();
    }
}

void TestMailImport::newDatafile_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<QString>("mailbox");
    QTest::addColumn<QStringList>("subjects"); // newest first
    QTest::addColumn<QString>("firstText");

    // Each subject starts with a space, because a value is everything after the colon of its
    // header line.
    QTest::newRow("Python's mbox") << int(MailMessage::OldAppleMail) << mailFixture("python.mbox")
                                   << strings({ " Alternative", " Base64 text", " Zürich Straße", " Forwarded note" })
                                   << QStringLiteral("Plain part, line one.\nPlain part, line two.\n\n");
    QTest::newRow("mutt's mbox") << int(MailMessage::OldAppleMail) << mailFixture("mutt.mbox")
                                 << strings({ " Escaped From", " With attachment", " Grüße", " Latin letter" })
                                 << QStringLiteral("First paragraph.\n\nFrom here on, the second.\n\n");
    // "eudora" is a marker that newDatafile() replaces with a mailbox it writes itself. The
    // expected text has carriage returns, since the import keeps the line breaks of the mailbox.
    QTest::newRow("carriage-return mailbox")
        << int(MailMessage::Eudora) << QStringLiteral("eudora")
        << strings({ " Escaped From", " With attachment", " Grüße", " Latin letter" })
        << QStringLiteral("First paragraph.\r\rFrom here on, the second.\r\r");
    // Python's email package writing carriage returns: a folded encoded Subject read whole.
    QTest::newRow("Python's carriage-return mailbox")
        << int(MailMessage::Eudora) << mailFixture("folded/eudora.mbox")
        << strings({ " Short one",
               " Réunion de l’équipe à Zürich: ordre du jour, procès-verbal et prochaines étapes pour l’été — à lire" })
        << QStringLiteral("Only this.\r");
}

void TestMailImport::newDatafile()
{
    QFETCH(int, client);
    QFETCH(QString, mailbox);
    QFETCH(QStringList, subjects);
    QFETCH(QString, firstText);
    if (mailbox == QLatin1String("eudora")) {
        // Nothing on Linux writes this form: mutt's mailbox with carriage returns and that client's
        // separator lines.
        QFile mutt(mailFixture("mutt.mbox"));
        QVERIFY(mutt.open(QIODevice::ReadOnly));
        QByteArray bytes = mutt.readAll();
        // Must come before the line feeds are turned into carriage returns, as the pattern begins
        // with one. For the same reason the "From " line at the very start of the file stays as
        // mutt wrote it; the first separator needs no more than "From ".
        bytes.replace("\nFrom anna@example.org ", "\nFrom ???@??? ");
        bytes.replace('\n', '\r');
        mailbox = m_dir->filePath(QStringLiteral("In"));
        QFile out(mailbox);
        // The file is closed at the end of this block, which writes out its buffer before the
        // import opens the same path.
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    ImportEmailSheetController *sheet = openDialog(client, mailbox);
    QVERIFY(sheet);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);
    QVERIFY(sheet->emailFilePath().isEmpty());

    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    QCOMPARE(window->fieldNames(), ImportEmailSheetController::fieldNames());
    QCOMPARE(window->settings()->textName(), QStringLiteral("Message"));
    const QList<QStringList> rows = recordRows(window);
    // Newest first by "Date"; the empty record the datafile started with is gone.
    QCOMPARE(column(rows, 0), subjects);
    // The seventh field holds the name of a message file. A mailbox has none for its messages, so
    // the field is empty in each record.
    QCOMPARE(column(rows, 6), QStringList(subjects.size(), QString()));
    QCOMPARE(rows.first().value(8), firstText);
    QCOMPARE(window->currentRecord()->textString(), firstText);

    // One request for a save path, and the document is not marked as edited: the new datafile was
    // saved as part of the import.
    QCOMPARE(m_savedTo.size(), 1);
    QVERIFY(!window->datafileDocument()->isDocumentEdited());
    // This closes the window used above. The rows are a copy, so they can still be compared with
    // what the reopened file holds.
    EditorWindowController *reopened = readBack(m_savedTo.first());
    QVERIFY(reopened);
    QCOMPARE(reopened->fieldNames(), ImportEmailSheetController::fieldNames());
    QCOMPARE(recordRows(reopened), rows);
}

void TestMailImport::appendUnsortedThenMerge()
{
    DatafileDocument *front = openDatafile(8);
    EditorWindowController *window = editor(front);
    const QList<QStringList> before = recordRows(window);
    // Without records to begin with, the check that they stay in front of the appended ones would
    // prove nothing.
    QVERIFY(!before.isEmpty());

    ImportEmailSheetController *sheet = openDialog(MailMessage::OldAppleMail, mailFixture("python.mbox"));
    QVERIFY(sheet);
    sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();
    // At the end, in file order, values by position whatever the fields' names; the first record shown.
    const QList<QStringList> appended = recordRows(window);
    QCOMPARE(appended.mid(0, before.size()), before);
    QCOMPARE(column(appended.mid(before.size()), 0),
        strings({ " Base64 text", " Alternative", " Zürich Straße", " Forwarded note" }));
    // The dates run 3, 4, 2, 1 March: neither order by date, so this would fail if appending
    // sorted the records. Sorting newest first swaps the first two, which is the order expected
    // after the merge below.
    QCOMPARE(column(appended.mid(before.size()), 1),
        strings({ " Tue, 03 Mar 2020 09:00:00 +0000", " Wed, 04 Mar 2020 09:00:00 +0000",
            " Mon, 02 Mar 2020 09:00:00 +0000", " Sun, 01 Mar 2020 09:00:00 +0000" }));
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    // Appending changes the open datafile but does not save it: no path was asked for and the
    // document stays edited.
    QVERIFY(m_savedTo.isEmpty());
    QVERIFY(front->isDocumentEdited());

    // Merging the same mailbox: one copy of each message, sorted newest first.
    sheet = openDialog(MailMessage::OldAppleMail, mailFixture("python.mbox"));
    sheet->mergeIntoCurrentButton()->setChecked(true);
    sheet->okay();
    const QList<QStringList> merged = recordRows(window);
    // The mailbox's four messages are already in the datafile, so merging them again must leave
    // the count where appending put it.
    QCOMPARE(merged.size(), appended.size());
    QCOMPARE(
        column(merged, 0).mid(0, 4), strings({ " Alternative", " Base64 text", " Zürich Straße", " Forwarded note" }));
    QVERIFY(front->saveDocument());
    // Reads the saved file itself instead of the window, so a duplicate left in the file but not
    // shown would be noticed.
    const QVariantMap root = HXPropertyList::readFile(front->fileName()).toMap();
    QCOMPARE(root.value(QStringLiteral("Records")).toMap().size(), appended.size());
}

void TestMailImport::cancelChangesNothing()
{
    DatafileDocument *front = openDatafile(8);
    EditorWindowController *window = editor(front);
    const QList<QStringList> before = recordRows(window);
    const int editors = int(EditorWindowController::allControllers().size());
    for (const int client : { int(MailMessage::OldAppleMail), int(MailMessage::NewAppleMail) }) {
        ImportEmailSheetController *sheet
            = openDialog(client, client == MailMessage::NewAppleMail ? mailFixture("emlx") : mailFixture("mutt.mbox"));
        QVERIFY(sheet);
        // Merging is chosen before the cancel, so that an import running after all would alter the
        // open datafile and be seen.
        sheet->mergeIntoCurrentButton()->setChecked(true);
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
    }
    QCOMPARE(recordRows(window), before);
    QCOMPARE(int(EditorWindowController::allControllers().size()), editors);
    QVERIFY(!front->isDocumentEdited());
    QVERIFY(m_savedTo.isEmpty());
}

void TestMailImport::nothingImported_data()
{
    QTest::addColumn<QByteArray>("content"); // "-": no file at all
    QTest::addColumn<bool>("createNew");
    QTest::newRow("empty file, new datafile") << QByteArray() << true;
    // A file holding just "-" stands for no file, which keeps a missing mailbox apart from an
    // empty one; both must end in the same report.
    QTest::newRow("missing file, new datafile") << QByteArray("-") << true;
    QTest::newRow("no From line, new datafile") << QByteArray("Subject: lone\n\nNo envelope.\n") << true;
    QTest::newRow("no From line, appended") << QByteArray("Subject: lone\n\nNo envelope.\n") << false;
}

void TestMailImport::nothingImported()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, createNew);
    const QString path = m_dir->filePath(QStringLiteral("box"));
    if (content != "-") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    DatafileDocument *front = createNew ? nullptr : openDatafile(8);
    const int countBefore = front ? editor(front)->catalog()->count() : 0;
    ImportEmailSheetController *sheet = openDialog(MailMessage::OldAppleMail, path);
    QVERIFY(sheet);
    if (!createNew)
        sheet->appendToCurrentButton()->setChecked(true);
    sheet->okay();

    // The report may appear only after the event loop has run again, so it is waited for.
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("No records were imported."));
    QCOMPARE(shownAlert()->informativeText(), QStringLiteral("Either the file was empty, or it had the wrong format."));
    QVERIFY(m_savedTo.isEmpty());
    EditorWindowController *window = createNew ? newestEditor() : editor(front);
    QVERIFY(window);
    if (createNew) {
        // The new window stays open without a file name and with the single empty record it
        // started with. An import that does bring messages removes that record, as newDatafile
        // checks.
        QVERIFY(window->datafileDocument()->fileName().isEmpty());
        QCOMPARE(window->catalog()->count(), 1);
        QCOMPARE(window->fieldNames(), ImportEmailSheetController::fieldNames());
    } else {
        QCOMPARE(window->catalog()->count(), countBefore);
    }
}

void TestMailImport::messageFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("fileNames"); // in catalog order after the sort, newest first
    QTest::addColumn<QStringList>("subjects");

    QTest::newRow(".emlx files two levels down")
        << mailFixture("emlx") << strings({ "4.emlx", "3.emlx", "2.emlx", "1.emlx" })
        << strings({ " Escaped From", " With attachment", " Grüße", " Latin letter" });
    QStringList names;
    // The names are read from the fixture, sorted by name without regard to case, those of "cur"
    // before those of "new". The row below refers to them by position.
    for (const char *sub : { "cur", "new" }) {
        QDir folder(mailFixture("maildir") + QLatin1Char('/') + QLatin1String(sub));
        names += folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    // Guards the indices 0 to 7 used below; if the count differs, the function returns here and
    // the row is never added.
    QCOMPARE(names.size(), 8);
    // Positions 0 to 3 are the mutt messages from oldest to newest, so newest first reads 3, 2, 1,
    // 0. The other four follow the order of Python's mailbox, where the second message is the
    // newest, which gives 5, 4, 6, 7.
    QTest::newRow("maildir") << mailFixture(
        "maildir") << QStringList { names[3], names[2], names[1], names[0], names[5], names[4], names[6], names[7] }
                             << strings({ " Escaped From", " With attachment", " Grüße", " Latin letter",
                                    " Alternative", " Base64 text", " Zürich Straße", " Forwarded note" });
}

void TestMailImport::messageFolders()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, fileNames);
    QFETCH(QStringList, subjects);
    ImportEmailSheetController *sheet = openDialog(MailMessage::NewAppleMail, folder);
    QVERIFY(sheet);
    sheet->okay();
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    const QList<QStringList> rows = recordRows(window);
    QCOMPARE(column(rows, 0), subjects);
    QCOMPARE(column(rows, 6), fileNames);
    // The message ends where its length says: the property list after it is no part of the text.
    for (const QStringList &row : rows)
        QVERIFY2(!row.value(8).contains(QLatin1String("plist")), qPrintable(row.value(0)));
    // The fourth record is the "Latin letter" message in both folders. Its text keeps the last
    // line feed, which the same message in a mailbox loses to the separator after it.
    QCOMPARE(rows.value(3).value(8), QStringLiteral("Café crème, naïve.\nSecond line.\n"));
    QCOMPARE(m_savedTo.size(), 1);
}

void TestMailImport::linkedFoldersVisitedOnce()
{
    // A link back up the tree and a second link to the same folder: each folder is read once.
    const QString root = m_dir->filePath(QStringLiteral("Mail"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/A")));
    QVERIFY(QFile::copy(mailFixture("emlx/Work.mbox/Messages/1.emlx"), root + QStringLiteral("/A/1.emlx")));
    // The tree is now Mail/A/1.emlx with A/loop leading back to Mail. A search that does not
    // remember its folders would go on through A/loop/A/loop.
    QVERIFY(QFile::link(root, root + QStringLiteral("/A/loop")));
    QVERIFY(QFile::link(root + QStringLiteral("/A"), root + QStringLiteral("/B")));
    auto *sheet = HXSheetController::controller<ImportEmailSheetController>();
    const qsizetype before = sheet->emlxFileArray().size(); // it appends
    sheet->buildLionEmailFileArray(root);
    // Only what this call added is compared. The file is listed once, under the path through A,
    // although B leads to the same file.
    QCOMPARE(sheet->emlxFileArray().mid(before), QStringList { root + QStringLiteral("/A/1.emlx") });
}

void TestMailImport::escapeStopsFolderRead()
{
    DatafileDocument *front = openDatafile(8);
    EditorWindowController *window = editor(front);
    const int countBefore = window->catalog()->count();
    ImportEmailSheetController *sheet = openDialog(MailMessage::NewAppleMail, mailFixture("maildir"));
    QVERIFY(sheet);
    sheet->appendToCurrentButton()->setChecked(true);
    // Escape pressed, then repeating, while the folder is read: the reading stops after the message
    // being read, and none of the presses reaches the window afterwards.
    KeyCounter counter;
    QWidget *target = front->windowForSheet();
    target->installEventFilter(&counter);
    // The first press is a fresh one and the other two are marked as repeats, as when the key is
    // held down. They are queued before the import starts, and postEvent takes ownership of each
    // event.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), i > 0));
    sheet->okay();
    // Delivers what is still waiting in the queue, so a press the import left behind would be
    // counted now.
    QCoreApplication::processEvents();
    // One record more than before: the message being read is finished and kept, and the rest of
    // the folder is left out.
    QCOMPARE(window->catalog()->count(), countBefore + 1);
    QCOMPARE(counter.presses, 0);
    QVERIFY(front->isDocumentEdited());
}

void TestMailImport::escapeStopsLongMailbox()
{
    // A mailbox long enough for its window to be repainted while it is read: Escape pressed meanwhile
    // still stops the reading, and neither it nor a letter typed reaches the window afterwards.
    const QString path = m_dir->filePath(QStringLiteral("long.mbox"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The blank line after each body matters: this client's messages are separated by an empty
    // line and "From ", so without it the whole file would be a single message.
    for (int i = 0; i < 40000; ++i)
        file.write("From a@b Mon Mar  2 10:00:00 2020\nSubject: Message " + QByteArray::number(i) + "\n\nBody.\n\n");
    file.close();
    DatafileDocument *front = openDatafile(8);
    EditorWindowController *window = editor(front);
    const int countBefore = window->catalog()->count();
    ImportEmailSheetController *sheet = openDialog(MailMessage::OldAppleMail, path);
    QVERIFY(sheet);
    sheet->appendToCurrentButton()->setChecked(true);
    KeyCounter counter;
    QWidget *target = front->windowForSheet();
    target->installEventFilter(&counter);
    // Runs once the reading lets events through.
    QTimer::singleShot(0, this, [target] {
        // The letter is queued ahead of Escape, so the import has to take it out of the way and
        // still see the Escape behind it.
        QCoreApplication::postEvent(
            target, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    sheet->okay();
    QCoreApplication::processEvents();
    const int read = window->catalog()->count() - countBefore;
    // The lower bound shows that reading had begun before Escape took effect, the upper one that
    // it did not run to the end. The exact number depends on the speed of the machine.
    QVERIFY2(read > 0 && read < 40000, qPrintable(QString::number(read)));
    QCOMPARE(counter.presses, 0);
}

void TestMailImport::mailboxThatIsAFifo_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<bool>("folder"); // a mailbox kept as a folder, its "mbox" the FIFO
    const std::pair<const char *, MailMessage::Client> clients[] = { { "mbox", MailMessage::OldAppleMail },
        { "Entourage", MailMessage::Entourage }, { "Eudora", MailMessage::Eudora },
        { "Mailsmith", MailMessage::Mailsmith }, { "Mozilla", MailMessage::Mozilla },
        { "Netscape", MailMessage::Netscape }, { "PowerMail", MailMessage::PowerMail } };
    for (const auto &[name, client] : clients)
        QTest::addRow("%s: a FIFO chosen", name) << int(client) << false;
    // Here the chosen path is an ordinary folder and the FIFO is the "mbox" inside it, so a check
    // of the chosen path alone would not catch it.
    QTest::newRow("mbox: a folder whose mbox is a FIFO") << int(MailMessage::OldAppleMail) << true;
}

void TestMailImport::mailboxThatIsAFifo()
{
    // Opening a FIFO waits for a writer: the mailbox must be refused at once, with the empty-import report.
    QFETCH(int, client);
    QFETCH(bool, folder);
    const QString chosen = m_dir->filePath(folder ? QStringLiteral("Inbox.mbox") : QStringLiteral("inbox.mbox"));
    if (folder)
        QVERIFY(QDir().mkpath(chosen));
    TestSupport::FifoWithWatchdog fifo(folder ? chosen + QStringLiteral("/mbox") : chosen);
    QVERIFY(fifo.made());
    ImportEmailSheetController *sheet = openDialog(client, chosen);
    QVERIFY(sheet);
    QElapsedTimer clock;
    clock.start();
    sheet->okay();
    QTRY_VERIFY(shownAlert());
    // The time is checked apart from the wait above, which by itself would accept an alert that
    // took several seconds.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    // The import must have returned by itself, not because the watchdog let the FIFO go.
    QVERIFY(!fifo.released());
    QCOMPARE(shownAlert()->text(), QStringLiteral("No records were imported."));
    QCOMPARE(shownAlert()->informativeText(), QStringLiteral("Either the file was empty, or it had the wrong format."));
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    QCOMPARE(window->catalog()->count(), 1);
    QVERIFY(m_savedTo.isEmpty());
}

void TestMailImport::messageFolderWithAFifo_data()
{
    QTest::addColumn<QString>("fifo"); // under the chosen folder
    QTest::addColumn<QString>("message"); // the one good message file beside it
    QTest::addColumn<QString>("fixture");
    // In both rows the FIFO's name sorts before that of the good message, so a reader going by
    // name meets it first and still has to reach the message.
    QTest::newRow(".emlx files") << "Messages/a.emlx"
                                 << "Messages/b.emlx" << mailFixture("emlx/Work.mbox/Messages/1.emlx");
    const QString cur = mailFixture("maildir/cur");
    const QString first = QDir(cur).entryList(QDir::Files, QDir::Name).value(0);
    QTest::newRow("maildir") << "cur/1.vm:2,S"
                             << "cur/2.vm:2,S" << cur + QLatin1Char('/') + first;
}

void TestMailImport::messageFolderWithAFifo()
{
    // A FIFO among the collected message files is passed over in silence, without waiting on it.
    QFETCH(QString, fifo);
    QFETCH(QString, message);
    QFETCH(QString, fixture);
    const QString folder = m_dir->filePath(QStringLiteral("Mail"));
    QVERIFY(QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + message).path()));
    // The folder gets both "cur" and "new", as a maildir has them; "new" stays empty.
    if (message.startsWith(QLatin1String("cur/")))
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/new")));
    QVERIFY(QFile::copy(fixture, folder + QLatin1Char('/') + message));
    TestSupport::FifoWithWatchdog pipe(folder + QLatin1Char('/') + fifo);
    QVERIFY(pipe.made());
    ImportEmailSheetController *sheet = openDialog(MailMessage::NewAppleMail, folder);
    QVERIFY(sheet);
    QElapsedTimer clock;
    clock.start();
    sheet->okay();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QVERIFY(!pipe.released());
    // No report appears, since one message was imported: the skipped FIFO is not mentioned.
    QVERIFY(!shownAlert());
    EditorWindowController *window = newestEditor();
    QVERIFY(window);
    const QList<QStringList> rows = recordRows(window);
    QCOMPARE(column(rows, 6), QStringList { QFileInfo(message).fileName() });
    QCOMPARE(m_savedTo.size(), 1);
}

// QTEST_MAIN provides main() and the application object the windows need. The moc file has to be
// included because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestMailImport)
#include "tst_mailimport.moc"
