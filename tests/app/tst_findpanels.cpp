/*
 * Exercises the Find and Replace panel and the Multi-File Find window through the running
 * application objects, against small datafiles written to a temporary folder. One MainController
 * serves the whole run, while the folder is made anew for each test or data row and announced
 * through the DatafilesFolderPath default. A test writes its datafiles first, then opens windows
 * where it needs them, and fetches a find window through its menu command; the panel works on the
 * datafile window that was last active. Results are read back from records, pop-ups, labels and
 * the list of open documents. HXSound's beep counter shows when an action was refused or a search
 * ran out.
 */
#include "app/MainController.h"
#include "app/MainMenu.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSound.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/FindAndReplaceController.h"
#include "editor/MultiFileFindController.h"
#include "editor/EditorTableController.h"
#include "editor/ZPTableView.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The position in this list is the field index used throughout: 0 for Name, 1 for City. The
// free-form text is not a field and comes as the third column of a test record.
const QStringList fieldNames = { u"Name"_s, u"City"_s };

// Derives a fixed identifier from the field index, so writer and reader agree without sharing
// state: index 0 gives the one ending in 1. The last group keeps its twelve digits for indexes 0
// to 8 only.
QString fieldId(int i)
{
    return u"F0000000-0000-4000-8000-00000000000%1"_s.arg(i + 1);
}

// Writes a datafile of records {name, city, text}; the catalog is rebuilt from them at open.
void writeDatafile(
    const QString &path, const QList<QStringList> &records, bool withFields = true, const QString &mode = QString())
{
    // Without fields the list stays empty and is still written, which gives a datafile whose
    // records have nothing but text.
    QVariantList fields;
    if (withFields)
        for (int i = 0; i < fieldNames.size(); ++i)
            fields.append(
                QVariantMap { { u"Identifier"_s, fieldId(i) }, { u"Name"_s, fieldNames[i] }, { u"Width"_s, 150.0 } });
    QVariantMap recordMap;
    QVariantList catalog;
    for (int r = 0; r < records.size(); ++r) {
        // The number is padded with zeros to twelve digits, so record 0 ends in 000000000001. The
        // padding also makes the sorted order of the map's keys equal to the order of the records.
        const QString id = u"A0000000-0000-4000-8000-%1"_s.arg(r + 1, 12, 10, QLatin1Char('0'));
        QVariantMap values;
        // A record with fewer columns than expected gets empty strings, since value() returns a
        // default for an index past the end.
        if (withFields)
            for (int i = 0; i < fieldNames.size(); ++i)
                values.insert(fieldId(i), records[r].value(i));
        recordMap.insert(id,
            QVariantMap { { u"RecordIdentifier"_s, id }, { u"Fields"_s, values },
                { u"TextString"_s, records[r].value(2) }, { u"NeedsSync"_s, false }, { u"IsSum"_s, false } });
        // The catalog is filled in the order of the argument, so the index a test passes to
        // recordAtIndex() is the position in its own list.
        catalog.append(QVariantMap {
            { u"Identifier"_s, id }, { u"CurrentlySelected"_s, true }, { u"PreviouslySelected"_s, true } });
    }
    QVariantMap settings { { u"Fields"_s, fields } };
    // The key is left out when no mode is asked for, so that only tests that depend on List or
    // Basic view fix it.
    if (!mode.isEmpty())
        settings.insert(u"Mode"_s, mode);
    // Creates missing parents, which lets a test name a path such as Work.old/Deep/D.qmx without
    // preparing the folders.
    QDir().mkpath(QFileInfo(path).path());
    // QVERIFY returns from the function it stands in, so this helper has to return void. A failed
    // write is recorded as a failure here, but the calling test carries on to its next line.
    QVERIFY(HXPropertyList::writeFile(
        path, QVariantMap { { u"Settings"_s, settings }, { u"Records"_s, recordMap }, { u"Catalog"_s, catalog } }));
}

// Reads the whole content for a byte comparison. A file that cannot be opened gives an empty
// array.
QByteArray bytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Takes the document's first window controller. The result is null for a null document, for one
// without window controllers, and when the first one is of another class.
EditorWindowController *editor(HXDocument *document)
{
    return document ? qobject_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

// Reads a value through the window's own record list, so it sees edits that are not saved yet. The
// record has to exist; there is no check for null.
QString field(EditorWindowController *window, int record, int f)
{
    return window->recordAtIndex(record)->fieldValue(fieldId(f));
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data supplies the
// rows for the slot of the same name, and init() and cleanup() run around each row, not just
// around each test. Since Q_OBJECT stands in a source file, the generated moc file has to be
// included at the end.
class TestFindPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void panelRetargetsAndGates();
    void scopePopup();
    void replaceAll_data();
    void replaceAll();
    void replaceThenFindStaysInTheField();
    void closedDatafileClosesThePanel();

    void treeOfTheFolder();
    void searchesEachScope();
    void stopBoxAndCycleEnd();
    void labelNamesEachDatafileAndSaysWhenNothingIsFound_data();
    void labelNamesEachDatafileAndSaysWhenNothingIsFound();
    void openDatafileSearchedInItsWindow();
    void stopKeyEndsTheLoop();
    void windowComesOnceAndGoes();
    void fieldHitThenTextHitEachSelected_data();
    void fieldHitThenTextHitEachSelected();

private:
    EditorWindowController *openWindow(const QString &path);
    void activate(QWidget *window);
    FindAndReplaceController *panel();
    MultiFileFindController *multiFileFind();

    // Lives for the whole run, because the application holds a plain pointer to it as its
    // delegate.
    std::unique_ptr<MainController> m_controller;
    // Replacing or destroying this removes the old folder with its files, so the documents in it
    // must be closed before; cleanup() does that.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Always a path inside m_dir, set together with it in init().
    QString m_folder;
};

// Runs once, before the first test. The document type and the window class are registered before
// anything can be opened, and the controller is initialised before it becomes the delegate, so
// that it is ready when launching finishes. The alert hook answers at once, so closing a changed
// document does not wait for a user.
void TestFindPanels::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; }); // "Don't Save"
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    HXApplication::sharedApplication()->setDelegate(m_controller.get());
    HXApplication::sharedApplication()->finishLaunching({});
}

