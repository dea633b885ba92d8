// The editor window on real datafiles: opening (read-only and lock-file rules, warnings, clones),
// closing (the close-time write, the lock), the record road (write-back, cleaning, free-form text
// kept as stored), navigation, the history, the go-to sheet, the focus after sheets and the status line.

#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "editor_helpers.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorSearchController.h"
#include "editor/EditorTableController.h"
#include "editor/EditorSpellChecker.h"
#include "editor/EditorWindowController.h"
#include "editor/GotoRecordSheetController.h"
#include "platform/HXClock.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>

#include <QWindow>

#include <sys/stat.h>

namespace {
// The five records of the fixture in catalog order, so A is record #1 and E is #5. Expectations
// about wrapping, record numbers and history positions rest on this order.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");
const QString IdD = QStringLiteral("A0000000-0000-4000-8000-000000000004");
const QString IdE = QStringLiteral("A0000000-0000-4000-8000-000000000005");
// These are keys of a record's Fields map. In the Basic view a field is a row, with Name at row 0
// and Phone at row 1, and its value stands in column 1.
const QString NameField = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString PhoneField = QStringLiteral("F0000000-0000-4000-8000-000000000002");

// Reads from disk and not from an open document, so a test sees what a save or a close really
// wrote.
QVariantMap readRoot(const QString &path)
{
    return HXPropertyList::readFile(path).toMap();
}

// A key that is not there gives an empty map at each step, so a deleted record comes back as an
// empty map. The test for removed empty records relies on that.
QVariantMap recordIn(const QVariantMap &root, const QString &identifier)
{
    return root.value(QStringLiteral("Records")).toMap().value(identifier).toMap();
}

QVariantMap settingsIn(const QVariantMap &root)
{
    return root.value(QStringLiteral("Settings")).toMap();
}

/// Where the laid-out lines of a text view end between two letters or digits, outside [from, to).
QList<int> linesEndingInsideWords(QTextEdit *view, int from = -1, int to = -1)
{
    QTextDocument *document = view->document();
    // QTextDocument lays its blocks out lazily. Asking for the size makes the layout finish;
    // before that, later blocks could report no lines and breaks inside words would be overlooked.
    document->documentLayout()->documentSize();
    QList<int> inside;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout *layout = block.layout();
        // The last line of a block is left out, since it ends with the paragraph and not through
        // wrapping.
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // Here end counts from the start of the block and at from the start of the document.
            // In a block at position 100, a line that starts at 40 and is 30 long gives end 70 and
            // at 170.
            const int end = line.textStart() + line.textLength();
            const int at = block.position() + end;
            // Both limits are exclusive, so a break directly before or after the range is still
            // examined. With the default -1 for both nothing is excluded, because no position is
            // above and below -1 at once.
            if (end <= 0 || end >= text.size() || (at > from && at < to))
                continue;
            // A break counts when a letter or digit stands on both sides of it. One that follows a
            // space or a punctuation mark is an ordinary place to wrap.
            if (text.at(end - 1).isLetterOrNumber() && text.at(end).isLetterOrNumber())
                inside.append(at);
        }
    }
    return inside;
}

int lineCount(QTextEdit *view)
{
    int lines = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

// Message boxes can stay children of the window after they are hidden, so visibility decides. The
// null result lets tests poll this function until an alert comes up, or check that none did.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

/// The keys, as paths, under which two property lists differ.
void differences(const QVariant &a, const QVariant &b, const QString &path, QStringList *out)
{
    // Recursion goes on only while both sides are maps. Other values, lists among them, are
    // compared whole, so a change within a list is reported under the path of the list.
    if (a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        // The union of both key sets also finds keys that exist on one side; the other side then
        // gives an invalid QVariant, which differs from a stored value. Without removing
        // duplicates, a shared key would be reported twice.
        QStringList keys = ma.keys() + mb.keys();
        keys.removeDuplicates();
        for (const QString &key : keys)
            differences(ma.value(key), mb.value(key), path.isEmpty() ? key : path + QLatin1Char('/') + key, out);
        return;
    }
    if (!HXPropertyList::strictEqual(a, b))
        out->append(path);
}
} // namespace

// The tests follow one pattern: makeDatafile() writes a variant of the fixture, open() opens it
// through the shared document controller, editor() gives the editing window, and after acting on
// it a test looks at the window, the document or the file read back with readRoot(). Shared state
// is the fixed clock, the user defaults and the list of open documents. A second window on the
// same document is made by hand as a clone, because editor() returns the first window controller.
class TestEditorWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensFirstRecord();
    void openToRecord_data();
    void openToRecord();
    void readOnlySetting_data();
    void readOnlySetting();
    void networkSharedCreatesAndRemovesLock();
    void existingLockOpensReadOnly();
    void replacedLockIsNotRemoved();
    void failedLockCreationOpensWithoutLock();
    void cloneNeitherCountsLocksNorWarns();
    void closeWritesMostRecentRecord();
    void openAndCloseChangeOnlyStampsAndGeometry();

    void editFieldAndTextThenSave();
    void cellEditMarksDatafileChanged();
    void titleMarksUnsavedChanges();
    void viewingKeepsFreeformTextByteIdentical();
    void freeformTextBreaksBetweenWords_data();
    void freeformTextBreaksBetweenWords();
    void freeformEditChangesOnlyWhatWasTyped_data();
    void freeformEditChangesOnlyWhatWasTyped();
    void leavingCleansFieldValues();
    void navigationWraps_data();
    void navigationWraps();
    void singleSelectedRecordDoesNotMove();
    void historyBackAndForward();
    void emptyRecordLeftBehindIsRemoved();
    void statusLine();
    void withoutRecordsTheTextTakesNoTyping();
    void gotoRecordSheet_data();
    void gotoRecordSheet();
    void gotoRecordSheetKeepsItsNumber();
    void focusSurvivesSheetsButNotWindowSwitches_data();
    void focusSurvivesSheetsButNotWindowSwitches();
    void progressSheetActivatedAfterItWentHandsTheWindowBack_data();
    void progressSheetActivatedAfterItWentHandsTheWindowBack();
    void cloneIgnoresEdits();

    void splitHeightRoundTrips_data();
    void splitHeightRoundTrips();
    void savedFrameIsKeptOnScreen_data();
    void savedFrameIsKeptOnScreen();
    void switchViewKeepsEditedField();
    void datafileWithoutFieldsShowsList();
    void commandValidation_data();
    void commandValidation();
    void keyboardMovesBetweenFields();
    void closingEditingWindowClosesCloneFirst();
    void notificationsKeepCatalogCurrent();
    void spellCheckingMarksWithoutChangingText();

private:
    /// Copies the fixture to a fresh folder under `name`, with `settings` merged into its settings.
    QString makeDatafile(const QVariantMap &settings = {}, const QString &name = QStringLiteral("contacts.qmx"));
    DatafileDocument *open(const QString &path);
    static EditorWindowController *editor(DatafileDocument *document);
    static void typeIntoCell(EditorWindowController *window, int row, int column, const QString &text);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestEditorWindow::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

// The clock stands still at a known instant, so viewed and modified stamps can be compared for
// equality. A test that needs to tell two stamps apart moves the clock itself.
void TestEditorWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

// Closing writes datafiles, so it has to happen while the folder exists and the clock is still
// fixed. The check that no document is left keeps a test from passing an open window on to the
// next one.
void TestEditorWindow::cleanup()
{
    EditorTestSupport::closeAllDocuments();
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
    HXClock::reset();
}

// The given settings are merged into those of the fixture, and the records stay as they are, so
// tests can compare saved records with the fixture directly. An empty path is returned when the
// file cannot be written.
QString TestEditorWindow::makeDatafile(const QVariantMap &settings, const QString &name)
{
    QVariantMap root = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    QVariantMap merged = settingsIn(root);
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        // An invalid value means that the key is to be removed. The rows for older datafiles use
        // this to get a file without OpenToRecord, which is different from storing a zero there.
        if (it.value().isValid())
            merged.insert(it.key(), it.value());
        else
            merged.remove(it.key());
    }
    root.insert(QStringLiteral("Settings"), merged);
    const QString path = m_dir->filePath(name);
    if (!HXPropertyList::writeFile(path, root))
        return QString();
    return path;
}

// Failure gives null along with a warning that holds the error text; editor() accepts that null,
// so a test can check the window alone.
DatafileDocument *TestEditorWindow::open(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document) {
        qWarning() << "open failed:" << error;
        return nullptr;
    }
    // Focus moves commit cell edits only in the active window, as for a user.
    if (QWidget *window = document->windowForSheet()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning() << "window not active";
    }
    return document;
}

