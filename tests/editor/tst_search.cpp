// The find box and the search engine in a real editor window: keys joined by "'&'", forward and
// backward with wrapping, showing the hit, replacing, and the clone rules.

#include "app/MainMenu.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorSearchController.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {
// openDatafile() lists this field first, so it is field 0 wherever a test reads or sets a field
// index. The notes field comes second and is hidden from the List view.
const QString NameField = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString NotesField = QStringLiteral("F0000000-0000-4000-8000-000000000002");

// One record to be written by openDatafile(). An empty name or notes leaves that field out of the
// record altogether, while the text is set even when empty.
struct Row
{
    QString name;
    QString notes;
    QString text;
};

// Numbers start at 1 and are padded to twelve digits: row 0 ends in 000000000001 and row 900 in
// 000000000901. A test can thus reach a record by its row without asking the window.
QString identifierOf(int i)
{
    return QStringLiteral("A0000000-0000-4000-8000-%1").arg(i + 1, 12, 10, QLatin1Char('0'));
}

// Looks through all descendants of the window and passes over boxes that exist but are hidden.
// Null means that no alert is on screen.
QMessageBox *shownAlert(QWidget *window)
{
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}
} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void keysInAnyOrderFindTheSameRecord_data();
    void keysInAnyOrderFindTheSameRecord();
    void showsFieldAndTextHits();
    void wrapping_data();
    void wrapping();
    void backwardWrapsToTheLastRecord();
    void findBoxKeys();
    void closingWithTheKeyboardInTheFindBox_data();
    void closingWithTheKeyboardInTheFindBox();
    void findBoxKeepsItsSelectionWhileAway_data();
    void findBoxKeepsItsSelectionWhileAway();
    void menuShortcutsReachTheFindBox();
    void textHitAfterCrLfSelectsTheRightRange();
    void replaceAll_data();
    void replaceAll();
    void replaceOneInTheText();
    void cloneNeverWritesTheText();
    void copySelectionToFindBox();
    void findsWhatChangedBeforeTheFirstSearch();

private:
    EditorWindowController *openDatafile(const QList<Row> &rows);
    static int recordOfHit(EditorWindowController *window);

    // Replaced at each openDatafile(), which deletes the directory before it. A test that opens a
    // second datafile therefore closes the first one beforehand.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Not owned here. It dangles once the document is closed, which is why cleanup() resets it and
    // the closing test follows the document through a QPointer.
    DatafileDocument *m_document = nullptr;
};

void TestSearch::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

void TestSearch::cleanup()
{
    EditorTestSupport::closeAllDocuments();
    m_document = nullptr;
}

// Writes the rows as a datafile and opens it through the document controller, so the tests run on
// records that were really loaded from disk. Returns null when writing or opening fails; callers
// check this with QVERIFY before going on.
EditorWindowController *TestSearch::openDatafile(const QList<Row> &rows)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVariantMap records;
    QVariantList catalog;
    for (int i = 0; i < rows.size(); ++i) {
        auto record = RecordData::record();
        record->setIdentifier(identifierOf(i));
        if (!rows[i].name.isEmpty())
            record->fields().insert(NameField, rows[i].name);
        if (!rows[i].notes.isEmpty())
            record->fields().insert(NotesField, rows[i].notes);
        record->setTextString(rows[i].text);
        // Records is a map keyed by identifier and has no order of its own to give. The catalog
        // below is a list and carries the row order, on which the tests rely when they take row i
        // for record i.
        records.insert(record->identifier(), record->dictionary());
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), record->identifier() },
            { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } });
    }
    // The order of this list sets the field indexes: Name is 0, Notes is 1. Notes has Show set to
    // false so that replaceAll() can prove that hidden fields are reached.
    const QVariantList fields {
        QVariantMap { { QStringLiteral("Identifier"), NameField }, { QStringLiteral("Name"), QStringLiteral("Name") },
            { QStringLiteral("Width"), 150.0 } },
        QVariantMap { { QStringLiteral("Identifier"), NotesField }, { QStringLiteral("Name"), QStringLiteral("Notes") },
            { QStringLiteral("Width"), 150.0 }, { QStringLiteral("Show"), false } },
    };
    const QVariantMap root { { QStringLiteral("Settings"),
                                 QVariantMap {
                                     { QStringLiteral("Fields"), fields }, { QStringLiteral("OpenToRecord"), 3 } } },
        { QStringLiteral("Records"), records }, { QStringLiteral("Catalog"), catalog } };
    const QString path = m_dir->filePath(QStringLiteral("search.qmx"));
    if (!HXPropertyList::writeFile(path, root))
        return nullptr;
    QString error;
    m_document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!m_document)
        return nullptr;
    auto *window = dynamic_cast<EditorWindowController *>(m_document->windowControllers().value(0));
    if (window) {
        // Keyboard focus, and with it the key tests, needs an active window. A failure here is
        // only logged and the window is still returned, so a test that depends on focus fails at
        // its own check.
        window->mainWindow()->activateWindow();
        if (!QTest::qWaitForWindowActive(window->mainWindow()))
            qWarning() << "window not active";
    }
    return window;
}