// Gives each test or row an empty datafiles folder. It lies one level below the temporary folder,
// which leaves room for files outside the searched tree, as treeOfTheFolder() needs for the target
// of its link.
void TestFindPanels::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->filePath(u"Quarl 3 Datafiles"_s);
    QDir().mkpath(m_folder);
    HXUserDefaults::standardUserDefaults().setString(m_folder, u"DatafilesFolderPath"_s);
}

// Undoes what a test left open, in a fixed order: message boxes, Multi-File Find windows, the
// panel's check boxes, and then the documents. Only the three check boxes are reset on the panel;
// its two texts and its scope pop-up are not touched here.
void TestFindPanels::cleanup()
{
    // Alerts the engine left (counts of changes) go first.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            box->done(0);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *mff = qobject_cast<MultiFileFindController *>(w); mff && mff->isVisible())
            mff->close();
    // The panel is kept for the whole run: each test starts from its plain settings.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<FindAndReplaceController *>(w))
            for (QCheckBox *box : { p->caseSensitive(), p->wholeWord(), p->limitToCurrentRecord() })
                box->setChecked(false);
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Closing may leave work for the event loop, so it runs briefly. Objects marked with
    // deleteLater() are then destroyed explicitly, so that the next test does not meet them among
    // the top-level widgets.
    QTest::qWait(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens the datafile through the document controller and makes its window the active one, which
// also makes it the panel's target. Returns null if the document did not open or has a window of
// another class.
EditorWindowController *TestFindPanels::openWindow(const QString &path)
{
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true);
    EditorWindowController *window = editor(document);
    if (window)
        activate(window->window());
    return window;
}

// Activation is granted by the window system some time after the request, so this waits, with
// events running, until it has happened. Without the wait a following find action could still see
// the earlier window as active.
void TestFindPanels::activate(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
}

// Goes through the menu command and the router, as a user's choice would, and then looks the panel
// up among the top-level widgets. Visibility is not checked here, because the panel object
// survives being closed.
FindAndReplaceController *TestFindPanels::panel()
{
    QAction *command = m_controller->mainMenu()->action(u"startFindAndReplace:"_s);
    HXActionRouter::sharedRouter().perform(command);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<FindAndReplaceController *>(w))
            return p;
    return nullptr;
}

// Unlike panel(), this accepts a visible window only: a closed Multi-File Find window is destroyed
// later and can still be in the list of top-level widgets.
MultiFileFindController *TestFindPanels::multiFileFind()
{
    HXActionRouter::sharedRouter().perform(m_controller->mainMenu()->action(u"startMultiFileFind:"_s));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<MultiFileFindController *>(w); m && m->isVisible())
            return m;
    return nullptr;
}