// The first window controller is the editing window; a clone is added behind it and is not found
// here. Null is returned for a null document and for a controller of another type.
EditorWindowController *TestEditorWindow::editor(DatafileDocument *document)
{
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

// Leaves the cell editor open with the text in it. The value reaches the record only when the edit
// is committed, by a move of the focus, by endEditing() or by a command that ends the edit.
void TestEditorWindow::typeIntoCell(EditorWindowController *window, int row, int column, const QString &text)
{
    QTableView *table = window->editorTableController()->currentTableView();
    const QModelIndex index = table->model()->index(row, column);
    table->setFocus();
    table->setCurrentIndex(index);
    table->edit(index);
    auto *editor = qobject_cast<QLineEdit *>(window->mainWindow()->focusWidget());
    QVERIFY2(editor, "a cell editor has the focus");
    editor->selectAll();
    // Backspace deletes the selected old value as a separate step, because keyClicks() with an
    // empty string types nothing. This way an empty text really empties the cell.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

void TestEditorWindow::opensFirstRecord()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QVERIFY(window->mainWindow()->isVisible());
    QCOMPARE(window->mainWindow()->windowHandle()->title(), QStringLiteral("contacts.qmx"));
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    QCOMPARE(window->freeformTextView()->toPlainText(), QStringLiteral("First record.\nSecond line."));
    QCOMPARE(window->basicTableView()->model()->rowCount(), 3);
    QCOMPARE(window->basicTableView()->model()->index(0, 1).data().toString(), QStringLiteral("Alice Archer"));
    QCOMPARE(window->modeTabView()->currentWidget(), window->basicTableView());
    // Opening counts as viewing: the history already holds the first record, at index 0, before
    // there has been any navigation.
    QCOMPARE(window->viewedRecordList(), QStringList { IdA });
    QCOMPARE(window->currentRecordInList(), 0);
    QVERIFY(!document->isDocumentEdited());
    QVERIFY(!document->openedReadOnly());
    QCOMPARE(EditorWindowController::openDatafileCount(), 1);
}

void TestEditorWindow::openToRecord_data()
{
    // The third column is what the document reports for OpenToRecord once it is open. For a
    // datafile with that key it is the stored number; without the key it is what the older
    // OpenToLastRecord setting is turned into.
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<int>("storedOpenTo");
    const QVariant none;
    // The rows show the codes in use: 3 opens the first record, 4 the last and 0 the most recent
    // one. With 0 and MostRecentRecord set to C, the window opens on C.
    QTest::newRow("first") << QVariantMap { { QStringLiteral("OpenToRecord"), 3 } } << IdA << 3;
    QTest::newRow("last") << QVariantMap { { QStringLiteral("OpenToRecord"), 4 } } << IdE << 4;
    QTest::newRow("most recent") << QVariantMap { { QStringLiteral("OpenToRecord"), 0 },
        { QStringLiteral("MostRecentRecord"), IdC } }
                                 << IdC << 0;
    // An identifier that no record has falls back to the first record, while the stored choice
    // stays 0.
    QTest::newRow("most recent gone") << QVariantMap { { QStringLiteral("OpenToRecord"), 0 },
        { QStringLiteral("MostRecentRecord"), QStringLiteral("gone") } }
                                      << IdA << 0;
    // OpenToLastRecord true becomes 4. The next row has neither key and becomes 3, so a datafile
    // without a choice opens on its first record.
    QTest::newRow("older: last") << QVariantMap { { QStringLiteral("OpenToRecord"), none },
        { QStringLiteral("OpenToLastRecord"), true } }
                                 << IdE << 4;
    QTest::newRow("older: first") << QVariantMap { { QStringLiteral("OpenToRecord"), none } } << IdA << 3;
}

void TestEditorWindow::openToRecord()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, opened);
    QFETCH(int, storedOpenTo);
    DatafileDocument *document = open(makeDatafile(settings));
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QCOMPARE(window->currentRecord()->identifier(), opened);
    QCOMPARE(window->viewedRecordList(), QStringList { opened });
    QCOMPARE(document->settings()->openToRecord(), storedOpenTo);
}

void TestEditorWindow::readOnlySetting_data()
{
    QTest::addColumn<bool>("warning");
    QTest::newRow("with warning") << true;
    QTest::newRow("without warning") << false;
}

void TestEditorWindow::readOnlySetting()
{
    QFETCH(bool, warning);
    // NetworkShared is set along with ReadOnly so that two rules compete. With ReadOnly alone, the
    // lock check further down would pass whichever rule was applied first.
    const QString path = makeDatafile({ { QStringLiteral("ReadOnly"), true },
        { QStringLiteral("ReadOnlyWarning"), warning }, { QStringLiteral("NetworkShared"), true } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QVERIFY(document->openedReadOnly());
    // The read-only rule comes first: no lock file.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("contacts.lock"))));
    QVERIFY(!window->lockedOnOpening());
    if (warning) {
        // The alert comes up some time after the window, so it is polled for and then fetched once
        // more to look at its texts.
        QTRY_VERIFY(shownAlert(window->window()));
        QMessageBox *box = shownAlert(window->window());
        QCOMPARE(box->text(), QStringLiteral("This datafile is set to always open read-only."));
        QCOMPARE(box->informativeText(), QStringLiteral("You will not be able to save any changes."));
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
    } else {
        // That no alert appears can only be shown by giving it time to do so. The same pause is
        // used in the other tests that expect none.
        QTest::qWait(300);
        QVERIFY(!shownAlert(window->window()));
    }
}

void TestEditorWindow::networkSharedCreatesAndRemovesLock()
{
    const QString path = makeDatafile({ { QStringLiteral("NetworkShared"), true } });
    const QString lock = m_dir->filePath(QStringLiteral("contacts.lock"));
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QVERIFY(window->lockedOnOpening());
    QVERIFY(!document->openedReadOnly());
    QFile file(lock);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The lock holds the full path of the running executable and nothing else. Here that is the
    // test program, since the window runs inside it.
    QCOMPARE(file.readAll(), QCoreApplication::applicationFilePath().toUtf8());
    file.close();
    QTest::qWait(300);
    QVERIFY(!shownAlert(window->window()));

    document->close();
    QVERIFY(!QFileInfo::exists(lock));
    // The close-time write happened while the lock was still held.
    QCOMPARE(settingsIn(readRoot(path)).value(QStringLiteral("MostRecentRecord")).toString(), IdA);
}

void TestEditorWindow::existingLockOpensReadOnly()
{
    const QString path = makeDatafile({ { QStringLiteral("NetworkShared"), true } });
    const QString lock = m_dir->filePath(QStringLiteral("contacts.lock"));
    QFile other(lock);
    QVERIFY(other.open(QIODevice::WriteOnly));
    // The content is a path other than that of this program, so the lock reads as belonging to
    // another copy.
    other.write("/another/copy");
    other.close();
    // The lambda closes the file again before the document opens it. Raw bytes are kept, not
    // parsed values, so even a rewrite with equal content in another layout would show at the end.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QVERIFY(document->openedReadOnly());
    QVERIFY(!window->lockedOnOpening());
    QTRY_VERIFY(shownAlert(window->window()));
    QMessageBox *box = shownAlert(window->window());
    QCOMPARE(box->text(), QStringLiteral("This datafile is locked."));
    // The lock named in the message is derived from the datafile: contacts.qmx gives
    // contacts.lock.
    QCOMPARE(box->informativeText(),
        QStringLiteral("It is already in use, so you will not be able to save any changes.\n\nIf you believe that "
                       "it is not actually in use, you can close this datafile, drag \"contacts.lock\" to the "
                       "trash, and reopen this datafile"));

    document->close();
    // Another copy's lock and datafile are left alone.
    QVERIFY(QFileInfo::exists(lock));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

// Having made a lock is not enough to delete it at close. The file found under the name then must
// still be the one this window created, or a second copy would lose its protection.
void TestEditorWindow::replacedLockIsNotRemoved()
{
    const QString lock = m_dir->filePath(QStringLiteral("contacts.lock"));
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("NetworkShared"), true } }));
    QVERIFY(editor(document)->lockedOnOpening());
    // Someone removed the lock by hand and another copy made its own.
    QVERIFY(QFile::remove(lock));
    // The pause sets the new file's times apart from those of the removed one, whose inode number
    // the file system may hand out again.
    QTest::qWait(20);
    QFile other(lock);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("/another/copy");
    other.close();

    document->close();
    QVERIFY(QFileInfo::exists(lock));
}