// A successful search moves the window to the record it hit, so the current record is the answer.
// After a failed search this would merely be the record where the window already stood.
int TestSearch::recordOfHit(EditorWindowController *window)
{
    return window->indexOfCurrentRecord();
}

void TestSearch::keysInAnyOrderFindTheSameRecord_data()
{
    QTest::addColumn<QString>("findText");
    // The index of the record to be found, or -1 when the search must fail.
    QTest::addColumn<int>("expected");
    QTest::newRow("red then blue") << QStringLiteral("red'&'blue") << 2;
    QTest::newRow("blue then red") << QStringLiteral("blue'&'red") << 2;
    QTest::newRow("case ignored") << QStringLiteral("BLUE'&'Red") << 2;
    QTest::newRow("a missing key") << QStringLiteral("red'&'green") << -1;
    // Nothing is left between the separators, so there is no key to look for. That counts as not
    // found, not as a match with everything.
    QTest::newRow("separator alone") << QStringLiteral("'&'") << -1;
    // The empty part after the separator is dropped, leaving "sky", which stands in the text of
    // record 2.
    QTest::newRow("trailing separator") << QStringLiteral("sky'&'") << 2;
}

void TestSearch::keysInAnyOrderFindTheSameRecord()
{
    QFETCH(QString, findText);
    QFETCH(int, expected);
    // Record 2 holds red in a field and blue only in its text; record 1 holds blue in a field only.
    EditorWindowController *window = openDatafile({ { QStringLiteral("first"), {}, QStringLiteral("nothing") },
        { QStringLiteral("blue whale"), {}, QStringLiteral("deep sea") },
        { QStringLiteral("red apple"), {}, QStringLiteral("blue sky") }, { QStringLiteral("last"), {}, {} } });
    QVERIFY(window);
    // The keys must all be met within one record, though not in the same place. For red and blue,
    // record 1 is passed over because it has no red, and record 2 is taken with one key in its
    // field and the other in its text.
    const bool found = window->searchController()->searchForwardForString(
        findText, window, false, false, false, EditorSearchEngine::ScopeEverything, true, false);
    QCOMPARE(found, expected >= 0);
    if (found)
        QCOMPARE(recordOfHit(window), expected);
    else
        QCOMPARE(window->lastHitField(), -1);
}

void TestSearch::showsFieldAndTextHits()
{
    EditorWindowController *window = openDatafile({ { QStringLiteral("first"), {}, {} },
        { QStringLiteral("a red apple"), {}, QStringLiteral("under a blue sky") } });
    QVERIFY(window);
    QVERIFY(window->searchController()->searchForwardForString(
        QStringLiteral("red'&'blue"), window, false, false, false, EditorSearchEngine::ScopeEverything, true, false));
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    // The field hit is selected in its cell, the text hit in the free-form text.
    QCOMPARE(window->editorTableController()->tableTextSelectedRange(), (QPair<qsizetype, qsizetype>(2, 3)));
    const QTextCursor cursor = window->freeformTextView()->textCursor();
    QCOMPARE(cursor.selectedText(), QStringLiteral("blue"));
    // "under a " takes up positions 0 to 7, so "blue" starts at 8.
    QCOMPARE(cursor.selectionStart(), 8);
}