// Follows the panel's target through a change of datafile window, two kinds of main window it
// cannot work on, and a clone that may be searched but not changed.
void TestFindPanels::panelRetargetsAndGates()
{
    writeDatafile(m_folder + u"/A.qmx"_s, { { u"Ann"_s, u"Paris"_s, u"apple"_s } });
    writeDatafile(m_folder + u"/Find and Replace.qmx"_s, { { u"Bo"_s, u"Rome"_s, u"apple pie"_s } });
    EditorWindowController *a = openWindow(m_folder + u"/A.qmx"_s);
    FindAndReplaceController *p = panel();
    QVERIFY(p && p->isVisible());
    QCOMPARE(p->windowTitle(), u"Find and Replace"_s);
    QCOMPARE(p->focusWidget(), p->findWhatView());
    QCOMPARE(p->datafileWindowController(), a);
    QVERIFY(!p->limitToCurrentRecord()->isChecked());
    QCOMPARE(panel(), p); // the same panel, brought forward

    // A datafile named like the panel is a datafile window all the same.
    EditorWindowController *b = openWindow(m_folder + u"/Find and Replace.qmx"_s);
    activate(p);
    QCOMPARE(p->datafileWindowController(), b);
    p->findWhatView()->setPlainText(u"apple"_s);
    // The counter runs on through all tests, so each check compares with a value taken just before
    // the action.
    int beeps = HXSound::beepCount();
    p->findNext();
    QCOMPARE(HXSound::beepCount(), beeps);
    // A hit in the free-form text is reported as -2, while a hit in a field is reported as its
    // index. Here "apple" occurs only in the text "apple pie".
    QCOMPARE(b->lastHitField(), -2);

    // The multi-file find window as main window, or another window class: every action beeps and the
    // target stays.
    MultiFileFindController *mff = multiFileFind();
    // The find window is activated before the panel so that it, and not a datafile window, is the
    // main window when the panel acts.
    activate(mff);
    activate(p);
    beeps = HXSound::beepCount();
    p->findNext();
    p->replace();
    p->replaceAll();
    p->replaceThenFind();
    QCOMPARE(HXSound::beepCount(), beeps + 4);
    QCOMPARE(p->datafileWindowController(), b);
    mff->close();
    QMainWindow other;
    activate(&other);
    beeps = HXSound::beepCount();
    p->findNext();
    QCOMPARE(HXSound::beepCount(), beeps + 1);
    other.close();

    // A clone: finding works, replacing beeps and changes nothing.
    auto *clone = new EditorWindowController();
    // The clone joins the document of the first window, so both show the same records. That is why
    // the unchanged text can be checked through the first window afterwards.
    a->document()->addWindowController(clone);
    clone->setIsClone(true);
    clone->prepare();
    clone->showWindow();
    activate(clone->window());
    beeps = HXSound::beepCount();
    p->findNext();
    QCOMPARE(HXSound::beepCount(), beeps);
    QCOMPARE(p->datafileWindowController(), clone);
    p->replaceWithView()->setPlainText(u"pear"_s);
    p->replace();
    p->replaceAll();
    p->replaceThenFind();
    // One beep for each of the three replacing actions; the find before them made none.
    QCOMPARE(HXSound::beepCount(), beeps + 3);
    QCOMPARE(a->recordAtIndex(0)->textString(), u"apple"_s);

    // An empty find text beeps.
    activate(a->window());
    p->findWhatView()->clear();
    beeps = HXSound::beepCount();
    p->findNext();
    QCOMPARE(HXSound::beepCount(), beeps + 1);
}

// Checks the scope pop-up for a datafile with fields and one without, and that a chosen position
// survives a visit to the shorter list.
void TestFindPanels::scopePopup()
{
    writeDatafile(m_folder + u"/Fields.qmx"_s, { { u"Ann"_s, u"Paris"_s, u""_s } });
    writeDatafile(m_folder + u"/Bare.qmx"_s, { { u""_s, u""_s, u"text"_s } }, false);
    EditorWindowController *withFields = openWindow(m_folder + u"/Fields.qmx"_s);
    FindAndReplaceController *p = panel();
    QStringList items;
    for (int i = 0; i < p->searchIn()->count(); ++i)
        items.append(p->searchIn()->itemText(i) + u'=' + p->searchIn()->itemData(i).toString());
    // Each entry is written as its text and its data. A field carries its index, while All Fields
    // and the free-form text carry the codes 1002 and 1001. The blank second entry takes up a
    // position too, so Name is at 2 and City at 3.
    QCOMPARE(
        items, (QStringList { u"All Fields=1002"_s, u"="_s, u"Name=0"_s, u"City=1"_s, u"Freeform Text Area=1001"_s }));
    QCOMPARE(p->searchIn()->itemData(2, Qt::UserRole + 1).toString(), fieldId(0));
    // The chosen position is kept across retargets; past the end of a shorter list, the first item.
    p->searchIn()->setCurrentIndex(3);
    // Setting the index from code does not emit activated(), which QComboBox sends for a user's
    // choice only, so the test emits it itself.
    emit p->searchIn()->activated(3);
    QCOMPARE(p->fieldsToSearchIn(), 1);
    openWindow(m_folder + u"/Bare.qmx"_s);
    activate(p);
    QCOMPARE(p->searchIn()->count(), 1);
    QCOMPARE(p->searchIn()->itemText(0), u"Whole Record"_s);
    // The only entry of a datafile without fields has the same code as the free-form text.
    // Position 3 does not exist in this list, yet it is back when the first datafile becomes the
    // target again.
    QCOMPARE(p->fieldsToSearchIn(), 1001);
    activate(withFields->window());
    activate(p);
    QCOMPARE(p->fieldsToSearchIn(), 1);
}