void TestEditorWindow::failedLockCreationOpensWithoutLock()
{
    // A lock name one character longer than the longest file name cannot be made.
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".qmx");
    // The name has 251 letters, and .qmx brings it to 255 characters, the usual limit for a file
    // name. The lock's name ends in .lock instead, one character more, which makes 256 and cannot
    // be created.
    const QString path = makeDatafile({ { QStringLiteral("NetworkShared"), true } }, name);
    QVERIFY(!path.isEmpty());
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    // A lock that cannot be made does not turn the datafile read-only and raises no alert. The
    // window merely records that it holds none, so there is nothing to remove at close.
    QVERIFY(!window->lockedOnOpening());
    QVERIFY(!document->openedReadOnly());
    QTest::qWait(300);
    QVERIFY(!shownAlert(window->window()));
}

void TestEditorWindow::cloneNeitherCountsLocksNorWarns()
{
    const QString lock = m_dir->filePath(QStringLiteral("contacts.lock"));
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("NetworkShared"), true } }));
    QVERIFY(editor(document)->lockedOnOpening());
    QCOMPARE(EditorWindowController::openDatafileCount(), 1);
    // The clone finds the editing window's lock, yet neither warns nor changes the read-only state.
    auto *clone = new EditorWindowController();
    // The order matters: the controller joins the document, is marked as a clone, and then
    // prepares and shows its window. Marked later, it would go through opening as an ordinary
    // editing window and meet the existing lock.
    document->addWindowController(clone);
    clone->setIsClone(true);
    clone->prepare();
    clone->showWindow();
    QCOMPARE(EditorWindowController::openDatafileCount(), 1);
    QVERIFY(!clone->lockedOnOpening());
    QVERIFY(!document->openedReadOnly());
    QTest::qWait(300);
    QVERIFY(!shownAlert(clone->window()));
    QCOMPARE(clone->currentRecord()->identifier(), IdA);

    // Closing the clone leaves the lock and the count alone, even when the lock is gone meanwhile.
    clone->window()->close();
    // Lets the part of closing that is queued in the event loop run before the window controllers
    // are counted.
    QCoreApplication::processEvents();
    QCOMPARE(document->windowControllers().size(), 1);
    QVERIFY(QFileInfo::exists(lock));
    QCOMPARE(EditorWindowController::openDatafileCount(), 1);
    document->close();
    QVERIFY(!QFileInfo::exists(lock));
    // The count goes from 1 to 0 with the editing window. It did not move when the clone came or
    // went, so it counts open datafiles and not windows.
    QCOMPARE(EditorWindowController::openDatafileCount(), 0);
}

void TestEditorWindow::closeWritesMostRecentRecord()
{
    // With 0 the datafile reopens on its most recent record. The second open therefore shows that
    // the identifier written at close is used, not merely stored.
    const QString path = makeDatafile({ { QStringLiteral("OpenToRecord"), 0 } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    window->goToNextRecord();
    window->goToNextRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdC);
    document->close();
    QCOMPARE(settingsIn(readRoot(path)).value(QStringLiteral("MostRecentRecord")).toString(), IdC);

    document = open(path);
    QCOMPARE(editor(document)->currentRecord()->identifier(), IdC);
}

void TestEditorWindow::openAndCloseChangeOnlyStampsAndGeometry()
{
    const QString path = makeDatafile();
    const QVariantMap before = readRoot(path);
    DatafileDocument *document = open(path);
    QVERIFY(editor(document));
    document->close();
    const QVariantMap after = readRoot(path);
    QStringList changed;
    differences(before, after, QString(), &changed);
    changed.sort();
    // This is an upper bound, not an exact list: a changed path must be in it, but a listed path
    // need not have changed. The viewed date is the one that must differ, and it is checked
    // separately below.
    QStringList expected { QStringLiteral("Records/") + IdA + QStringLiteral("/RecordViewedBy"),
        QStringLiteral("Records/") + IdA + QStringLiteral("/RecordViewedDate"),
        QStringLiteral("Settings/BasicSplitHeight"), QStringLiteral("Settings/BasicViewFrame"),
        QStringLiteral("Settings/MostRecentRecord") };
    // The viewing user may be the same full name as the fixture's.
    for (const QString &path : changed)
        QVERIFY2(expected.contains(path), qPrintable(path));
    QVERIFY(changed.contains(QStringLiteral("Records/") + IdA + QStringLiteral("/RecordViewedDate")));
    // The stamp is the instant at which the clock stands, so it was set when the record was viewed
    // and went through the file without losing precision.
    QCOMPARE(recordIn(after, IdA).value(QStringLiteral("RecordViewedDate")).toDateTime(), HXClock::now());
    QCOMPARE(settingsIn(after).value(QStringLiteral("MostRecentRecord")).toString(), IdA);
}

void TestEditorWindow::editFieldAndTextThenSave()
{
    const QString path = makeDatafile();
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    const QDateTime editTime(QDate(2025, 6, 1), QTime(12, 0, 0), Qt::UTC);
    // The clock moves after the datafile has been opened, so stamps from the edit differ from the
    // viewed stamp set on opening.
    HXClock::setNow(editTime);

    typeIntoCell(window, 1, 1, QStringLiteral("555-9999"));
    // Moving the focus away from the table commits the open cell editor, so the phone number is in
    // place before the free-form text is typed. Ctrl+End then puts the cursor behind the existing
    // text.
    window->freeformTextView()->setFocus();
    QTest::keyClick(window->freeformTextView(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(window->freeformTextView(), QStringLiteral(" More."));
    QVERIFY(window->currentRecordDirty());
    QVERIFY(document->isDocumentEdited());
    // Leaving A writes its edits back to the record. The same move shows B, which accounts for B's
    // new viewed stamp in the saved file.
    window->goToNextRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    QVERIFY(document->saveDocument());
    QVERIFY(!document->isDocumentEdited());

    // The fixture can serve as the reference for untouched records because makeDatafile() changed
    // nothing outside the settings.
    const QVariantMap before = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    const QVariantMap root = readRoot(path);
    const QVariantMap a = recordIn(root, IdA);
    QCOMPARE(a.value(QStringLiteral("Fields")).toMap().value(PhoneField).toString(), QStringLiteral("555-9999"));
    QCOMPARE(a.value(QStringLiteral("TextString")).toString(), QStringLiteral("First record.\nSecond line. More."));
    QCOMPARE(a.value(QStringLiteral("RecordModifiedDate")).toDateTime(), editTime);
    QVERIFY(a.value(QStringLiteral("NeedsSync")).toBool());
    // The other records are untouched but for B's viewed stamp.
    for (const QString &id : { IdC, IdD, IdE })
        QVERIFY(HXPropertyList::strictEqual(recordIn(root, id), recordIn(before, id)));
    QVariantMap b = recordIn(root, IdB);
    // Being shown gives B a new viewed date but leaves its modified date and text alone: viewing
    // and changing a record are stamped separately.
    QCOMPARE(b.value(QStringLiteral("RecordViewedDate")).toDateTime(), editTime);
    QCOMPARE(b.value(QStringLiteral("RecordModifiedDate")),
        recordIn(before, IdB).value(QStringLiteral("RecordModifiedDate")));
    QCOMPARE(b.value(QStringLiteral("TextString")), recordIn(before, IdB).value(QStringLiteral("TextString")));
}

void TestEditorWindow::titleMarksUnsavedChanges()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    // The title is read from the QWindow, because the widget's own windowTitle() would still hold
    // Qt's placeholder for the change marker instead of the text on show.
    QWindow *shown = window->mainWindow()->windowHandle();
    const QString name = QStringLiteral("contacts.qmx");
    const QString marked = name + QLatin1Char('*');
    QCOMPARE(shown->title(), name);
    QTextEdit *text = window->freeformTextView();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("x"));
    QCOMPARE(shown->title(), marked);
    QTest::keyClicks(text, QStringLiteral("y"));
    // A further change to a datafile that is already marked must not add a second star.
    QCOMPARE(shown->title(), marked);
    QVERIFY(document->saveDocument());
    QCOMPARE(shown->title(), name);
    typeIntoCell(window, 0, 1, QStringLiteral("Changed"));
    // The typed value counts as a change once the edit is committed, so the marker is checked
    // after this call.
    window->endEditing();
    QCOMPARE(shown->title(), marked);
    // The hook answers alerts without showing them; 0 selects the first button.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 0; }); // "Revert"
    const bool reverted = document->revertDocumentToSaved();
    // The test setup is run again before the checks. A failing QVERIFY returns at once, which
    // would otherwise leave the hook that answers with Revert in place for the tests that follow.
    EditorTestSupport::setUpEditorTests();
    QVERIFY(reverted);
    QCOMPARE(shown->title(), name);
    QVERIFY(!document->isDocumentEdited());
}

void TestEditorWindow::cellEditMarksDatafileChanged()
{
    const QString path = makeDatafile();
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    typeIntoCell(window, 0, 1, QStringLiteral("Alicia Archer"));
    // Here the edit is committed by endEditing() and not by moving to another record, so the
    // change must reach the document while its record is still shown.
    window->endEditing();
    QVERIFY(document->isDocumentEdited());
    QVERIFY(document->saveDocument());
    QCOMPARE(recordIn(readRoot(path), IdA).value(QStringLiteral("Fields")).toMap().value(NameField).toString(),
        QStringLiteral("Alicia Archer"));
}

void TestEditorWindow::viewingKeepsFreeformTextByteIdentical()
{
    const QString path = makeDatafile();
    const QString stored = recordIn(readRoot(path), IdB).value(QStringLiteral("TextString")).toString();
    // A precondition on the fixture: B has to hold characters that a text view does not give back.
    // QTextEdit turns CR LF and the line separator into plain line feeds and the no-break space
    // into a space, so copying the view's text into the record would alter it.
    QVERIFY(
        stored.contains(QStringLiteral("\r\n")) && stored.contains(QChar(0x00a0)) && stored.contains(QChar(0x2028)));
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    window->goToNextRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    window->freeformTextView()->setFocus();
    // The record is written back in place, then left backwards and entered again. None of these
    // steps may replace the stored text, because nothing was typed into it.
    window->updateCurrentRecord();
    window->goBackOneRecord();
    window->goForwardOneRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    QVERIFY(!document->isDocumentEdited());
    QVERIFY(!window->currentRecordDirty());
    // An edit elsewhere makes the save write the whole datafile.
    typeIntoCell(window, 0, 1, QStringLiteral("Robert Baker"));
    window->goToNextRecord();
    QVERIFY(document->saveDocument());
    QCOMPARE(recordIn(readRoot(path), IdB).value(QStringLiteral("TextString")).toString(), stored);
}

void TestEditorWindow::freeformTextBreaksBetweenWords_data()
{
    // The first record's text, the second's (shown after it), an edit of the second (pasted at its end,
    // or in place of all of it), and whether the second then holds a run too long for a word boundary.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<bool>("longRun");
    const QString words = QStringLiteral(
        "Extraordinarily thorough notes about the quarterly meeting, the neighbourhood association and "
        "the unbelievably complicated arrangements for next summer's festival.\nSecond paragraph: "
        "remember to telephone the photographer before Wednesday afternoon. ").repeated(12);
    // The address is 620 characters long, 20 plus 60 times 10, which is more than a line holds at
    // the test's window size. It still belongs to the texts that wrap between words.
    const QString address = QStringLiteral("https://example.org/") + QStringLiteral("a1b2c3d4e5").repeated(60);
    // Sixteen characters repeated 1000 times give an unbroken run of 16000, which is expected to
    // switch the view to wrapping anywhere.
    const QString run = QStringLiteral("QmFzZTY0IGJsb2Nr").repeated(1000);
    QTest::newRow("ordinary words") << words << words << QString() << false << false;
    QTest::newRow("words around an address longer than a line")
        << words << words + address + QLatin1Char(' ') + words << QString() << false << false;
    // The long run is in the record shown first, so the view must return to word wrapping when it
    // loads the next one. The last row asks for the same after an edit has removed the run.
    QTest::newRow("words after a record with a long run") << run + words << words << QString() << false << false;
    QTest::newRow("a long run") << words << words + run + QLatin1Char(' ') + words << QString() << false << true;
    QTest::newRow("a long run pasted into words") << words << words << run << false << true;
    QTest::newRow("the long run taken away") << words << run << words << true << false;
}

void TestEditorWindow::freeformTextBreaksBetweenWords()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, pasted);
    QFETCH(bool, replacing);
    QFETCH(bool, longRun);
    // The file written by makeDatafile() serves only as the source of the map; the document is
    // opened from texts.qmx, which holds the two replaced texts.
    QVariantMap root = readRoot(makeDatafile());
    QVariantMap records = root.value(QStringLiteral("Records")).toMap();
    for (const auto &[identifier, text] : { std::pair { IdA, first }, std::pair { IdB, second } }) {
        QVariantMap record = records.value(identifier).toMap();
        record.insert(QStringLiteral("TextString"), text);
        records.insert(identifier, record);
    }
    // Nested QVariantMaps are copies, so a changed text goes back level by level: into its record,
    // into the map of records, and here into the root.
    root.insert(QStringLiteral("Records"), records);
    const QString path = m_dir->filePath(QStringLiteral("texts.qmx"));
    QVERIFY(HXPropertyList::writeFile(path, root));
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    window->mainWindow()->resize(800, 600);
    window->goToNextRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    QTextEdit *view = window->freeformTextView();
    QTextCursor cursor(view->document());
    // Edits through a QTextCursor on the document reach the view like a paste but need no
    // clipboard. Selecting the document first makes insertText() replace the old text.
    if (replacing)
        cursor.select(QTextCursor::Document);
    else
        cursor.movePosition(QTextCursor::End);
    if (!pasted.isEmpty())
        cursor.insertText(pasted);
    // The wrap mode is checked right after the edit without waiting, so the view has to follow a
    // change of its text at once.
    QCOMPARE(view->wordWrapMode(), longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (longRun)
        return;
    // The lines end between words, except inside the address, which no line holds whole.
    const QString shown = view->toPlainText();
    // Without an address both limits are -1 and no break is excused. With one they enclose it,
    // from its first character to the space behind it.
    const int from = int(shown.indexOf(QStringLiteral("https://")));
    const int to = from < 0 ? -1 : int(shown.indexOf(QLatin1Char(' '), from));
    // Guards against an empty success: a text that fitted on a few lines would have hardly any
    // breaks to examine.
    QVERIFY(lineCount(view) > 20);
    const QList<int> inside = linesEndingInsideWords(view, from, to);
    QVERIFY2(inside.isEmpty(), qPrintable(QStringLiteral("a line ends inside a word at %1").arg(inside.value(0))));
}