void TestSearch::wrapping_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    // "cat" stands in record 0 only. Searching again after its hit there, from record 0 and the first
    // field, does not wrap back to it; from any later record the search wraps.
    QTest::newRow("again from the first record") << 0 << -1;
    // Record 2 is "cow", so the search runs off the end and comes round to "cat" in record 0.
    QTest::newRow("from a later record") << 2 << 0;
}

void TestSearch::wrapping()
{
    QFETCH(int, start);
    QFETCH(int, expected);
    EditorWindowController *window = openDatafile(
        { { QStringLiteral("cat"), {}, {} }, { QStringLiteral("dog"), {}, {} }, { QStringLiteral("cow"), {}, {} } });
    QVERIFY(window);
    // The first search leaves its hit in record 0, field 0. That remembered hit makes the search
    // further down a repeated one, which must move on from "cat" instead of finding it again.
    if (start == 0) {
        QVERIFY(window->searchController()->searchForwardForString(
            QStringLiteral("cat"), window, false, false, false, EditorSearchEngine::ScopeEverything, true, false));
        QCOMPARE(window->lastHitField(), 0);
    } else {
        // Moves away without searching and clears the last hit, so the search below starts fresh
        // from "cow".
        window->loadRecordAtIndex(start);
        window->setLastHitField(-1);
    }
    // Both cases start from the first field, so they differ just in the record and in whether a
    // hit is remembered.
    window->editorTableController()->setCurrentField(0);
    const bool found = window->searchController()->searchForwardForString(
        QStringLiteral("cat"), window, false, false, false, EditorSearchEngine::ScopeEverything, true, false);
    QCOMPARE(found, expected >= 0);
    if (found)
        QCOMPARE(window->indexOfCurrentRecord(), expected);
}

// Goes backwards from record 0, where "one" does not match: round the start to record 2, then on
// to record 1. Wrapping is silent, and a beep is kept for a search that finds nothing.
void TestSearch::backwardWrapsToTheLastRecord()
{
    EditorWindowController *window = openDatafile(
        { { QStringLiteral("one"), {}, {} }, { QStringLiteral("cat"), {}, {} }, { QStringLiteral("cat"), {}, {} } });
    QVERIFY(window);
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    // The count runs on through the whole process, so it is compared with its value at this point
    // and not with zero.
    const int beeps = HXSound::beepCount();
    QVERIFY(window->searchController()->searchBackwardForString(
        QStringLiteral("cat"), window, false, false, false, EditorSearchEngine::ScopeEverything));
    QCOMPARE(window->indexOfCurrentRecord(), 2);
    QVERIFY(window->searchController()->searchBackwardForString(
        QStringLiteral("cat"), window, false, false, false, EditorSearchEngine::ScopeEverything));
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    QCOMPARE(HXSound::beepCount(), beeps);
    QVERIFY(!window->searchController()->searchBackwardForString(
        QStringLiteral("zebra"), window, false, false, false, EditorSearchEngine::ScopeEverything));
    QCOMPARE(HXSound::beepCount(), beeps + 1);
}