// Each row gives one set of options and the three records expected afterwards. The scope numbers
// are the pop-up positions that scopePopup() lists: 0 for All Fields, 3 for City, 4 for the
// free-form text.
void TestFindPanels::replaceAll_data()
{
    QTest::addColumn<int>("scope"); // the pop-up position
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("currentOnly");
    QTest::addColumn<QStringList>("after"); // record: name|city|text

    // All Fields takes in the free-form text as well, so "bo and Bo" becomes "Xo and Xo". "Bobo"
    // holds two matches and becomes "XoXo".
    QTest::newRow("all fields") << 0 << false << false << false
                                << QStringList { u"Xo|Xo town|Xo and Xo"_s, u"Lyon|Xo|XoXo"_s, u"Max|Nice|none"_s };
    QTest::newRow("one field") << 3 << false << false << false
                               << QStringList { u"Bo|Xo town|bo and Bo"_s, u"Lyon|Xo|Bobo"_s, u"Max|Nice|none"_s };
    QTest::newRow("free-form text") << 4 << false << false << false
                                    << QStringList { u"Bo|bo town|Xo and Xo"_s, u"Lyon|BO|XoXo"_s, u"Max|Nice|none"_s };
    // Only a capital B followed by a small o matches: "bo town" and "BO" stay, and "Bobo" becomes
    // "Xobo".
    QTest::newRow("case sensitive") << 0 << true << false << false
                                    << QStringList { u"Xo|bo town|bo and Xo"_s, u"Lyon|BO|Xobo"_s, u"Max|Nice|none"_s };
    // "Bobo" is one word and stays as it is, while the separate "bo" and "Bo" are replaced
    // whatever their case.
    QTest::newRow("whole word") << 0 << false << true << false
                                << QStringList { u"Xo|Xo town|Xo and Xo"_s, u"Lyon|Xo|Bobo"_s, u"Max|Nice|none"_s };
    QTest::newRow("current record only") << 0 << false << false << true
                                         << QStringList { u"Bo|bo town|bo and Bo"_s, u"Lyon|Xo|XoXo"_s,
                                                u"Max|Nice|none"_s };
}

void TestFindPanels::replaceAll()
{
    QFETCH(int, scope);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, currentOnly);
    QFETCH(QStringList, after);
    writeDatafile(m_folder + u"/R.qmx"_s,
        { { u"Bo"_s, u"bo town"_s, u"bo and Bo"_s }, { u"Lyon"_s, u"BO"_s, u"Bobo"_s },
            { u"Max"_s, u"Nice"_s, u"none"_s } });
    EditorWindowController *window = openWindow(m_folder + u"/R.qmx"_s);
    // Shows the second record before replacing, so that the row for the current record differs
    // from the others both in what changes and in the record shown at the end.
    window->loadRecordAtIndex(1);
    FindAndReplaceController *p = panel();
    p->searchIn()->setCurrentIndex(scope);
    emit p->searchIn()->activated(scope);
    p->caseSensitive()->setChecked(caseSensitive);
    p->wholeWord()->setChecked(wholeWord);
    p->limitToCurrentRecord()->setChecked(currentOnly);
    p->findWhatView()->setPlainText(u"Bo"_s);
    p->replaceWithView()->setPlainText(u"Xo"_s);
    p->replaceAll();
    QStringList records;
    for (int r = 0; r < 3; ++r)
        records.append(
            field(window, r, 0) + u'|' + field(window, r, 1) + u'|' + window->recordAtIndex(r)->textString());
    // All three records are compared at once, so a replacement outside the chosen scope fails the
    // test as surely as a missing one.
    QCOMPARE(records, after);
    // Current-record-only stays on the shown record; otherwise the replacing starts from the first.
    QCOMPARE(window->indexOfCurrentRecord(), currentOnly ? 1 : 0);
}

// Walks through the hits of one field before moving on: "cat and cat" becomes "cow and cat", then
// "cow and cow", and only then is the next record reached.
void TestFindPanels::replaceThenFindStaysInTheField()
{
    writeDatafile(m_folder + u"/T.qmx"_s, { { u"cat and cat"_s, u"x"_s, u""_s }, { u"dog"_s, u"cat"_s, u""_s } });
    EditorWindowController *window = openWindow(m_folder + u"/T.qmx"_s);
    FindAndReplaceController *p = panel();
    p->findWhatView()->setPlainText(u"cat"_s);
    p->replaceWithView()->setPlainText(u"cow"_s);
    p->findNext();
    QCOMPARE(window->lastHitField(), 0);
    p->replaceThenFind();
    // The second "cat" of the same field is the next hit.
    QCOMPARE(field(window, 0, 0), u"cow and cat"_s);
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QCOMPARE(window->lastHitField(), 0);
    const int beeps = HXSound::beepCount();
    p->replaceThenFind();
    QCOMPARE(HXSound::beepCount(), beeps);
    QCOMPARE(field(window, 0, 0), u"cow and cow"_s);
    // Nothing is left to find in record 0, as its City is "x" and its text is empty, so the search
    // goes on to the "cat" in record 1.
    QCOMPARE(window->indexOfCurrentRecord(), 1);

    // With no hit shown, the shown record's fields are not skipped.
    window->loadRecordAtIndex(0);
    // Clears the mark of the last hit. The search then has to consider Name of record 0 too, which
    // by now holds "cow", instead of starting behind it.
    window->setLastHitField(-1);
    p->findWhatView()->setPlainText(u"cow"_s);
    p->replaceWithView()->setPlainText(u"ox"_s);
    p->replaceThenFind();
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QCOMPARE(window->lastHitField(), 0);
}