void TestEditorWindow::freeformEditChangesOnlyWhatWasTyped_data()
{
    // The first column is the record's text up to the cursor, so its length gives the position at
    // which the key is pressed. The last column is the whole text expected afterwards.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("after");
    // The text mixes CR LF, a lone CR, a line feed, paragraph and line separators and a no-break
    // space, so a write-back that normalised them would be caught.
    const QString text = QStringLiteral("b1\r\nb2\r\nold\rMac\u2029para\u2028line\u00a0no-break\nend\r\n");
    const qsizetype mac = text.indexOf(QStringLiteral("Mac"));
    const qsizetype para = text.indexOf(QStringLiteral("para")) + 4;
    const qsizetype b2 = text.indexOf(QStringLiteral("b2"));
    // Mac starts at offset 12 in the record. Two CR LF pairs precede it, and a pair takes one
    // position in the view, so the cursor stands at 10 there while Q must go in at 12 in the
    // record.
    QTest::newRow("typed in the middle") << text.left(mac) << "Q" << QString(text).insert(mac, QLatin1Char('Q'));
    QTest::newRow("typed at the end") << text << "Q" << text + QLatin1Char('Q');
    // The 4 is the length of para, so the cursor stands directly before the paragraph separator.
    // Return adds a single line feed there, and the separator behind it remains.
    QTest::newRow("return typed") << text.left(para) << "Return" << QString(text).insert(para, QLatin1Char('\n'));
    // b2 starts at offset 4, after b1 and CR LF. One Backspace in the view removes one line break,
    // which has to take both characters, offsets 2 and 3, out of the record.
    QTest::newRow("line break deleted") << text.left(b2) << "Backspace" << QString(text).remove(b2 - 2, 2);
}