void TestSearch::findBoxKeys()
{
    EditorWindowController *window = openDatafile({ { QStringLiteral("alpha"), {}, {} },
        { QStringLiteral("beta"), {}, {} }, { QStringLiteral("gamma beta"), {}, {} } });
    QVERIFY(window);
    QLineEdit *box = window->searchField();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("beta"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    QCOMPARE(box->text(), QStringLiteral("beta")); // Return searches; it is never typed
    // The keys stay selected after a search, so the next typing replaces them.
    QCOMPARE(box->selectedText(), QStringLiteral("beta"));
    // The keypad's Enter must act like Return: it searches on from record 1 to "gamma beta" in
    // record 2. Shift with Return then goes back to record 1.
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(window->indexOfCurrentRecord(), 2);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(window->indexOfCurrentRecord(), 1);

    // With an empty find box, Return moves to the next record.
    box->clear();
    // The step from record 1 to record 2 here is plain navigation. Record 2 is also where the
    // failed search below must leave the window.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(window->indexOfCurrentRecord(), 2);

    // No hit: a beep, and the record stays.
    const int beeps = HXSound::beepCount();
    QTest::keyClicks(box, QStringLiteral("omega"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(window->indexOfCurrentRecord(), 2);
    QCOMPARE(HXSound::beepCount(), beeps + 1);
}

void TestSearch::closingWithTheKeyboardInTheFindBox_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("the window's close button") << true;
    // As the quit closes every document.
    QTest::newRow("the document closing") << false;
}

void TestSearch::closingWithTheKeyboardInTheFindBox()
{
    // The find box's focus leaves as the window's widgets die, after the window's controller has gone:
    // those last events reach nothing of the window (a build with -fsanitize=vptr reports a call on a
    // half-destroyed controller otherwise).
    QFETCH(bool, closeButton);
    const QList<Row> rows { { QStringLiteral("alpha"), {}, {} }, { QStringLiteral("beta"), {}, {} } };
    EditorWindowController *window = openDatafile(rows);
    QVERIFY(window);
    // Turns null when the widget is destroyed, so the test can wait for its end without touching a
    // dead pointer.
    QPointer<QLineEdit> box = window->searchField();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("beta"));
    QVERIFY(box->hasFocus());
    // A copy that notices the deletion; m_document itself is a plain pointer and would not.
    QPointer<DatafileDocument> document = m_document;
    if (closeButton)
        window->mainWindow()->close();
    else
        document->close();
    // Carries out pending deleteLater() calls now, while the find box still has the focus. This
    // brings on the loss of focus during destruction that the test is about.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!document);
    QTRY_VERIFY(!box);

    // The next window's find box has its own keys.
    window = openDatafile(rows);
    QVERIFY(window);
    box = window->searchField();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("beta"));
    QTest::keyClick(box, Qt::Key_Return);
    // The window opens at record 0, so one Return must land on "beta" in record 1. Anything kept
    // from the dead find box would show up here or in the text checked next.
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    QCOMPARE(box->text(), QStringLiteral("beta"));
}

void TestSearch::findBoxKeepsItsSelectionWhileAway_data()
{
    // A number for the way of leaving the find box, read by the branches of the test: 0 goes to
    // the text, 1 to a cell, and 2 to a cell and then to the other view.
    QTest::addColumn<int>("away");
    QTest::newRow("free-form text") << 0;
    QTest::newRow("cell edit") << 1;
    QTest::newRow("switch view") << 2;
}