void TestFindPanels::closedDatafileClosesThePanel()
{
    writeDatafile(m_folder + u"/C.qmx"_s, { { u"a"_s, u"b"_s, u"c"_s } });
    EditorWindowController *window = openWindow(m_folder + u"/C.qmx"_s);
    QPointer<FindAndReplaceController> p = panel();
    window->window()->close();
    // The document leaves the controller's list while events run, so the test waits for this
    // before it looks at the panel's target.
    QTRY_VERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
    QVERIFY(!p->datafileWindowController()); // no stale target
    const int beeps = HXSound::beepCount();
    // The find text is filled in so that the beep comes from the missing target and not from an
    // empty text. The same action also closes the panel.
    p->findWhatView()->setPlainText(u"a"_s);
    p->findNext();
    QCOMPARE(HXSound::beepCount(), beeps + 1);
    QVERIFY(!p->isVisible());
}

// Builds a folder with datafiles, nested folders, links and items to be passed over, and compares
// the tree and the flat list made from it.
void TestFindPanels::treeOfTheFolder()
{
    writeDatafile(m_folder + u"/b.qmx"_s, {});
    writeDatafile(m_folder + u"/A.qmx"_s, {});
    writeDatafile(m_folder + u"/Work.old/Deep/D.qmx"_s, {});
    writeDatafile(m_folder + u"/Work.old/W.qmx"_s, {});
    writeDatafile(m_folder + u"/Tools.app/Inside.qmx"_s, {});
    // Lies outside the datafiles folder, so it can be reached only through the link made next.
    writeDatafile(m_dir->filePath(u"elsewhere/Target.qmx"_s), {});
    QFile::link(m_dir->filePath(u"elsewhere/Target.qmx"_s), m_folder + u"/Link"_s);
    QFile::link(m_folder, m_folder + u"/Work.old/Loop"_s); // back up the tree
    QFile::link(m_folder + u"/gone.qmx"_s, m_folder + u"/Broken.qmx"_s);
    QFile(m_folder + u"/notes.txt"_s).open(QIODevice::WriteOnly);
    MultiFileFindController *mff = multiFileFind();
    QVERIFY(mff);
    const QVariantMap root = mff->datafilesDictionary();
    QCOMPARE(root.value(u"Name"_s).toString(), u"Datafiles"_s);
    QStringList top;
    for (const QVariant &item : root.value(u"Items"_s).toList()) {
        const QVariantMap node = item.toMap();
        top.append(node.value(u"Name"_s).toString() + u':' + node.value(u"IsGroup"_s).toString());
    }
    // The order ignores case, as "A" comes before "b". "Work.old" loses its suffix and is shown as
    // a group, whereas Tools.app, the broken link and the text file do not appear.
    QCOMPARE(top, (QStringList { u"A:NO"_s, u"b:NO"_s, u"Link:NO"_s, u"Work:YES"_s }));
    const QVariantMap link = root.value(u"Items"_s).toList().at(2).toMap();
    // The node is named after the link but holds the resolved path of the file it points to.
    QCOMPARE(
        link.value(u"Path"_s).toString(), QFileInfo(m_dir->filePath(u"elsewhere/Target.qmx"_s)).canonicalFilePath());
    QStringList all;
    for (const QVariant &node : mff->allDatafiles())
        all.append(node.toMap().value(u"Name"_s).toString());
    // The flat list goes down into a folder at its place in the order: Deep comes before W, so D
    // is listed first. The link back up the tree adds nothing, and the walk ends.
    QCOMPARE(all, (QStringList { u"A"_s, u"b"_s, u"Link"_s, u"D"_s, u"W"_s }));
    // The folder pop-up lists the top level's folders.
    QCOMPARE(mff->folderToSearchIn()->count(), 1);
    QCOMPARE(mff->folderToSearchIn()->itemText(0), u"Work"_s);
    QVERIFY(!mff->folderToSearchIn()->isEnabled());
    QVERIFY(mff->searchDatafilesInMenu()->isChecked());
    mff->searchDatafilesInFolder()->click();
    QVERIFY(mff->folderToSearchIn()->isEnabled());
    // The window is closed here so that the next call brings one that has read the emptied folder.
    mff->close();

    // An empty folder disables the one-folder scope.
    QDir(m_folder).removeRecursively();
    // removeRecursively() deletes the folder itself too, so it is made again to test an empty
    // folder, not a missing one.
    QDir().mkpath(m_folder);
    mff = multiFileFind();
    QVERIFY(!mff->searchDatafilesInFolder()->isEnabled());
    const int beeps = HXSound::beepCount();
    mff->findWhatField()->setText(u"x"_s);
    mff->findNext();
    QCOMPARE(HXSound::beepCount(), beeps + 1); // nothing to search
}