void TestEditorWindow::freeformEditChangesOnlyWhatWasTyped()
{
    QFETCH(QString, before);
    QFETCH(QString, key);
    QFETCH(QString, after);
    // A binary fixture: the XML form of other writers turns CR and CR LF into LF.
    const QString path = m_dir->filePath(QStringLiteral("linebreaks.qmx"));
    QVERIFY(QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/linebreaks.qmx"), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    QTextEdit *view = window->freeformTextView();
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    // Positions in the record and in the view differ once a CR LF comes before them, so the offset
    // has to be converted; used directly it would put the cursor too far along.
    cursor.setPosition(EditorSearchController::recordToViewPosition(window->currentRecord()->textString(), before.size()));
    view->setTextCursor(cursor);
    if (key == QLatin1String("Return"))
        QTest::keyClick(view, Qt::Key_Return);
    else if (key == QLatin1String("Backspace"))
        QTest::keyClick(view, Qt::Key_Backspace);
    else
        QTest::keyClicks(view, key);
    QVERIFY(document->isDocumentEdited());
    // Brings the typed change into the record without leaving it, so the record can be compared
    // before the save and the file after it.
    window->updateCurrentRecord();
    QCOMPARE(window->currentRecord()->textString(), after);
    QVERIFY(document->saveDocument());
    QCOMPARE(recordIn(readRoot(path), IdA).value(QStringLiteral("TextString")).toString(), after);
}

void TestEditorWindow::leavingCleansFieldValues()
{
    const QString path
        = makeDatafile({ { QStringLiteral("OpenToRecord"), 0 }, { QStringLiteral("MostRecentRecord"), IdC } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QCOMPARE(window->currentRecord()->identifier(), IdC);
    const QDateTime modified = window->currentRecord()->modifiedDate();
    QVERIFY(!document->isDocumentEdited());
    // Leaving C tidies its field values. The phone number changes through this and the document
    // becomes edited, yet the modified date stays, because the user did not edit the record.
    window->goToNextRecord();
    const auto c = window->recordForIdentifier(IdC);
    QCOMPARE(c->fieldValue(PhoneField), QStringLiteral("555 0103"));
    QCOMPARE(c->modifiedDate(), modified);
    QVERIFY(document->isDocumentEdited());
}

void TestEditorWindow::navigationWraps_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("shown");
    // The order is circular: going on from E, the fifth record, shows A, and going back from A
    // shows E. First and last go straight to the ends.
    QTest::newRow("next from last") << "next" << IdE << IdA;
    QTest::newRow("previous from first") << "previous" << IdA << IdE;
    QTest::newRow("next") << "next" << IdA << IdB;
    QTest::newRow("last") << "last" << IdA << IdE;
    QTest::newRow("first") << "first" << IdC << IdA;
}

void TestEditorWindow::navigationWraps()
{
    QFETCH(QString, command);
    QFETCH(QString, start);
    QFETCH(QString, shown);
    DatafileDocument *document
        = open(makeDatafile({ { QStringLiteral("OpenToRecord"), 0 }, { QStringLiteral("MostRecentRecord"), start } }));
    EditorWindowController *window = editor(document);
    QCOMPARE(window->currentRecord()->identifier(), start);
    if (command == QLatin1String("next"))
        window->goToNextRecord();
    else if (command == QLatin1String("previous"))
        window->goToPreviousRecord();
    else if (command == QLatin1String("first"))
        window->goToFirstRecord();
    else
        window->goToLastRecord();
    QCOMPARE(window->currentRecord()->identifier(), shown);
    // The text view has to follow the move as well; comparing with the record catches a window
    // that changes its record but still shows the text before it.
    QCOMPARE(window->freeformTextString(), window->currentRecord()->textString());
}

void TestEditorWindow::singleSelectedRecordDoesNotMove()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    for (const QString &id : { IdB, IdC, IdD, IdE })
        window->catalog()->omitIdentifier(id, false);
    // Four records are left out first and the list of selected ones is rebuilt once afterwards,
    // leaving A as the sole member.
    window->catalog()->rebuildSelectedIdentifiers();
    window->goToNextRecord();
    window->goToPreviousRecord();
    window->goToLastRecord();
    window->goToFirstRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    // Commands that end up on the same record must not add it to the history again; otherwise
    // going back would appear to do nothing.
    QCOMPARE(window->viewedRecordList(), QStringList { IdA });
}

void TestEditorWindow::historyBackAndForward()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    // The history holds just the opened record at this point, so there is nothing behind it.
    QVERIFY(!window->validateAction(QStringLiteral("goBackOneRecord:")));
    window->goToNextRecord(); // B
    window->goToNextRecord(); // C
    QCOMPARE(window->viewedRecordList(), (QStringList { IdA, IdB, IdC }));
    window->goBackOneRecord();
    window->goBackOneRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    QVERIFY(window->validateAction(QStringLiteral("goForwardOneRecord:")));
    window->goToLastRecord(); // E replaces what lay ahead
    QCOMPARE(window->viewedRecordList(), (QStringList { IdA, IdE }));
    QCOMPARE(window->currentRecordInList(), 1);
    QVERIFY(!window->validateAction(QStringLiteral("goForwardOneRecord:")));
    window->goBackOneRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    window->goForwardOneRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdE);
    // A removed record leaves the history.
    window->removeFromViewedRecordList(window->recordForIdentifier(IdA));
    QCOMPARE(window->viewedRecordList(), QStringList { IdE });
    // A stood in front of the current entry, so the index drops from 1 to 0 and still points at E.
    // Left at 1, it would lie past the end of the list.
    QCOMPARE(window->currentRecordInList(), 0);
}

void TestEditorWindow::emptyRecordLeftBehindIsRemoved()
{
    const QString path = makeDatafile({ { QStringLiteral("OpenToRecord"), 0 },
        { QStringLiteral("MostRecentRecord"), IdD }, { QStringLiteral("AutoSaveChanges"), true } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QCOMPARE(window->currentRecord()->identifier(), IdD);
    // Collects both notifications in the order they are posted, limited to those from this
    // document.
    QStringList posted;
    for (const QString &name :
        { QStringLiteral("WillDeleteRecordNotification"), QStringLiteral("DidDeleteRecordNotification") })
        HXNotificationCenter::defaultCenter().addObserver(this, name, document, [&posted](const HXNotification &n) {
            posted.append(n.name + QLatin1Char(' ') + n.userInfo.value(QStringLiteral("Identifier")).toString());
        });
    // Clearing the name leaves D with no content, so moving to the previous record deletes it
    // without a command from the user.
    typeIntoCell(window, 0, 1, QString());
    window->goToPreviousRecord();
    // The observers write into the local list, so they are removed before it goes out of scope and
    // before checks that may return early.
    HXNotificationCenter::defaultCenter().removeObserver(this);

    QCOMPARE(posted,
        (QStringList { QStringLiteral("WillDeleteRecordNotification ") + IdD,
            QStringLiteral("DidDeleteRecordNotification ") + IdD }));
    QVERIFY(!window->recordForIdentifier(IdD));
    QCOMPARE(window->catalog()->count(), 4);
    // The record moved to stays shown.
    QCOMPARE(window->currentRecord()->identifier(), IdC);
    // D was fourth and C before it is third. Deleting a record behind the one on show leaves its
    // number as it was.
    QCOMPARE(window->recordNumberButton()->text(), QStringLiteral("#3"));
    QVERIFY(!window->viewedRecordList().contains(IdD));
    // AutoSaveChanges saved the deletion.
    QVERIFY(recordIn(readRoot(path), IdD).isEmpty());
}

void TestEditorWindow::statusLine()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QCOMPARE(window->recordNumberButton()->text(), QStringLiteral("#1"));
    QCOMPARE(window->selectionButton()->text(), QStringLiteral("5 of 5 selected"));
    window->goToLastRecord();
    QCOMPARE(window->recordNumberButton()->text(), QStringLiteral("#5"));
    window->catalog()->omitIdentifier(IdB, false);
    window->catalog()->omitIdentifier(IdC, true);
    window->loadCurrentRecord();
    // The number counts within the selection: E is fifth of all records but third once B and C are
    // left out, since A, D and E remain. The status line is brought up to date by loading the
    // record again.
    QCOMPARE(window->recordNumberButton()->text(), QStringLiteral("#3"));
    QCOMPARE(window->selectionButton()->text(), QStringLiteral("3 of 5 selected"));
    // A screen reader reads what the status line shows.
    const auto spoken = [](QObject *object) {
        // An object without an accessible interface gives an empty string, so the comparison fails
        // with a readable message and no null pointer is used.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    // The accessible name puts a caption in front of the button's text, because a bare #3 would
    // not tell a listener what is being counted.
    QCOMPARE(spoken(window->recordNumberButton()), QStringLiteral("Record Number: #3"));
    QCOMPARE(spoken(window->selectionButton()), QStringLiteral("Selection: 3 of 5 selected"));
    QCOMPARE(spoken(window->toolbar()), QStringLiteral("Datafile Toolbar"));
}

void TestEditorWindow::withoutRecordsTheTextTakesNoTyping()
{
    const QString path = makeDatafile();
    const QVariantMap full = readRoot(path);
    QVariantMap empty = full;
    empty.insert(QStringLiteral("Records"), QVariantMap());
    // The catalog lists record identifiers, so it is removed together with the records; it would
    // otherwise refer to records that do not exist.
    empty.remove(QStringLiteral("Catalog"));
    const QString emptyPath = m_dir->filePath(QStringLiteral("empty.qmx"));
    QVERIFY(HXPropertyList::writeFile(emptyPath, empty));

    DatafileDocument *document = open(emptyPath);
    EditorWindowController *window = editor(document);
    QVERIFY(window);
    QCOMPARE(window->recordNumberButton()->text(), QStringLiteral("#1"));
    QCOMPARE(window->selectionButton()->text(), QStringLiteral("0 of 0 selected"));
    QTextEdit *text = window->freeformTextView();
    // Without a record there is nowhere to put typed text, so the view is read-only. The keys sent
    // afterwards leave neither text nor an edited document.
    QVERIFY(text->isReadOnly());
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("typed into no record"));
    QCOMPARE(text->toPlainText(), QString());
    QVERIFY(!document->isDocumentEdited());
    EditorTestSupport::closeAllDocuments();

    // A revert to a file that has lost its records shows nothing of the record shown before.
    document = open(path);
    window = editor(document);
    QVERIFY(window);
    text = window->freeformTextView();
    QVERIFY(!text->isReadOnly());
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("edit"));
    QVERIFY(document->isDocumentEdited());
    // The file is replaced behind the open document, which has an unsaved edit. The revert then
    // loads a datafile without records, and neither the old text nor the edit may stay in the
    // view.
    QVERIFY(HXPropertyList::writeFile(path, empty));
    QString error;
    QVERIFY2(document->revertToContentsOfFile(path, document->fileType(), &error), qPrintable(error));
    QCOMPARE(text->toPlainText(), QString());
    QVERIFY(text->isReadOnly());
    QCOMPARE(window->selectionButton()->text(), QStringLiteral("0 of 0 selected"));
}