// Selects the keys by searching, moves the focus away by one of three routes and comes back. The
// selection has to survive, because otherwise the user's next keys would be added to the old ones.
void TestSearch::findBoxKeepsItsSelectionWhileAway()
{
    QFETCH(int, away);
    EditorWindowController *window = openDatafile({ { QStringLiteral("alpha"), {}, QStringLiteral("text") },
        { QStringLiteral("beta"), {}, {} }, { QStringLiteral("gamma"), {}, {} } });
    QVERIFY(window);
    QLineEdit *box = window->searchField();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("beta"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    QCOMPARE(box->selectedText(), QStringLiteral("beta"));

    if (away == 0) {
        window->activateFreeformText();
        QTRY_VERIFY(window->freeformTextView()->hasFocus());
    } else if (away == 1) {
        // Where the focus goes is left open, since the cell's editor may be a different widget
        // from the table. What matters is that the find box has lost it.
        window->activateField();
        QTRY_VERIFY(!box->hasFocus());
    } else {
        window->activateField();
        QTRY_VERIFY(!box->hasFocus());
        // Switched after the focus has left, so the remembered selection must outlast a change of
        // view too.
        window->switchView();
    }
    window->activateFindBox();
    QTRY_VERIFY(box->hasFocus());
    // Typing on return replaces the old keys instead of running on after them.
    QTest::keyClicks(box, QStringLiteral("gamma"));
    // Had the selection been lost, the new keys would have joined the old "beta" instead of
    // replacing it.
    QCOMPARE(box->text(), QStringLiteral("gamma"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(window->indexOfCurrentRecord(), 2);

    // A text set while the box is away is not given the old selection.
    window->activateFreeformText();
    QTRY_VERIFY(!box->hasFocus());
    // The remembered selection belongs to "gamma". Put back on this new text it would mark letters
    // the user never selected, so coming back must show no selection at all.
    box->setText(QStringLiteral("al"));
    window->activateFindBox();
    QTRY_VERIFY(box->hasFocus());
    QVERIFY(!box->hasSelectedText());
}

void TestSearch::menuShortcutsReachTheFindBox()
{
    EditorWindowController *window = openDatafile({ { QStringLiteral("alpha"), {}, QStringLiteral("some text") },
        { QStringLiteral("beta"), {}, {} }, { QStringLiteral("beta two"), {}, {} } });
    QVERIFY(window);
    MainMenu menu;
    menu.installInto(window->mainWindow());
    QTRY_VERIFY(window->mainWindow()->menuBar()->isVisible()); // shortcuts need a shown menu bar
    // A disabled action does not answer its shortcut, so the actions are brought up to date by
    // hand before the first key is sent.
    HXActionRouter::sharedRouter().validateAll();
    QTextEdit *text = window->freeformTextView();
    text->setFocus();
    QTRY_VERIFY(text->hasFocus());

    // Ctrl+F takes the user to the find box; Ctrl+G and Ctrl+Shift+G search from it.
    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(window->searchField()->hasFocus());
    QTest::keyClicks(window->searchField(), QStringLiteral("beta"));
    // From record 0 the first Ctrl+G reaches "beta" in record 1, the next one "beta two" in record
    // 2, and the one with Shift goes back to record 1.
    QTest::keyClick(window->searchField(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    // Sent to whatever has the focus now, as a user's key would be, because showing a hit may have
    // moved the focus out of the find box.
    QTest::keyClick(window->mainWindow()->focusWidget(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(window->indexOfCurrentRecord(), 2);
    QTest::keyClick(window->mainWindow()->focusWidget(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    // The text as edited is what the record keeps: searching never changed it.
    QCOMPARE(window->recordAtIndex(0)->textString(), QStringLiteral("some text"));
}

// The text editor counts a CR LF pair as one position, but the record's string has two characters
// there. "target" starts at 24 in the string and at 22 in the editor, two less for the two line
// ends before it, so a hit's offset must be converted before it is selected.
void TestSearch::textHitAfterCrLfSelectsTheRightRange()
{
    const QString text = QStringLiteral("line one\r\nline two\r\nthe target");
    EditorWindowController *window = openDatafile({ { QStringLiteral("first"), {}, {} }, { {}, {}, text } });
    QVERIFY(window);
    QVERIFY(window->searchController()->searchForwardForString(
        QStringLiteral("target"), window, false, false, false, EditorSearchEngine::ScopeEverything, true, false));
    QCOMPARE(window->freeformTextView()->textCursor().selectedText(), QStringLiteral("target"));
    // Showing the hit did not change the record's text.
    QCOMPARE(window->currentRecord()->textString(), text);
    QVERIFY(!m_document->isDocumentEdited());
}

void TestSearch::replaceAll_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<int>("scope");
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("hiddenNotes");
    const int all = EditorSearchEngine::ScopeEverything;
    // "a" stands once in "bab", three times in "aaa", once in "ba" and once in the second record's
    // text, six in all. The replacement contains the text to find, so the search must go on behind
    // what it inserted, or it would never end.
    QTest::newRow("grows") << "a"
                           << "aa" << false << all << 6 << "Number of changes made: 6"
                           << "aaaaaa";
    // Only the notes consist of "aaa" as a word of its own, which makes one change.
    QTest::newRow("whole words") << "aaa"
                                 << "b" << true << all << 1 << "Number of changes made: 1"
                                 << "b";
    // Counts the texts "ba" and "a" but not the fields, so the notes keep their "aaa".
    QTest::newRow("text only") << "a"
                               << "x" << false << int(EditorSearchEngine::ScopeFreeformOnly) << 2
                               << "Number of changes made: 2"
                               << "aaa";
    QTest::newRow("nothing found") << "zz"
                                   << "y" << false << all << 0 << "No changes were made."
                                   << "aaa";
    // An empty text would match at every position; it must count as nothing found and leave the
    // records alone.
    QTest::newRow("empty text to find") << ""
                                        << "y" << false << all << 0 << "No changes were made."
                                        << "aaa";
}

void TestSearch::replaceAll()
{
    QFETCH(QString, find);
    QFETCH(QString, replacement);
    QFETCH(bool, wholeWord);
    QFETCH(int, scope);
    QFETCH(int, changes);
    QFETCH(QString, message);
    QFETCH(QString, hiddenNotes);
    EditorWindowController *window
        = openDatafile({ { QStringLiteral("bab"), QStringLiteral("aaa"), QStringLiteral("ba") },
            { QStringLiteral("xyz"), {}, QStringLiteral("a") } });
    QVERIFY(window);
    // Kept so that a run without changes can be shown to leave the modification date as it was.
    const auto before = window->recordAtIndex(0)->modifiedDate();
    QCOMPARE(
        window->searchController()->replaceAll(find, replacement, window, false, wholeWord, scope, false), changes);
    // replaceAll() has already returned while its alert is still on screen, so the alert does not
    // block and can be looked up here. It has to be dismissed before the test ends.
    QMessageBox *alert = shownAlert(window->mainWindow());
    QVERIFY(alert);
    QCOMPARE(alert->text(), message);
    alert->accept();
    // Fields hidden from the List view are replaced too.
    QCOMPARE(window->recordAtIndex(0)->fields().value(NotesField).toString(), hiddenNotes);
    // The document counts as edited only if something was replaced. Merely running through the
    // records must not ask the user to save.
    QCOMPARE(m_document->isDocumentEdited(), changes > 0);
    if (changes == 0)
        QCOMPARE(window->recordAtIndex(0)->modifiedDate(), before);
}

// Replaces the hit that the last search left behind. The text to find is compared with that hit
// first, so a find text altered since the search cannot overwrite the wrong words.
void TestSearch::replaceOneInTheText()
{
    EditorWindowController *window = openDatafile({ { QStringLiteral("x"), {}, QStringLiteral("an old friend") } });
    QVERIFY(window);
    QVERIFY(window->searchController()->searchForwardForString(
        QStringLiteral("old"), window, false, false, false, EditorSearchEngine::ScopeEverything, true, true));
    QCOMPARE(window->lastHitField(), EditorSearchEngine::PositionFreeform);
    // A text that no longer matches the hit changes nothing.
    window->searchController()->replaceString(QStringLiteral("new"), QStringLiteral("young"), window, false, false);
    QCOMPARE(window->currentRecord()->textString(), QStringLiteral("an old friend"));
    // "OLD" still fits the hit, as case is ignored here. The replacement goes in exactly as given,
    // and the sentence around it is not adapted.
    window->searchController()->replaceString(QStringLiteral("OLD"), QStringLiteral("new"), window, false, false);
    QCOMPARE(window->currentRecord()->textString(), QStringLiteral("an new friend"));
    QVERIFY(m_document->isDocumentEdited());
}

void TestSearch::cloneNeverWritesTheText()
{
    EditorWindowController *window = openDatafile({ { QStringLiteral("one"), {}, QStringLiteral("original") } });
    QVERIFY(window);
    // A clone may show a text that differs from its record. An ordinary window stores typed text
    // when it leaves a record, and a search in a clone must not do so.
    window->setIsClone(true);
    window->freeformTextView()->setPlainText(QStringLiteral("typed in the clone"));
    // The outcome of the search does not matter here, only that running it leaves the stored text
    // alone.
    window->searchController()->searchForwardForString(
        QStringLiteral("one"), window, false, false, false, EditorSearchEngine::ScopeEverything, true, false);
    QCOMPARE(window->currentRecord()->textString(), QStringLiteral("original"));
    // Made an ordinary window again before cleanup() closes its document.
    window->setIsClone(false);
}

void TestSearch::copySelectionToFindBox()
{
    EditorWindowController *window = openDatafile({ { QStringLiteral("one"), {}, QStringLiteral("pick this word") } });
    QVERIFY(window);
    QTextEdit *text = window->freeformTextView();
    text->setFocus();
    QTRY_VERIFY(text->hasFocus());
    const int beeps = HXSound::beepCount();
    // With nothing selected there is one beep, and the find box stays as it was.
    window->copySelectionToFindBox(); // nothing selected
    QCOMPARE(HXSound::beepCount(), beeps + 1);
    QCOMPARE(window->searchField()->text(), QString());

    QTextCursor cursor = text->textCursor();
    // Selects positions 5 up to, but not including, 9, which is "this" in "pick this word".
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    // Set to a field on purpose, so that the -1 below proves that copying forgets the last hit.
    // New keys have no hit yet.
    window->setLastHitField(0);
    window->copySelectionToFindBox();
    QCOMPARE(window->searchField()->text(), QStringLiteral("this"));
    QCOMPARE(window->lastHitField(), -1);
    QCOMPARE(HXSound::beepCount(), beeps + 1);
}

// Works in three steps: focus starts the building of the index, edits are made behind its back,
// and the first search must then take them into account. The counts of beeps tell a real hit from
// a record that merely stayed current.
void TestSearch::findsWhatChangedBeforeTheFirstSearch()
{
    // A long datafile's folded copies are made on worker threads from the records as they were when
    // the find box first took the keyboard focus; what the user changed before the first search is
    // found, and what is gone is not.
    QList<Row> rows;
    for (int i = 0; i < 1500; ++i)
        rows.append({ QStringLiteral("name %1").arg(i), {}, QStringLiteral("plain text %1").arg(i) });
    EditorWindowController *window = openDatafile(rows);
    QVERIFY(window);
    QLineEdit *findBox = window->searchField();
    // Opening the datafile builds nothing; the index waits until the find box is used.
    QVERIFY(window->searchController()->searchIndex().isEmpty());
    findBox->setFocus();
    QTRY_VERIFY(window->searchController()->searchIndex().hasPendingBuild());
    QTextEdit *text = window->freeformTextView();
    text->setFocus();
    QTRY_VERIFY(text->hasFocus());
    QTest::keyClicks(text, QStringLiteral("zebra "));
    window->goToNextRecord(); // stores the typed text
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    // Written straight into the record's fields, past the window and its editors, so that no
    // editing in the window can announce the change. Record 900 loses "name 900" by it.
    m_document->records()->recordForIdentifier(identifierOf(900))->fields()[NameField] = QStringLiteral("quagga");
    // Proves that both changes fell between the start of the build and the first search. Without
    // this check the test could pass without ever meeting outdated copies.
    QVERIFY(window->searchController()->searchIndex().hasPendingBuild());

    // Returns the current record whether or not the search succeeded. A failed search leaves the
    // record unchanged, so the number alone does not prove a hit.
    const auto findBoxSearch = [&](const QString &keys) {
        findBox->setFocus();
        findBox->setText(keys);
        QTest::keyClick(findBox, Qt::Key_Return);
        return window->indexOfCurrentRecord();
    };
    // The search starts at record 1 and has to come round to record 0, where the typed text was
    // stored. The capitals show that the new text was folded like the rest.
    QCOMPARE(findBoxSearch(QStringLiteral("ZEBRA")), 0);
    // The first search has taken over the finished build, so later searches use the index
    // directly.
    QVERIFY(!window->searchController()->searchIndex().hasPendingBuild());
    QCOMPARE(findBoxSearch(QStringLiteral("quagga")), 900);
    const int beeps = HXSound::beepCount();
    // No record holds this name any more. The result is still 900 because the window stays where
    // "quagga" was found, and the extra beep is what shows the failure.
    QCOMPARE(findBoxSearch(QStringLiteral("name 900")), 900);
    QCOMPARE(HXSound::beepCount(), beeps + 1);
    // An untouched record at the very end is still found, so the index covers the whole datafile
    // and not just the changed records.
    QCOMPARE(findBoxSearch(QStringLiteral("text 1499")), 1499);
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