// Takes one search through the three scopes and tells from the list of open documents which
// datafiles were reached.
void TestFindPanels::searchesEachScope()
{
    writeDatafile(m_folder + u"/1 First.qmx"_s, { { u"none"_s, u""_s, u""_s } });
    // This datafile has a hit in a field of record 0 and one in the text of record 1, so two
    // presses stay in it. The other two with hits lie at different depths, which separates the
    // scope of one folder from that of the whole tree.
    writeDatafile(
        m_folder + u"/2 Second.qmx"_s, { { u"needle here"_s, u""_s, u""_s }, { u"none"_s, u""_s, u"needle"_s } });
    writeDatafile(m_folder + u"/Sub/3 Third.qmx"_s, { { u"needle"_s, u""_s, u""_s } });
    writeDatafile(m_folder + u"/Sub/Deeper/4 Fourth.qmx"_s, { { u"needle"_s, u""_s, u""_s } });
    const QByteArray first = bytes(m_folder + u"/1 First.qmx"_s);
    MultiFileFindController *mff = multiFileFind();
    auto &documents = HXDocumentController::sharedDocumentController();
    mff->findWhatField()->setText(u"needle"_s);

    // All datafiles: the first without a hit is never opened and stays byte for byte as it was.
    mff->findNext();
    QCOMPARE(documents.documents().size(), 1);
    EditorWindowController *second = editor(documents.documents().first());
    QCOMPARE(QFileInfo(second->document()->fileName()).fileName(), u"2 Second.qmx"_s);
    QVERIFY(second->window()->isVisible());
    QCOMPARE(second->indexOfCurrentRecord(), 0);
    QVERIFY(mff->bringDatafileForwardButton()->isEnabled());
    QCOMPARE(bytes(m_folder + u"/1 First.qmx"_s), first);
    QVERIFY(!QFileInfo::exists(m_folder + u"/1 First.lock"_s));
    mff->findNext(); // the next hit in the same datafile
    QCOMPARE(second->indexOfCurrentRecord(), 1);
    QCOMPARE(second->lastHitField(), -2);
    mff->findNext(); // on to the subfolders, deeper ones too
    QCOMPARE(documents.documents().size(), 2);
    // Datafiles opened by the search are added at the end of the list, so last() is the one just
    // reached.
    QCOMPARE(QFileInfo(documents.documents().last()->fileName()).fileName(), u"3 Third.qmx"_s);
    mff->findNext();
    QCOMPARE(documents.documents().size(), 3);
    QCOMPARE(QFileInfo(documents.documents().last()->fileName()).fileName(), u"4 Fourth.qmx"_s);

    // One folder: only the datafiles directly in it.
    documents.closeAllDocuments();
    mff->searchDatafilesInFolder()->click();
    mff->findNext();
    QCOMPARE(documents.documents().size(), 1);
    QCOMPARE(QFileInfo(documents.documents().first()->fileName()).fileName(), u"3 Third.qmx"_s);
    int beeps = HXSound::beepCount();
    mff->findNext(); // a cycle through the folder ends with a beep
    QCOMPARE(HXSound::beepCount(), beeps + 1);
    // The datafile in Sub/Deeper also holds the word, so an unchanged count shows that the folder
    // scope does not go down into it.
    QCOMPARE(documents.documents().size(), 1);

    // Open datafiles: only the open one is searched.
    mff->searchOpenDatafiles()->click();
    mff->findNext();
    QCOMPARE(documents.documents().size(), 1);
    QCOMPARE(HXActionRouter::sharedRouter().mainWindow(), editor(documents.documents().first())->window());
    // Bring Datafile Forward shows the datafile of the last hit.
    activate(mff);
    // The find window was made active just before; otherwise the datafile's window could already
    // be active and the check would pass without the button.
    mff->bringDatafileForwardButton()->click();
    QTRY_COMPARE(QApplication::activeWindow(), editor(documents.documents().first())->window());
    // An empty find text beeps.
    mff->findWhatField()->clear();
    beeps = HXSound::beepCount();
    mff->findNext();
    QCOMPARE(HXSound::beepCount(), beeps + 1);
}

// With the stop box on, each press ends at the end of a datafile at the latest. The three
// datafiles, of which only the last has a hit, show every stage of such a cycle.
void TestFindPanels::stopBoxAndCycleEnd()
{
    writeDatafile(m_folder + u"/1.qmx"_s, { { u"x"_s, u""_s, u""_s } });
    writeDatafile(m_folder + u"/2.qmx"_s, { { u"x"_s, u""_s, u""_s } });
    writeDatafile(m_folder + u"/3.qmx"_s, { { u"hit"_s, u""_s, u""_s } });
    // Stored before the window is made, because the box takes its first state from this default.
    HXUserDefaults::standardUserDefaults().setBool(true, u"StopSearchAtEndOfDatafile"_s);
    MultiFileFindController *mff = multiFileFind();
    QVERIFY(mff->stopAtEndOfEachDatafile()->isChecked()); // shown from the stored default
    mff->findWhatField()->setText(u"hit"_s);
    auto &documents = HXDocumentController::sharedDocumentController();
    int beeps = HXSound::beepCount();
    mff->findNext(); // 1 has no hit: stops with a beep
    QCOMPARE(HXSound::beepCount(), beeps + 1);
    // The index already points to the datafile to be searched next: after the stop at 1.qmx it is
    // 1, and after the one at 2.qmx it is 2.
    QCOMPARE(mff->currentDocIndex(), 1);
    mff->findNext();
    QCOMPARE(mff->currentDocIndex(), 2);
    mff->findNext();
    QCOMPARE(documents.documents().size(), 1);
    beeps = HXSound::beepCount();
    mff->findNext(); // no further hit in 3: the cycle is done
    QCOMPARE(HXSound::beepCount(), beeps + 1);
    // The finished cycle sets the index back to the start and lets go of the current document.
    QCOMPARE(mff->currentDocIndex(), 0);
    QVERIFY(!mff->currentDocument());
    // Without the box the whole list is searched in one press.
    mff->stopAtEndOfEachDatafile()->setChecked(false);
    documents.closeAllDocuments();
    mff->findNext();
    QCOMPARE(documents.documents().size(), 1);
    // Closing the window stores the state of the box. The default was true at the start of the
    // test, so reading false shows that it was written.
    mff->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(HXUserDefaults::standardUserDefaults().boolForKey(u"StopSearchAtEndOfDatafile"_s), false);
}