void TestEditorWindow::gotoRecordSheet_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QString>("shown");
    // Five records make 1 to 5 the accepted range. The rows try both of its ends, the first number
    // beyond either end, and an empty field.
    QTest::newRow("last") << "5" << true << IdE;
    QTest::newRow("shown one") << "1" << true << IdA;
    QTest::newRow("zero") << "0" << false << IdA;
    QTest::newRow("past the end") << "6" << false << IdA;
    QTest::newRow("empty") << "" << false << IdA;
}

void TestEditorWindow::gotoRecordSheet()
{
    QFETCH(QString, typed);
    QFETCH(bool, okEnabled);
    QFETCH(QString, shown);
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    window->goToRecordNumber();
    GotoRecordSheetController *sheet = HXSheetController::topmostController<GotoRecordSheetController>();
    QVERIFY(sheet);
    QCOMPARE(sheet->lastGoToRecordField()->text(), QStringLiteral("5"));
    // The number of records is heard as drawn.
    QCOMPARE(QAccessible::queryAccessibleInterface(sheet->lastGoToRecordField())->text(QAccessible::Name),
        QStringLiteral("5"));
    // The field is emptied first because it may already hold a number, which the typed digit would
    // be added to.
    QLineEdit *number = sheet->recordToGoToField();
    number->clear();
    QTest::keyClicks(number, typed);
    QPushButton *ok = sheet->findChild<QPushButton *>(QStringLiteral("okayButton"));
    QCOMPARE(ok->isEnabled(), okEnabled);
    // A disabled button ignores a click, so in the rejected cases the sheet has to be cancelled
    // for the test to go on.
    if (okEnabled)
        ok->click();
    else
        sheet->cancel();
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(window->currentRecord()->identifier(), shown);
    // Going to the record already on show adds nothing to the history, so entering 1 leaves one
    // entry, while entering 5 makes two.
    QCOMPARE(window->viewedRecordList().size(), shown == IdA ? 1 : 2);
}

void TestEditorWindow::gotoRecordSheetKeepsItsNumber()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    window->goToRecordNumber();
    GotoRecordSheetController *sheet = HXSheetController::topmostController<GotoRecordSheetController>();
    QVERIFY(sheet);
    QLineEdit *number = sheet->recordToGoToField();
    number->clear();
    QTest::keyClicks(number, QStringLiteral("3"));
    sheet->cancel();
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(window->currentRecord()->identifier(), IdA);

    window->goToRecordNumber();
    // The pointer from the first showing is used again: the window keeps one sheet object and
    // shows it anew, which is how the number survives a cancel.
    QTRY_VERIFY(sheet->isVisible());
    QCOMPARE(number->text(), QStringLiteral("3"));
    // The kept number is selected, so a user can type a new one over it without deleting it first.
    QCOMPARE(number->selectedText(), QStringLiteral("3"));
    QPushButton *ok = sheet->findChild<QPushButton *>(QStringLiteral("okayButton"));
    QVERIFY(ok->isEnabled());
    ok->click();
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(window->currentRecord()->identifier(), IdC);
    // Reading the sheet's form loaded none of the system's Qt Designer plugins.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(!maps.readAll().contains("/designer/"));
}

void TestEditorWindow::focusSurvivesSheetsButNotWindowSwitches_data()
{
    QTest::addColumn<bool>("alert");
    QTest::newRow("go-to sheet") << false;
    QTest::newRow("alert sheet") << true;
}

void TestEditorWindow::focusSurvivesSheetsButNotWindowSwitches()
{
    QFETCH(bool, alert);
    // With this setting on, coming back to a window moves the focus to the find box. It stays on
    // for the sheet part too, so a sheet wrongly treated as a window switch would be noticed.
    HXUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("GeneralHighlightFindField"));
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QWidget *text = window->freeformTextView();
    text->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), text);

    // A sheet or alert on the window leaves it the main window: the user types on where they were.
    if (alert) {
        QMessageBox *box = HXAlert::beginSheet(window->mainWindow(), HXAlert::Warning, QStringLiteral("Sure?"),
            QString(), QStringLiteral("Revert"), QStringLiteral("Cancel"), QString(), {});
        QTRY_VERIFY(box->isActiveWindow());
        box->buttons().constFirst()->click();
    } else {
        window->goToRecordNumber();
        GotoRecordSheetController *sheet = HXSheetController::topmostController<GotoRecordSheetController>();
        QTRY_VERIFY(sheet->isActiveWindow());
        sheet->cancel();
    }
    window->mainWindow()->activateWindow(); // what the window manager does once the sheet has gone
    QTRY_VERIFY(window->mainWindow()->isActiveWindow());
    // Gives a delayed focus change the time to happen; without the pause the check could pass just
    // before the focus moved away.
    QTest::qWait(20);
    QCOMPARE(QApplication::focusWidget(), text);

    // Coming back from another datafile window highlights the find box.
    DatafileDocument *other = open(makeDatafile({}, QStringLiteral("other.qmx")));
    // The second datafile needs its own file name and must have its own window, since the focus
    // rule concerns moves between two editor windows.
    QVERIFY(other && editor(other) != window);
    window->mainWindow()->activateWindow();
    QTRY_VERIFY(window->mainWindow()->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), window->searchField());
}

void TestEditorWindow::progressSheetActivatedAfterItWentHandsTheWindowBack_data()
{
    QTest::addColumn<bool>("savePanel");
    QTest::newRow("window alone") << false;
    QTest::newRow("save panel up") << true;
}

void TestEditorWindow::progressSheetActivatedAfterItWentHandsTheWindowBack()
{
    QFETCH(bool, savePanel);
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    QWidget *text = window->freeformTextView();
    text->setFocus(Qt::MouseFocusReason);
    // The panel is found before it has been shown, so it exists as a hidden child of the window
    // from the start.
    auto *panel = window->mainWindow()->findChild<QDialog *>(QStringLiteral("progressPanel"));
    QVERIFY(panel);

    // An import shows and hides the progress sheet without returning to the event loop; the window
    // manager's activation of the sheet comes afterwards, when the sheet is already hidden.
    window->startIndeterminateProgressPanel(QStringLiteral("Importing..."));
    window->endIndeterminateProgressPanel();
    QVERIFY(!panel->isVisible());
    // An import into a new datafile ends with its save panel, application-modal over the window.
    QDialog saveAs;
    // The line edit belongs to the dialog and goes with it. The dialog lives until the end of the
    // test in both rows but is shown in one of them.
    QLineEdit *name = new QLineEdit(&saveAs);
    if (savePanel) {
        saveAs.setWindowModality(Qt::ApplicationModal);
        saveAs.show();
        name->setFocus();
    }
    // Plays the late activation by the window manager: the hidden sheet becomes the active window
    // and has to pass that on to whoever should have it.
    QApplication::setActiveWindow(panel);
    if (savePanel) {
        // A modal dialog over the window takes precedence. Handing the activation to the main
        // window would take the keyboard from the dialog, which alone accepts input.
        QTRY_COMPARE(QApplication::activeWindow(), &saveAs);
        QCOMPARE(QApplication::focusWidget(), name);
    } else {
        QTRY_COMPARE(QApplication::activeWindow(), window->mainWindow());
        QCOMPARE(QApplication::focusWidget(), text);
    }
}