// Each row gives the Name value for the datafiles 1.qmx, 2.qmx and so on, whether they are opened
// beforehand, the stop box, and one label for each press.
void TestFindPanels::labelNamesEachDatafileAndSaysWhenNothingIsFound_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("openAll");
    QTest::addColumn<bool>("stopBox");
    // The label after each Find Next; "Not found." presses also beep.
    QTest::addColumn<QStringList>("labels");
    const QString notFound = u"Not found."_s;
    QTest::newRow("no hit") << QStringList { u"none"_s, u"none"_s, u"none"_s } << false << false
                            << QStringList { notFound, notFound };
    QTest::newRow("no hit in open datafiles")
        << QStringList { u"none"_s, u"none"_s } << true << false << QStringList { notFound };
    // After hits, the end of the cycle keeps the last datafile's title; the next cycle finds them again.
    QTest::newRow("hits") << QStringList { u"none"_s, u"needle"_s, u"none"_s } << false << false
                          << QStringList { u"2.qmx"_s, u"3.qmx"_s, u"2.qmx"_s };
    // The first press finds the hit in 1.qmx, the second goes through 2.qmx to the end of the
    // cycle and keeps that title, and the third starts over and finds the first hit again.
    QTest::newRow("hits in open datafiles") << QStringList { u"needle"_s, u"none"_s } << true << false
                                            << QStringList { u"1.qmx"_s, u"2.qmx"_s, u"1.qmx"_s };
    // Each stop at a datafile's end keeps its title; a cycle of stops without a hit ends "Not found.".
    QTest::newRow("stop box, no hit") << QStringList { u"none"_s, u"none"_s, u"none"_s } << false << true
                                      << QStringList { u"1.qmx"_s, u"2.qmx"_s, notFound, u"1.qmx"_s };
    // The first press finds the hit and the second stops at the end of the same datafile, so 1.qmx
    // appears twice. The cycle then ends at 2.qmx without "Not found.", because it had a hit.
    QTest::newRow("stop box, hits") << QStringList { u"needle"_s, u"none"_s } << false << true
                                    << QStringList { u"1.qmx"_s, u"1.qmx"_s, u"2.qmx"_s, u"1.qmx"_s };
}

void TestFindPanels::labelNamesEachDatafileAndSaysWhenNothingIsFound()
{
    QFETCH(QStringList, names);
    QFETCH(bool, openAll);
    QFETCH(bool, stopBox);
    QFETCH(QStringList, labels);
    for (int i = 0; i < names.size(); ++i) {
        const QString path = m_folder + u"/%1.qmx"_s.arg(i + 1);
        writeDatafile(path, { { names[i], u""_s, u""_s } });
        if (openAll)
            QVERIFY(openWindow(path));
    }
    MultiFileFindController *mff = multiFileFind();
    QVERIFY(mff);
    (openAll ? mff->searchOpenDatafiles() : mff->searchDatafilesInMenu())->click();
    // Set for every row, as the window starts with the stored default and not with a fixed state.
    mff->stopAtEndOfEachDatafile()->setChecked(stopBox);
    mff->findWhatField()->setText(u"needle"_s);
    QStringList shown;
    for (int press = 0; press < labels.size(); ++press) {
        const int beeps = HXSound::beepCount();
        mff->findNext();
        shown.append(mff->findWhere()->text());
        // The beep is checked only for presses that show "Not found."; the row's comparison at the
        // end covers the labels of all presses.
        if (shown.last() == MultiFileFindController::notFoundText())
            QCOMPARE(HXSound::beepCount(), beeps + 1);
    }
    QCOMPARE(shown, labels);
}

void TestFindPanels::openDatafileSearchedInItsWindow()
{
    writeDatafile(m_folder + u"/Open.qmx"_s,
        { { u"hit one"_s, u""_s, u""_s }, { u"x"_s, u""_s, u""_s }, { u"hit two"_s, u""_s, u""_s } });
    EditorWindowController *window = openWindow(m_folder + u"/Open.qmx"_s);
    // Record 2 holds a hit of its own, so starting from the shown record would find that one.
    // Landing on record 0 shows that the search began at the first record.
    window->loadRecordAtIndex(2);
    MultiFileFindController *mff = multiFileFind();
    mff->findWhatField()->setText(u"hit"_s);
    mff->findNext();
    // The first time it is reached, it starts at its first record.
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    mff->findNext();
    QCOMPARE(window->indexOfCurrentRecord(), 2);
    mff->findNext(); // the cycle ends; the datafile is not closed
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 1);
    QVERIFY(window->window()->isVisible());
}

// Four datafiles without a hit leave room to stop in the middle: the index is then 1 or 2, while a
// finished cycle would set it back to 0.
void TestFindPanels::stopKeyEndsTheLoop()
{
    for (int i = 0; i < 4; ++i)
        writeDatafile(m_folder + u"/%1.qmx"_s.arg(i), { { u"x"_s, u""_s, u""_s } });
    MultiFileFindController *mff = multiFileFind();
    mff->findWhatField()->setText(u"nothing"_s);
    // Escape pressed while the loop runs: it stops after the datafile being searched.
    QCoreApplication::postEvent(mff, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // The key press is queued before the call because findNext() does not return until its loop
    // ends; the event is taken up while the loop runs.
    mff->findNext();
    QCOMPARE(mff->currentDocIndex(), 1);
    QCoreApplication::postEvent(mff, new QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier));
    mff->findNext();
    QCOMPARE(mff->currentDocIndex(), 2);
    QVERIFY(mff->isVisible()); // the key did not reach the window
}

void TestFindPanels::windowComesOnceAndGoes()
{
    // The guarded pointer turns null when the window is destroyed, which the test waits for after
    // the close shortcut.
    QPointer<MultiFileFindController> first = multiFileFind();
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), u"Multi-File Find"_s);
    QCOMPARE(multiFileFind(), first.data());
    int closed = 0;
    // The lambda counts into a local variable, so the observer is removed again before the
    // function ends.
    HXNotificationCenter::defaultCenter().addObserver(
        this, u"MultifileFIndClosed"_s, nullptr, [&](const HXNotification &) { ++closed; });
    activate(first);
    QTest::keyClick(first, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!first);
    QCOMPARE(closed, 1);
    HXNotificationCenter::defaultCenter().removeObserver(this);
    // The first window is gone by now, so the command has to make a new one.
    MultiFileFindController *second = multiFileFind();
    QVERIFY(second);
}

// Crosses the two views with a datafile that is open beforehand and one that the search has to
// open, since the hit has to end up selected and focused in either case.
void TestFindPanels::fieldHitThenTextHitEachSelected_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("open");
    QTest::newRow("List view, open datafile") << u"List"_s << true;
    QTest::newRow("List view, opened by the search") << u"List"_s << false;
    QTest::newRow("Basic view, open datafile") << u"Basic"_s << true;
    QTest::newRow("Basic view, opened by the search") << u"Basic"_s << false;
}

// Record 0 has "Wien" both in City and in its text. Two presses of Return therefore stay in the
// same record and move the selection from the field's cell editor to the text view.
void TestFindPanels::fieldHitThenTextHitEachSelected()
{
    QFETCH(QString, mode);
    QFETCH(bool, open);
    const QString path = m_folder + u"/Trips.qmx"_s;
    writeDatafile(path, { { u"Anna"_s, u"Wien"_s, u"Met in Wien"_s }, { u"Bert"_s, u"Graz"_s, u""_s } }, true, mode);
    if (open)
        QVERIFY(openWindow(path));
    MultiFileFindController *mff = multiFileFind();
    QVERIFY(mff);
    activate(mff);
    mff->findWhatField()->setText(u"Wien"_s);
    QTest::keyClick(mff->findWhatField(), Qt::Key_Return);
    auto &documents = HXDocumentController::sharedDocumentController();
    QCOMPARE(documents.documents().size(), 1);
    EditorWindowController *window = editor(documents.documents().first());
    QVERIFY(window);
    QCOMPARE(window->currentMode(), mode);
    QTRY_COMPARE(QApplication::activeWindow(), window->window());
    QTest::qWait(100); // what the activation sets off has run
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    // The field's hit: the value's cell editor holds "Wien" selected, and has the keyboard.
    ZPFieldEditor *cell = window->editorTableController()->currentTableView()->cellEditor();
    QVERIFY(cell);
    QCOMPARE(cell->text(), u"Wien"_s);
    QCOMPARE(cell->selectedText(), u"Wien"_s);
    QCOMPARE(QApplication::focusWidget(), cell);

    // The next Find Next: the text's hit of the same record, selected.
    activate(mff);
    // The first hit moved the keyboard to the datafile's window, so the find window is activated
    // again before Return is sent to its field.
    QTest::keyClick(mff->findWhatField(), Qt::Key_Return);
    QTRY_COMPARE(QApplication::activeWindow(), window->window());
    QTest::qWait(100);
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    // "Met in " is seven characters long, so the selected word starts at position 7.
    QCOMPARE(window->freeformTextView()->textCursor().selectionStart(), 7);
    QCOMPARE(window->freeformTextView()->textCursor().selectedText(), u"Wien"_s);
    QCOMPARE(QApplication::focusWidget(), window->freeformTextView());
}

// The application object is created first, as widgets need it. The test object is destroyed before
// it, and the MainController with the test object.
int main(int argc, char *argv[])
{
    HXApplication application(argc, argv);
    TestFindPanels test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_findpanels.moc"