void TestEditorWindow::cloneIgnoresEdits()
{
    const QString path = makeDatafile();
    DatafileDocument *document = open(path);
    auto *clone = new EditorWindowController();
    document->addWindowController(clone);
    clone->setIsClone(true);
    clone->prepare();
    QVERIFY(clone->freeformTextView()->isReadOnly());
    QVERIFY(!(clone->basicTableView()->model()->index(0, 1).flags() & Qt::ItemIsEditable));
    const QDateTime viewed = clone->recordForIdentifier(IdB)->viewedDate();
    // The clock moves on before B is viewed. If it stood still, a new viewed stamp might equal the
    // old one and the check would prove nothing.
    HXClock::advance(60);
    clone->goToNextRecord();
    QCOMPARE(clone->currentRecord()->identifier(), IdB);
    QCOMPARE(clone->recordForIdentifier(IdB)->viewedDate(), viewed);
    // These two calls go past the read-only views and ask the clone directly to mark a change. It
    // has to refuse by itself, or the document would become edited through a window that cannot
    // edit.
    clone->setDatafileChanged();
    clone->setCurrentRecordDirty(true);
    QVERIFY(!clone->currentRecordDirty());
    QVERIFY(!document->isDocumentEdited());
    QVERIFY(!clone->validateAction(QStringLiteral("addRecord:")));
    QVERIFY(!clone->validateAction(QStringLiteral("importTextFileAsRecord:")));
    QVERIFY(!clone->validateAction(QStringLiteral("sortAlpha:")));
    // Moving between records changes nothing in the datafile, so it stays available while adding,
    // importing and sorting are refused.
    QVERIFY(clone->validateAction(QStringLiteral("goToNextRecord:")));
}

void TestEditorWindow::splitHeightRoundTrips_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("cut");
    QTest::newRow("fits") << 200.0 << false;
    QTest::newRow("too tall") << 5000.0 << true;
}

void TestEditorWindow::splitHeightRoundTrips()
{
    QFETCH(double, stored);
    QFETCH(bool, cut);
    const QString path = makeDatafile({ { QStringLiteral("BasicSplitHeight"), stored } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    QSplitter *splitter = window->splitterView();
    // The lower pane keeps at least 24 pixels. In a splitter 500 high with a handle of 5, the
    // upper pane can have 471, so a stored height of 5000 is cut to 471 while 200 is used as it
    // is.
    const int max = splitter->height() - splitter->handleWidth() - 24;
    const int expected = cut ? max : int(stored);
    QTRY_COMPARE(splitter->sizes().value(0), expected);
    QCOMPARE(splitter->sizes().value(1), splitter->height() - splitter->handleWidth() - expected);
    document->close();
    // What is written at close is the height in use. A height that was too tall is therefore
    // replaced by the cut one and not kept at 5000.
    QCOMPARE(settingsIn(readRoot(path)).value(QStringLiteral("BasicSplitHeight")).toDouble(), double(expected));
}

void TestEditorWindow::savedFrameIsKeptOnScreen_data()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int h = screen.height();
    // A frame string holds x, y, width and height of the window, followed by the same four numbers
    // for the screen. On a screen 1080 high, a window 400 high whose top is to be at 60 is stored
    // with y 620, which is 1080 - 60 - 400.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QRect>("expected");
    // Saved frames count y from the bottom of the screen.
    QTest::newRow("fits") << QStringLiteral("40 %1 500 400 0 0 %2 %3 ").arg(h - 60 - 400).arg(screen.width()).arg(h)
                          << QRect(40, 60, 500, 400);
    // The width is cut to that of the screen, and x has to go from 40 to 0 for the window to fit;
    // the vertical position is kept.
    QTest::newRow("wider than the screen")
        << QStringLiteral("40 %1 %2 400 0 0 %2 %3 ").arg(h - 60 - 400).arg(screen.width() + 300).arg(h)
        << QRect(0, 60, screen.width(), 400);
    // The stored values put the top edge at h + 100 - (h + 200), which is -100. The window is
    // moved down to 0 and its height cut to h.
    QTest::newRow("taller than the screen")
        << QStringLiteral("40 -100 500 %1 0 0 %2 %3 ").arg(h + 200).arg(screen.width()).arg(h) << QRect(40, 0, 500, h);
    // An x of three screen widths lies far to the right. The window keeps its size and height
    // above the bottom and is moved left until its right edge meets that of the screen.
    QTest::newRow("on a screen no longer attached")
        << QStringLiteral("%1 %2 500 400 0 0 %1 %3 ").arg(screen.width() * 3).arg(h - 60 - 400).arg(h)
        << QRect(screen.width() - 500, 60, 500, 400);
}

void TestEditorWindow::savedFrameIsKeptOnScreen()
{
    QFETCH(QString, frame);
    QFETCH(QRect, expected);
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("BasicViewFrame"), frame } }));
    EditorWindowController *window = editor(document);
    QTRY_COMPARE(window->mainWindow()->frameGeometry(), expected);
    // The frame string reads back what it wrote.
    const QString written = window->stringWithSavedFrame();
    QVERIFY(window->setFrameFromString(written));
    // Writing, reading and writing again must give the same string; a conversion that was off by a
    // pixel would make the window creep with each reopening.
    QCOMPARE(window->stringWithSavedFrame(), written);
}

void TestEditorWindow::switchViewKeepsEditedField()
{
    // The Phone field (index 1) is hidden, so Email (index 2) is List column 1.
    QVariantList fields = settingsIn(readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")))
                              .value(QStringLiteral("Fields"))
                              .toList();
    QVariantMap phone = fields.at(1).toMap();
    phone.insert(QStringLiteral("Show"), false);
    // toMap() gave a copy of the field, so the changed one is put back into the list; otherwise
    // Phone would still be shown.
    fields[1] = phone;
    const QString listFrame = QStringLiteral("30 %1 600 450 0 0 %2 %3 ")
                                  .arg(QGuiApplication::primaryScreen()->geometry().height() - 50 - 450)
                                  .arg(QGuiApplication::primaryScreen()->geometry().width())
                                  .arg(QGuiApplication::primaryScreen()->geometry().height());
    const QString path
        = makeDatafile({ { QStringLiteral("Fields"), fields }, { QStringLiteral("ListViewFrame"), listFrame } });
    DatafileDocument *document = open(path);
    EditorWindowController *window = editor(document);
    // The Basic view has a row for hidden fields too, so Email is at row 2 there. The cell editor
    // is left open on purpose: the switch itself has to commit the value.
    typeIntoCell(window, 2, 1, QStringLiteral("alice@example.org"));
    window->switchView();
    QCOMPARE(document->settings()->mode(), QStringLiteral("List"));
    QCOMPARE(window->modeTabView()->currentWidget(), window->listTableView());
    // The current field is a position in the view on show. Email is 2 in the Basic view and
    // becomes 1 in the List, where Phone has no column; switching back makes it 2 again.
    QCOMPARE(window->editorTableController()->currentField(), 1);
    // The List has its own saved frame, which is applied on the switch. Its y was computed for a
    // top edge at 50 and a height of 450.
    QTRY_COMPARE(window->mainWindow()->frameGeometry(), QRect(30, 50, 600, 450));
    QCOMPARE(window->recordForIdentifier(IdA)->fieldValue(QStringLiteral("F0000000-0000-4000-8000-000000000003")),
        QStringLiteral("alice@example.org"));
    window->switchView();
    QCOMPARE(document->settings()->mode(), QStringLiteral("Basic"));
    QCOMPARE(window->editorTableController()->currentField(), 2);
}

void TestEditorWindow::datafileWithoutFieldsShowsList()
{
    DatafileDocument *document = open(makeDatafile({ { QStringLiteral("Fields"), QVariantList() } }));
    EditorWindowController *window = editor(document);
    QCOMPARE(document->settings()->mode(), QStringLiteral("List"));
    QCOMPARE(window->modeTabView()->currentWidget(), window->listTableView());
    QVERIFY(!window->validateAction(QStringLiteral("switchView:")));
    // The command is also called directly, past its validation. It has to leave the List in place,
    // because the Basic view shows fields and there are none.
    window->switchView();
    QCOMPARE(document->settings()->mode(), QStringLiteral("List"));
}

void TestEditorWindow::commandValidation_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("delete with five records") << ""
                                              << "deleteRecord:" << true;
    // Selecting all is offered only when something is left out. Moving a record to the front is
    // the reverse and needs the full set, as the rows below show.
    QTest::newRow("select all with every record selected") << ""
                                                           << "selectAllRecords:" << false;
    QTest::newRow("select all with a subset") << "subset"
                                              << "selectAllRecords:" << true;
    QTest::newRow("split with a subset") << "subset"
                                         << "splitDatafile:" << true;
    QTest::newRow("move with a subset") << "subset"
                                        << "makeThisTheFirstRecord:" << false;
    QTest::newRow("move with every record") << ""
                                            << "makeThisTheFirstRecord:" << true;
    QTest::newRow("remove sync id unpaired") << ""
                                             << "removeSyncID:" << false;
    QTest::newRow("remove sync id paired") << "paired"
                                           << "removeSyncID:" << true;
    QTest::newRow("move text elements paired") << "paired"
                                               << "moveTextElements:" << false;
    QTest::newRow("wrapping off") << ""
                                  << "updateLineWrapping:" << false;
    QTest::newRow("wrapping on") << "wrapping"
                                 << "updateLineWrapping:" << true;
    // Copying stays available during a sync, while moving to another record and adding one are
    // both refused.
    QTest::newRow("syncing: copy") << "syncing"
                                   << "copy:" << true;
    QTest::newRow("syncing: next record") << "syncing"
                                          << "goToNextRecord:" << false;
    QTest::newRow("syncing: add record") << "syncing"
                                         << "addRecord:" << false;
    QTest::newRow("clone window once") << ""
                                       << "openCloneWindow:" << true;
}

void TestEditorWindow::commandValidation()
{
    QFETCH(QString, state);
    QFETCH(QString, action);
    QFETCH(bool, enabled);
    QVariantMap settings;
    // Pairing and field wrapping are settings of the datafile, so they have to be in the file
    // before it is opened. The other two states belong to the open window and are set afterwards.
    if (state == QLatin1String("paired"))
        settings.insert(QStringLiteral("SyncID"), QStringLiteral("PAIR-1"));
    if (state == QLatin1String("wrapping"))
        settings.insert(QStringLiteral("FieldWrapping"), true);
    DatafileDocument *document = open(makeDatafile(settings));
    EditorWindowController *window = editor(document);
    // Leaving out C makes four of the five records selected, which is the subset the rows refer
    // to.
    if (state == QLatin1String("subset"))
        window->catalog()->omitIdentifier(IdC, true);
    if (state == QLatin1String("syncing"))
        window->setNowSyncing(true);
    QCOMPARE(window->validateAction(action), enabled);
}

void TestEditorWindow::keyboardMovesBetweenFields()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    EditorTableController *tables = window->editorTableController();
    // Basic: after the last field comes the first.
    tables->setCurrentField(2);
    // The fixture has three fields, 0 to 2, so the next after 2 is 0, and the previous from 0 is 2
    // again.
    window->selectNextField();
    QCOMPARE(tables->currentField(), 0);
    window->selectPreviousField();
    QCOMPARE(tables->currentField(), 2);
    // In the Basic view a field is a row and its value is in column 1, so field 2 is the cell at
    // row 2, column 1.
    QCOMPARE(window->basicTableView()->currentIndex(), window->basicTableView()->model()->index(2, 1));
    // A record move keeps the field.
    window->selectNextRecord();
    QCOMPARE(window->currentRecord()->identifier(), IdB);
    QCOMPARE(tables->currentField(), 2);
    // List: the free-form text column is skipped.
    window->switchView();
    tables->setCurrentField(2);
    window->selectNextField();
    QCOMPARE(tables->currentField(), 0);
    window->selectPreviousField();
    QCOMPARE(tables->currentField(), 2);
    // In the List a record is a row and a field a column: B, the second record, with field 2 is
    // the cell at row 1, column 2.
    QCOMPARE(window->listTableView()->currentIndex(), window->listTableView()->model()->index(1, 2));
}

void TestEditorWindow::spellCheckingMarksWithoutChangingText()
{
    QTextDocument text;
    text.setPlainText(QStringLiteral("hello wrold\r\nrecord"));
    const QString before = text.toRawText();
    EditorSpellChecker checker(&text, QStringLiteral(QUARL_FIXTURES_DIR "/editor/spelling/en_TEST.aff"),
        QStringLiteral(QUARL_FIXTURES_DIR "/editor/spelling/en_TEST.dic"));
    QVERIFY(checker.hasDictionary());
    QVERIFY(checker.isCorrect(QStringLiteral("hello")));
    QVERIFY(!checker.isCorrect(QStringLiteral("wrold")));
    checker.setContinuousSpellCheckingEnabled(true);
    // The marks are read from the block's layout. Formats kept there affect drawing alone and are
    // no part of the document's content, which is why the raw text can stay equal.
    const QList<QTextLayout::FormatRange> marks = text.firstBlock().layout()->formats();
    QCOMPARE(marks.size(), 1);
    // In hello wrold the misspelt word starts at 6, after five letters and a space, and is 5 long.
    // A single mark also means that hello was accepted.
    QCOMPARE(marks.first().start, 6);
    QCOMPARE(marks.first().length, 5);
    QCOMPARE(text.toRawText(), before);

    // The window follows GeneralSpellCheckerOff; without a dictionary every word is accepted.
    HXUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("GeneralSpellCheckerOff"));
    DatafileDocument *document = open(makeDatafile());
    // The setting is taken away as soon as the first window is open, ahead of the checks, so a
    // failure cannot leave it behind. The second datafile then opens with spell checking on.
    HXUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("GeneralSpellCheckerOff"));
    EditorWindowController *window = editor(document);
    QVERIFY(!window->spellChecker()->isContinuousSpellCheckingEnabled());
    QVERIFY(!window->searchField()->property("continuousSpellChecking").toBool());
    document->close();
    document = open(makeDatafile({}, QStringLiteral("second.qmx")));
    QVERIFY(editor(document)->spellChecker()->isContinuousSpellCheckingEnabled());
    QVERIFY(!document->isDocumentEdited());
}

void TestEditorWindow::closingEditingWindowClosesCloneFirst()
{
    const QString path = makeDatafile();
    DatafileDocument *document = open(path);
    // A QPointer turns null when its object is destroyed, so the test can wait for the document to
    // go away without touching freed memory.
    QPointer<DatafileDocument> guard(document);
    EditorWindowController *window = editor(document);
    auto *clone = new EditorWindowController();
    document->addWindowController(clone);
    clone->setIsClone(true);
    clone->prepare();
    clone->showWindow();
    QPointer<QWidget> cloneWindow(clone->window());
    // The window is closed as a user would do it, not through the document. This has to close the
    // clone too, or the document would live on with a read-only window.
    window->window()->close();
    QTRY_VERIFY(!guard);
    // The clone's window may already be destroyed or merely hidden at this moment; either counts
    // as closed.
    QVERIFY(!cloneWindow || !cloneWindow->isVisible());
    QCOMPARE(EditorWindowController::openDatafileCount(), 0);
    QCOMPARE(settingsIn(readRoot(path)).value(QStringLiteral("MostRecentRecord")).toString(), IdA);
}

void TestEditorWindow::notificationsKeepCatalogCurrent()
{
    DatafileDocument *document = open(makeDatafile());
    EditorWindowController *window = editor(document);
    auto added = RecordData::record();
    // The record goes into the data before the notification is posted, because the message carries
    // just its identifier.
    document->records()->setRecord(added, added->identifier());
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DidAddRecordNotification"), document,
        { { QStringLiteral("NewIdentifier"), added->identifier() }, { QStringLiteral("AfterIdentifier"), IdB } });
    // The new record goes directly behind the one named in AfterIdentifier: B is at index 1, so it
    // lands at 2.
    QCOMPARE(window->catalog()->indexOfSelectedIdentifier(added->identifier()), 2);
    // Another document's notification is ignored.
    HXNotificationCenter::defaultCenter().post(
        QStringLiteral("WillDeleteRecordNotification"), this, { { QStringLiteral("Identifier"), IdB } });
    QVERIFY(window->catalog()->isSelectedIdentifier(IdB));
    HXNotificationCenter::defaultCenter().post(
        QStringLiteral("WillDeleteRecordNotification"), document, { { QStringLiteral("Identifier"), IdB } });
    // The announcement alone takes B out of the selection. It is posted by hand here and nothing
    // deletes the record, so the catalog does not wait for the deletion itself.
    QVERIFY(!window->catalog()->isSelectedIdentifier(IdB));

    // This notification comes from the window's catalog and not from the document, so the window
    // has to observe that object as well.
    HXNotificationCenter::defaultCenter().post(
        QStringLiteral("SelectionWouldBeEmptyErrorNotification"), window->catalog());
    QTRY_VERIFY(shownAlert(window->window()));
    QMessageBox *box = shownAlert(window->window());
    QCOMPARE(box->text(), QStringLiteral("Selection Did Not Change"));
    QCOMPARE(box->informativeText(),
        QStringLiteral("Criterion would have resulted in no records being selected, which is not permitted."));
}

QTEST_MAIN(TestEditorWindow)
#include "tst_editorwindow.moc"
