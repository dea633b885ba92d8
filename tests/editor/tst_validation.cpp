// Command enabling in the editor window (the window's decision, and the router asking it for menus,
// the toolbar and shortcuts) and the view modes' frames and split heights kept per datafile.

#include "app/MainMenu.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "editor_helpers.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "editor/ZPTableView.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <memory>

namespace {
// The first record is current after opening and the second is the one Ctrl+Down leads to; the
// shortcut test relies on both.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");

using Commands = QSet<QString>;

// Command names are written with their trailing colon, exactly as validateAction and
// MainMenu::action expect them.
Commands commands(std::initializer_list<const char *> names)
{
    Commands set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

// Every command the window decides on, and a few it leaves alone.
const Commands &allCommands()
{
    // Built on the first call and shared by reference afterwards. windowStates goes through this
    // whole set in each row, so a command has to be listed here to be tested, and one that a row
    // does not name as disabled must be enabled.
    static const Commands all = commands({ "activateLinks:", "addFieldWithContent:", "addRecord:",
        "addRecordWithPaste:", "addRecordWithPasteAsPlainText:", "addRecordWithToggle:", "deleteRecord:",
        "deleteRecordWithToggle:", "deleteRecordWithoutWarning:", "deselectCurrentRecord:", "duplicateCurrentRecord:",
        "editDatafileSettings:", "exportAsQuarlPlusDatafile:", "exportAsQuarl2Datafile:", "exportAsTabDelimited:",
        "exportAsTextFile:", "fillEmptyFields:", "replaceFieldContents:", "findNextInClone:", "grabURL:",
        "grabURLTogglePasteSetting:", "grabURLWithToggle:", "grabURLWithoutPaste:", "grabURLWithPaste:",
        "grabURLWithPasteboard:", "insertDateTime:", "insertFileLink:", "makeThisTheFirstRecord:",
        "makeThisTheLastRecord:", "mergeDatafiles:", "modifyFields:", "moveAfterRecordNumber:",
        "moveAllFreeformTextIntoFields:", "moveCurrentFreeformTextIntoFields:", "openCloneWindow:", "paste:",
        "removeBlankLines:", "removeDuplicateRecords:", "selectAllRecords:", "selectFromOmitted:", "selectRecords:",
        "setCurrentTextFont:", "setVisible:", "sortDatafile:", "startMultiFileFind:", "switchToOmitted:",
        "toggleToolbarShown:", "totalFieldContents:", "transferFieldContents:", "deactivateFieldLink:", "removeLink:",
        "splitDatafile:", "updateLineWrapping:", "switchView:", "exportAsFreeformDatafile:", "printAllListViewRecords:",
        "copyRecordWithFieldNames:", "goBackOneRecord:", "goForwardOneRecord:", "moveTextElements:", "removeSyncID:",
        "importTextFileAsRecord:", "sortAlpha:", "sortAlphaReverse:", "sortNumeric:", "sortNumericReverse:",
        "sortAsStandardDates:", "sortAsEmailDates:", "sortAsStandardDatesReverse:", "sortAsEmailDatesReverse:", "copy:",
        "terminate:", "quit:", "goToNextRecord:", "goToRecordNumber:", "searchForwardForFindBoxText:",
        "printDocument:" });
    return all;
}

// Disabled in a clone window.
const Commands &cloneCommands()
{
    // Added to the disabled commands of a fresh window for the clone rows. paste: belongs here
    // although a clone's find box accepts it; routerAsksTheWindow covers that difference.
    static const Commands clone = commands({ "activateLinks:", "addFieldWithContent:", "addRecord:",
        "addRecordWithPaste:", "addRecordWithPasteAsPlainText:", "addRecordWithToggle:", "deleteRecord:",
        "deleteRecordWithToggle:", "deleteRecordWithoutWarning:", "deselectCurrentRecord:", "duplicateCurrentRecord:",
        "editDatafileSettings:", "exportAsQuarlPlusDatafile:", "exportAsQuarl2Datafile:", "exportAsTabDelimited:",
        "exportAsTextFile:", "fillEmptyFields:", "replaceFieldContents:", "findNextInClone:", "grabURL:",
        "grabURLTogglePasteSetting:", "grabURLWithToggle:", "grabURLWithoutPaste:", "grabURLWithPaste:",
        "grabURLWithPasteboard:", "insertDateTime:", "insertFileLink:", "makeThisTheFirstRecord:",
        "makeThisTheLastRecord:", "mergeDatafiles:", "modifyFields:", "moveAfterRecordNumber:",
        "moveAllFreeformTextIntoFields:", "moveCurrentFreeformTextIntoFields:", "openCloneWindow:", "paste:",
        "removeBlankLines:", "removeDuplicateRecords:", "selectAllRecords:", "selectFromOmitted:", "selectRecords:",
        "setCurrentTextFont:", "setVisible:", "sortDatafile:", "startMultiFileFind:", "switchToOmitted:",
        "toggleToolbarShown:", "totalFieldContents:", "transferFieldContents:",
        // They change the datafile or the catalog the clone shares.
        "importTextFileAsRecord:", "moveTextElements:", "splitDatafile:", "removeSyncID:", "sortAlpha:",
        "sortAlphaReverse:", "sortNumeric:", "sortNumericReverse:", "sortAsStandardDates:", "sortAsEmailDates:",
        "sortAsStandardDatesReverse:", "sortAsEmailDatesReverse:" });
    return clone;
}

// Disabled in a fresh window on the five-record fixture: every record selected, find box empty and
// focused, one record in the history, no sync identifier, no wrapping. Split offers to split in half.
const Commands &freshWindow()
{
    // The starting point of the table in windowStates_data. Most rows add to this set or take from
    // it, so a change here moves the expectation of those rows too.
    static const Commands fresh = commands({ "deactivateFieldLink:", "removeLink:",
        "updateLineWrapping:", "findNextInClone:", "selectAllRecords:", "switchToOmitted:", "selectFromOmitted:",
        "goBackOneRecord:", "goForwardOneRecord:", "removeSyncID:" });
    return fresh;
}

// Taken out of the disabled set once some records are left out of the selection, since there is
// then something to select or switch to. splitDatafile: is not disabled in a fresh window, so
// removing it changes nothing there.
const Commands subsetRules
    = commands({ "splitDatafile:", "selectAllRecords:", "switchToOmitted:", "selectFromOmitted:" });
// The opposite of the set above: these commands work while the whole datafile is selected and are
// disabled for a subset.
const Commands moveRules = commands({ "moveAfterRecordNumber:", "makeThisTheFirstRecord:", "makeThisTheLastRecord:" });
// Disabled when the datafile holds a single record. The number of selected records does not
// matter: with two records and one selected they stay enabled.
const Commands deleteRules = commands({ "deleteRecord:", "deleteRecordWithToggle:", "deleteRecordWithoutWarning:" });
// Commands that need at least one field. switchView: is among them because a datafile without
// fields stays in the List view.
const Commands fieldRules
    = commands({ "switchView:", "exportAsTabDelimited:", "exportAsFreeformDatafile:", "printAllListViewRecords:",
        "fillEmptyFields:", "replaceFieldContents:", "copyRecordWithFieldNames:", "moveAllFreeformTextIntoFields:",
        "moveCurrentFreeformTextIntoFields:", "totalFieldContents:", "transferFieldContents:" });

QVariantMap readRoot(const QString &path)
{
    return HXPropertyList::readFile(path).toMap();
}

// A missing file or key gives an empty map and no error, so a comparison with the expected value
// is what reveals it.
QVariantMap settingsIn(const QString &path)
{
    return readRoot(path).value(QStringLiteral("Settings")).toMap();
}

/// A saved-frame string of `frame` (top-left origin) on the primary screen.
QString frameString(const QRect &frame)
{
    // The stored form measures from the bottom of the screen, so y is turned over. On a screen 800
    // by 600, the frame 50, 70, 600 by 400 has its lower edge at 600 - 70 - 400 = 130 and becomes
    // "50 130 600 400 0 0 800 600 ".
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QStringLiteral("%1 %2 %3 %4 0 0 %5 %6 ")
        .arg(frame.x())
        .arg(screen.height() - frame.y() - frame.height())
        .arg(frame.width())
        .arg(frame.height())
        .arg(screen.width())
        .arg(screen.height());
}

// Drags the divider `index` of `splitter` to `position` as the user does. The splitter is no
// DraggableSplitter: only the protected member is reached through it, which any QSplitter has.
class DraggableSplitter : public QSplitter
{
public:
    // moveSplitter is declared in QSplitter, so the pointer has QSplitter's member type and can be
    // applied to a plain splitter without a cast. Index 1 is the divider between the tables and
    // the free-form text.
    static void drag(QSplitter *splitter, int position, int index)
    {
        (splitter->*&DraggableSplitter::moveSplitter)(position, index);
    }
};
} // namespace

// Tests write their datafile with makeDatafile() and show it with open(), adding a clone with
// openClone() where needed. Those about menus install the one shared MainMenu into the window
// under test.
class TestValidation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowStates_data();
    void windowStates();
    void routerAsksTheWindow_data();
    void routerAsksTheWindow();
    void shortcutOnDisabledCommandDoesNothing_data();
    void shortcutOnDisabledCommandDoesNothing();
    void editMenuByKeyAsksTheFocusedText_data();
    void editMenuByKeyAsksTheFocusedText();
    void toolbarItemTitleAndState();
    void cloneSortMenuIsDisabled();

    void viewsKeepTheirFramesAndSplitHeights();
    void switchingKeepsTheFocus_data();
    void switchingKeepsTheFocus();
    void switchingKeepsTheEditedRange();
    void ctrlTabLeavesEachPart_data();
    void ctrlTabLeavesEachPart();
    void windowResizeGoesToTheFreeformText();
    void cloneStoresNoFrame();
    void frameStrings_data();
    void frameStrings();
    void datafileWithoutFieldsOpensInList();

private:
    /// The fixture with `settings` merged in, trimmed to its first `records` records.
    QString makeDatafile(
        const QVariantMap &settings = {}, int records = 5, const QString &name = QStringLiteral("contacts.qmx"));
    // Null when the document can't be opened. A window that merely fails to become active is still
    // returned, with a warning that helps explain later focus failures.
    static EditorWindowController *open(const QString &path);
    EditorWindowController *openClone(EditorWindowController *editing);
    static bool activate(QWidget *window);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Built once for the whole run and installed into one test window after another, so the
    // enabled states a test leaves behind are still there for the next. Tests validate before they
    // look at an action.
    std::unique_ptr<MainMenu> m_menu;
};

void TestValidation::initTestCase()
{
    // The menu is built after the shared editor setup, not before.
    EditorTestSupport::setUpEditorTests();
    m_menu = std::make_unique<MainMenu>();
}

void TestValidation::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

void TestValidation::cleanup()
{
    // Documents may write to their files on closing, and the directory still exists here: it is
    // replaced in the next init.
    EditorTestSupport::closeAllDocuments();
    // A document still open would be carried into the next test and take part in its focus and
    // command routing.
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
    HXClock::reset();
}

QString TestValidation::makeDatafile(const QVariantMap &settings, int records, const QString &name)
{
    QVariantMap root = readRoot(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    // The given settings replace entries of the same key and leave the rest of the fixture's
    // settings in place. To take the fields away, a test passes an empty "Fields" list.
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(QStringLiteral("Settings"), merged);
    // mid() stops at the end of the list, so asking for more records than the fixture has simply
    // keeps them all.
    QVariantList catalog = root.value(QStringLiteral("Catalog")).toList().mid(0, records);
    QVariantMap kept;
    const QVariantMap all = root.value(QStringLiteral("Records")).toMap();
    // The catalog gives the order and the record map holds the contents. Both are cut to the same
    // identifiers, so no record is left without a catalog entry.
    for (const QVariant &entry : std::as_const(catalog)) {
        const QString identifier = entry.toMap().value(QStringLiteral("Identifier")).toString();
        kept.insert(identifier, all.value(identifier));
    }
    root.insert(QStringLiteral("Catalog"), catalog);
    root.insert(QStringLiteral("Records"), kept);
    const QString path = m_dir->filePath(name);
    // An empty path means the write failed. Callers pass it straight on to open(), and the failure
    // surfaces at their check of the window.
    return HXPropertyList::writeFile(path, root) ? path : QString();
}

// Keyboard focus and shortcuts need an active window, so this waits until the platform reports it
// as active or the wait times out.
bool TestValidation::activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

EditorWindowController *TestValidation::open(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document) {
        qWarning() << "open failed:" << error;
        return nullptr;
    }
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    if (!window || !activate(window->mainWindow()))
        qWarning() << "window not active";
    return window;
}

// The clone joins the document first and is marked as a clone before prepare() builds it. It ends
// up as the active window, so a test that wants to go on in the editing window has to activate
// that one again.
EditorWindowController *TestValidation::openClone(EditorWindowController *editing)
{
    auto *clone = new EditorWindowController();
    editing->document()->addWindowController(clone);
    clone->setIsClone(true);
    clone->prepare();
    if (!activate(clone->mainWindow()))
        qWarning() << "clone not active";
    return clone;
}

void TestValidation::windowStates_data()
{
    // `state` is a list of steps separated by ", " that windowStates carries out in order.
    // `selected` is how many of the `records` stay selected, and `disabled` is the full set of
    // commands expected to be off.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("selected");
    QTest::addColumn<Commands>("disabled");

    const Commands fresh = freshWindow();
    const QVariantMap none;
    // Turns the set for a full selection into the one for a partial selection: the commands that
    // lead back to more records come on and the ones that move a record in the order go off.
    const auto subset = [&](const Commands &base) { return (base - subsetRules) | moveRules; };
    QTest::newRow("fresh window") << "" << none << 5 << 5 << fresh;
    QTest::newRow("subset selected") << "" << none << 5 << 3 << subset(fresh);
    // With one record there is nothing to split, and deleting would empty the datafile.
    QTest::newRow("one record") << "" << none << 1 << 1 << (fresh | deleteRules | commands({ "splitDatafile:" }));
    QTest::newRow("two records, one selected") << "" << none << 2 << 1 << subset(fresh);
    // An empty selection follows the same rules as a partial one; zero is no special case here.
    QTest::newRow("no records selected") << "" << none << 5 << 0 << subset(fresh);
    QTest::newRow("no fields") << "" << QVariantMap { { QStringLiteral("Fields"), QVariantList() } } << 5 << 5
                               << (fresh | fieldRules);
    // A sync identifier makes its own removal possible but blocks adding fields, either directly
    // or through Move Text Elements.
    QTest::newRow("sync identifier") << "" << QVariantMap { { QStringLiteral("SyncID"), QStringLiteral("PAIR-1") } }
                                     << 5 << 5
                                     << ((fresh - commands({ "removeSyncID:" }))
                                            | commands({ "addFieldWithContent:", "moveTextElements:" }));
    QTest::newRow("find box holds text") << "find" << none << 5 << 5 << (fresh - commands({ "findNextInClone:" }));
    QTest::newRow("clone open") << "clone open" << none << 5 << 5 << (fresh | commands({ "openCloneWindow:" }));
    // Text in the find box is not enough here. With a clone already open, findNextInClone: stays
    // off, unlike in the row with the find box alone.
    QTest::newRow("clone open, find box holds text")
        << "clone open, find" << none << 5 << 5 << (fresh | commands({ "openCloneWindow:" }));
    QTest::newRow("history: moved on") << "next" << none << 5 << 5 << (fresh - commands({ "goBackOneRecord:" }));
    // Going back returns to the first entry of the history, so back is off again while forward has
    // become possible.
    QTest::newRow("history: moved on and back")
        << "next, back" << none << 5 << 5 << (fresh - commands({ "goForwardOneRecord:" }));
    QTest::newRow("wrapping in the Basic view") << "" << QVariantMap { { QStringLiteral("FieldWrapping"), true } } << 5
                                                << 5 << (fresh - commands({ "updateLineWrapping:" }));
    // The same wrapping setting as in the row before, but updateLineWrapping: applies to the Basic
    // view, so the List view gives the result of a fresh window.
    QTest::newRow("wrapping in the List view")
        << ""
        << QVariantMap { { QStringLiteral("FieldWrapping"), true }, { QStringLiteral("Mode"), QStringLiteral("List") } }
        << 5 << 5 << fresh;
    QTest::newRow("table has the focus") << "table focus" << none << 5 << 5
                                         << (fresh - commands({ "deactivateFieldLink:" }));
    QTest::newRow("free-form text with a selection")
        << "text selection" << none << 5 << 5 << (fresh - commands({ "removeLink:" }));
    // Pairs with the row before: it is the selection that enables removeLink:, not the focus in
    // the text.
    QTest::newRow("free-form text without a selection") << "text focus" << none << 5 << 5 << fresh;
    QTest::newRow("clone window") << "clone" << none << 5 << 5 << (fresh | cloneCommands());
    QTest::newRow("clone window, no fields") << "clone" << QVariantMap { { QStringLiteral("Fields"), QVariantList() } }
                                             << 5 << 5 << (fresh | cloneCommands() | fieldRules);
    // While syncing, three commands remain: copying and the two that end the program. The next
    // rows show that this overrides the other rules, as neither a subset nor a clone changes the
    // set.
    const Commands syncing = allCommands() - commands({ "copy:", "terminate:", "quit:" });
    QTest::newRow("syncing") << "syncing" << none << 5 << 5 << syncing;
    QTest::newRow("syncing with a subset") << "syncing" << none << 5 << 3 << syncing;
    QTest::newRow("syncing clone") << "clone, syncing" << none << 5 << 5 << syncing;
}

void TestValidation::windowStates()
{
    QFETCH(QString, state);
    QFETCH(QVariantMap, settings);
    QFETCH(int, records);
    QFETCH(int, selected);
    QFETCH(Commands, disabled);
    EditorWindowController *window = open(makeDatafile(settings, records));
    QVERIFY(window);
    // Opening selects every record; the rest are left out here.
    QStringList omitted;
    // The identifiers are gathered before anything is omitted, because omitting shifts the
    // positions. With five records and three to keep, those at 3 and 4 are left out.
    for (int index = selected; index < records; ++index)
        omitted.append(window->catalog()->selectedIdentifierAtIndex(index));
    window->catalog()->omitIdentifiers(omitted, true);
    QCOMPARE(window->selectedRecordCount(), selected);
    // Without SkipEmptyParts the empty state would split into one empty step and end at the
    // "unknown step" failure.
    const QStringList steps = state.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        if (step == QLatin1String("find")) {
            window->searchField()->setText(QStringLiteral("Alice"));
        } else if (step == QLatin1String("clone open")) {
            openClone(window);
            // openClone leaves the clone active, so the editing window is brought forward again
            // before it is asked.
            QVERIFY(activate(window->mainWindow()));
        } else if (step == QLatin1String("clone")) {
            // From here on `window` is the clone, so a following "syncing" step and the final
            // comparison apply to it.
            window = openClone(window);
        } else if (step == QLatin1String("next")) {
            window->goToNextRecord();
        } else if (step == QLatin1String("back")) {
            window->goBackOneRecord();
        } else if (step == QLatin1String("table focus")) {
            window->editorTableController()->currentTableView()->setFocus();
        } else if (step == QLatin1String("text focus") || step == QLatin1String("text selection")) {
            window->freeformTextView()->setFocus();
            if (step == QLatin1String("text selection"))
                window->freeformTextView()->selectAll();
        } else if (step == QLatin1String("syncing")) {
            window->setNowSyncing(true);
        } else {
            // A misspelt step must not be skipped, or the row would quietly test a different
            // state.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    // The comparison below runs over allCommands(), so an expected name missing from that set
    // would go unchecked. This catches such a name, for example one with a typing error.
    QVERIFY(disabled - allCommands() == Commands());
    QStringList wrong;
    // The two values should be opposites, so equal ones are an error. The mismatches are collected
    // instead of stopping at the first, and each is listed with the state the window gave.
    for (const QString &action : allCommands())
        if (window->validateAction(action) == disabled.contains(action))
            wrong.append(
                action + (disabled.contains(action) ? QStringLiteral(" enabled") : QStringLiteral(" disabled")));
    // A QSet has no fixed order; sorting makes the failure message the same from run to run.
    wrong.sort();
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
}

void TestValidation::routerAsksTheWindow_data()
{
    // The last column is what the menu should show once the router has found who takes the command
    // and asked whether it may run.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("enabled");
    // Routed to the window itself.
    QTest::newRow("next record") << ""
                                 << "goToNextRecord:" << true;
    QTest::newRow("next record, syncing") << "syncing"
                                          << "goToNextRecord:" << false;
    // Changing the view affects just the clone's own window, so it stays possible there, in
    // contrast to adding a record further down.
    QTest::newRow("switch view, clone") << "clone"
                                        << "switchView:" << true;
    QTest::newRow("back in a fresh window") << ""
                                            << "goBackOneRecord:" << false;
    // Taken by the focused find box, which the window may still refuse.
    QTest::newRow("paste into the find box") << ""
                                             << "paste:" << true;
    QTest::newRow("paste into the find box, syncing") << "syncing"
                                                      << "paste:" << false;
    // The window itself refuses paste: in a clone, where it would change the shared datafile. Text
    // going into the find box changes nothing shared, so there it is allowed.
    QTest::newRow("paste into a clone's find box") << "clone"
                                                   << "paste:" << true;
    QTest::newRow("cut from the find box, syncing") << "syncing"
                                                    << "cut:" << false;
    // Copying changes nothing and is one of the three commands left on during syncing; cutting the
    // same selection is refused.
    QTest::newRow("copy from the find box, syncing") << "syncing"
                                                     << "copy:" << true;
    // The document's own command.
    QTest::newRow("save as") << ""
                             << "saveDocumentAs:" << true;
    QTest::newRow("save as, syncing") << "syncing"
                                      << "saveDocumentAs:" << false;
    QTest::newRow("add record") << ""
                                << "addRecord:" << true;
    QTest::newRow("add record, clone") << "clone"
                                       << "addRecord:" << false;
}

void TestValidation::routerAsksTheWindow()
{
    QFETCH(QString, state);
    QFETCH(QString, action);
    QFETCH(bool, enabled);
    EditorWindowController *window = open(makeDatafile());
    QVERIFY(window);
    if (state == QLatin1String("clone"))
        window = openClone(window);
    // Installed after the clone has replaced `window`, so the menu belongs to the window that is
    // tested.
    m_menu->installInto(window->mainWindow());
    if (state == QLatin1String("syncing"))
        window->setNowSyncing(true);
    // The find box needs the focus to be the one asked for cut:, copy: and paste:, and it needs
    // selected text for cutting and copying to make sense.
    window->searchField()->setFocus();
    window->searchField()->setText(QStringLiteral("Alice"));
    window->searchField()->selectAll();
    QAction *command = m_menu->action(action);
    QVERIFY(command);
    QMenu *menu = nullptr;
    // Looks for the menu that holds the action, submenus included, because validation is started
    // by that very menu being about to show.
    for (QMenu *candidate : m_menu->findChildren<QMenu *>() + m_menu->menus())
        if (candidate->actions().contains(command))
            menu = candidate;
    QVERIFY(menu);
    // Set to the wrong state first, so the check passes only if showing the menu really decided
    // anew.
    command->setEnabled(!enabled);
    emit menu->aboutToShow();
    QCOMPARE(command->isEnabled(), enabled);
}

void TestValidation::shortcutOnDisabledCommandDoesNothing_data()
{
    QTest::addColumn<bool>("syncing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("enabled: moves on") << false << IdB;
    QTest::newRow("syncing: stays") << true << IdA;
}

void TestValidation::shortcutOnDisabledCommandDoesNothing()
{
    QFETCH(bool, syncing);
    QFETCH(QString, expected);
    EditorWindowController *window = open(makeDatafile());
    QVERIFY(window);
    m_menu->installInto(window->mainWindow());
    QTRY_VERIFY(window->mainWindow()->menuBar()->isVisible()); // shortcuts need a shown menu bar
    // Leaves the action enabled in both rows, whatever an earlier test did to the shared menu. The
    // syncing row depends on this stale "enabled" state.
    HXActionRouter::sharedRouter().validateAll();
    QAction *next = m_menu->action(QStringLiteral("goToNextRecord:"));
    QVERIFY(next->isEnabled());
    // The state changes without a validation in between: the shortcut must find out by itself.
    window->setNowSyncing(syncing);
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    // Sent to the focused widget, as a real key press would be, so the shortcut also has to get
    // past whatever that widget does with Ctrl+Down.
    QTest::keyClick(window->mainWindow()->focusWidget(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(window->currentRecord()->identifier(), expected);
    // The key press brings the action up to date as well: in the syncing row it is now disabled,
    // though no menu was opened.
    QCOMPARE(next->isEnabled(), !syncing);
}

// Opening a menu by key moves the focus to the menu bar first, and the Edit commands must still be
// judged by the text that had it before.
void TestValidation::editMenuByKeyAsksTheFocusedText_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("opened with the mouse") << false;
    QTest::newRow("opened with Alt+E") << true;
}

void TestValidation::editMenuByKeyAsksTheFocusedText()
{
    QFETCH(bool, byKey);
    EditorWindowController *window = open(makeDatafile());
    QVERIFY(window);
    m_menu->installInto(window->mainWindow());
    QMenuBar *bar = window->mainWindow()->menuBar();
    QTRY_VERIFY(bar->isVisible());
    QTextEdit *text = window->freeformTextView();
    text->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), text);
    // The typed "x" gives undo: something to undo, and the selection gives cut: and copy:
    // something to work on.
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, QStringLiteral("x"));
    text->selectAll();

    QMenu *edit = m_menu->editMenu();
    if (byKey) {
        QTest::keyClick(text, Qt::Key_E, Qt::AltModifier);
    } else {
        // The bar's item is found through its menu and clicked at the centre of its area, so the
        // test does not depend on the item's title or place.
        QAction *editItem = nullptr;
        for (QAction *item : bar->actions())
            if (item->menu() == edit)
                editItem = item;
        QVERIFY(editItem);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(editItem).center());
    }
    QTRY_VERIFY(edit->isVisible());
    // Validation queued by the focus going to the menu bar runs too.
    QTest::qWait(50);
    for (const char *name : { "undo:", "cut:", "copy:", "paste:", "selectAll:" })
        QVERIFY2(m_menu->action(QLatin1String(name))->isEnabled(), name);
    // Closes the menu and clears the highlighted bar item, so the next row does not begin inside
    // an open menu.
    edit->close();
    bar->setActiveAction(nullptr);
}

void TestValidation::toolbarItemTitleAndState()
{
    EditorWindowController *window = open(makeDatafile());
    QVERIFY(window);
    m_menu->installInto(window->mainWindow());
    QAction *toggle = m_menu->action(QStringLiteral("toggleToolbar:"));
    QVERIFY(toggle);
    // The title is worked out when the menu is about to show, so the signal is sent before each
    // look at the text. Afterwards the item names what it would do next, not the present state.
    emit m_menu->windowMenu()->aboutToShow();
    QCOMPARE(toggle->text(), QStringLiteral("Hide Toolbar"));
    QVERIFY(toggle->isEnabled());
    toggle->trigger();
    QVERIFY(!window->toolbar()->isVisible());
    emit m_menu->windowMenu()->aboutToShow();
    QCOMPARE(toggle->text(), QStringLiteral("Show Toolbar"));
    toggle->trigger();
    QVERIFY(window->toolbar()->isVisible());
    emit m_menu->windowMenu()->aboutToShow();
    QCOMPARE(toggle->text(), QStringLiteral("Hide Toolbar"));

    // The Switch View item follows the same decision; its image names the view it switches to.
    QAction *switchItem = nullptr;
    // The toolbar item is identified by its object name, since its image changes with the view.
    for (QAction *item : window->toolbar()->actions())
        if (item->objectName() == QLatin1String("SwitchView"))
            switchItem = item;
    QVERIFY(switchItem);
    QCOMPARE(switchItem->property("imageName").toString(), QStringLiteral("listView"));
    window->switchView();
    QCOMPARE(switchItem->property("imageName").toString(), QStringLiteral("basicView"));
    // No menu opens for a toolbar item, so its state is refreshed through the router directly. The
    // second call is needed because the item is examined after syncing has been switched on.
    HXActionRouter::sharedRouter().validateAll();
    QVERIFY(switchItem->isEnabled());
    window->setNowSyncing(true);
    HXActionRouter::sharedRouter().validateAll();
    QVERIFY(!switchItem->isEnabled());
}

void TestValidation::cloneSortMenuIsDisabled()
{
    // Opened in the List view, the one whose table has records as rows to sort.
    EditorWindowController *editing = open(makeDatafile({ { QStringLiteral("Mode"), QStringLiteral("List") } }));
    QVERIFY(editing);
    const QStringList before = { IdA, IdB, IdC };
    EditorWindowController *clone = openClone(editing);
    QMenu *sorts = clone->editorTableController()->sortMenu();
    QVERIFY(sorts);
    // The items get their enabled state as the menu is about to show, so the signal stands in for
    // opening it.
    emit sorts->aboutToShow();
    for (QAction *item : sorts->actions())
        QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
    // Even when run, a clone does not reorder the catalog it shares.
    clone->setSortColumn(0);
    // Calls the method past the disabled menu. The order is then checked through the editing
    // window, which shares the catalog.
    clone->sortAlphaReverse();
    QCOMPARE(editing->recordAtIndex(0)->identifier(), IdA);
    // The editing window's own sort menu stays usable, so it is the clone being asked that
    // matters, not the existence of one.
    emit editing->editorTableController()->sortMenu()->aboutToShow();
    for (QAction *item : editing->editorTableController()->sortMenu()->actions())
        QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
}

void TestValidation::viewsKeepTheirFramesAndSplitHeights()
{
    // The two views get different places, sizes and split heights, so a value taken from the wrong
    // view can't pass unnoticed.
    const QRect basicFrame(40, 60, 640, 520);
    const QRect listFrame(90, 30, 700, 480);
    const QString path = makeDatafile({ { QStringLiteral("BasicViewFrame"), frameString(basicFrame) },
        { QStringLiteral("ListViewFrame"), frameString(listFrame) }, { QStringLiteral("BasicSplitHeight"), 180.0 },
        { QStringLiteral("ListSplitHeight"), 120.0 } });
    EditorWindowController *window = open(path);
    QVERIFY(window);
    QMainWindow *main = window->mainWindow();
    auto *splitter = window->splitterView();
    // Frames and splitter sizes settle after some events, so these checks retry for a while before
    // they fail.
    QTRY_COMPARE(main->frameGeometry(), basicFrame);
    QTRY_COMPARE(splitter->sizes().value(0), 180);

    window->switchView();
    QTRY_COMPARE(main->frameGeometry(), listFrame);
    QTRY_COMPARE(splitter->sizes().value(0), 120);
    // Moved and re-divided in the List view.
    const QRect movedList(120, 50, 700, 480);
    main->move(movedList.topLeft());
    QTRY_COMPARE(main->frameGeometry(), movedList);
    // The list divider goes from 120 to 150. The basic view must still come back at 180, and the
    // list view later at 150.
    DraggableSplitter::drag(splitter, 150, 1);
    QCOMPARE(splitter->sizes().value(0), 150);

    window->switchView();
    QTRY_COMPARE(main->frameGeometry(), basicFrame);
    QTRY_COMPARE(splitter->sizes().value(0), 180);
    window->switchView();
    QTRY_COMPARE(main->frameGeometry(), movedList);
    QTRY_COMPARE(splitter->sizes().value(0), 150);
    // Ends in the Basic view, so the file should store that mode while still holding the changes
    // made in the List view.
    window->switchView();
    QTRY_COMPARE(splitter->sizes().value(0), 180);
    // Lets pending events run before closing, so that late geometry changes are part of what gets
    // stored.
    QTest::qWait(20);
    window->document()->close();

    QVariantMap settings = settingsIn(path);
    QCOMPARE(settings.value(QStringLiteral("Mode")).toString(), QStringLiteral("Basic"));
    QCOMPARE(settings.value(QStringLiteral("BasicViewFrame")).toString(), frameString(basicFrame));
    QCOMPARE(settings.value(QStringLiteral("ListViewFrame")).toString(), frameString(movedList));
    QCOMPARE(settings.value(QStringLiteral("BasicSplitHeight")).toDouble(), 180.0);
    QCOMPARE(settings.value(QStringLiteral("ListSplitHeight")).toDouble(), 150.0);

    // Opening and closing again changes none of them.
    window = open(path);
    // Restoring and storing must cancel each other out. A difference of one pixel, say from
    // rounding or the window border, would otherwise add up each time the file is opened.
    QVERIFY(window);
    QTRY_COMPARE(window->splitterView()->sizes().value(0), 180);
    QTest::qWait(20);
    window->document()->close();
    const QVariantMap again = settingsIn(path);
    for (const char *key : { "BasicViewFrame", "ListViewFrame", "BasicSplitHeight", "ListSplitHeight" })
        QCOMPARE(again.value(QLatin1String(key)), settings.value(QLatin1String(key)));
}

void TestValidation::switchingKeepsTheFocus_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("free-form text") << "text";
    QTest::newRow("find box") << "find";
    QTest::newRow("table") << "table";
}

void TestValidation::switchingKeepsTheFocus()
{
    QFETCH(QString, focus);
    EditorWindowController *window = open(makeDatafile());
    QVERIFY(window);
    // Asked anew each time, as the current table is a different widget after the view has been
    // switched.
    const auto focused = [&]() -> QWidget * {
        if (focus == QLatin1String("text"))
            return window->freeformTextView();
        if (focus == QLatin1String("find"))
            return window->searchField();
        return window->editorTableController()->currentTableView();
    };
    focused()->setFocus();
    // One switch to the List view and one back, so both directions are tested from the same
    // starting focus.
    for (const QString &mode : { QStringLiteral("List"), QStringLiteral("Basic") }) {
        window->switchView();
        QCOMPARE(window->currentMode(), mode);
        QWidget *now = window->mainWindow()->focusWidget();
        QVERIFY(now);
        // The focus may rest on a child of the part, such as an open cell editor inside the table,
        // and that counts as the part having it.
        QVERIFY2(now == focused() || focused()->isAncestorOf(now), qPrintable(now->objectName()));
    }
}

void TestValidation::ctrlTabLeavesEachPart_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("to");
    // The same seven moves in both views. Forward goes from the find box to the table, the text
    // and back to the find box; with Shift the order is reversed. An open cell editor counts as
    // the table.
    for (const QString &mode : { QStringLiteral("Basic"), QStringLiteral("List") }) {
        const QByteArray m = mode.toLatin1();
        QTest::newRow(m + ": find box, Ctrl+Tab") << mode << "find" << true << "table";
        QTest::newRow(m + ": table, Ctrl+Tab") << mode << "table" << true << "text";
        QTest::newRow(m + ": cell editor, Ctrl+Tab") << mode << "cell" << true << "text";
        QTest::newRow(m + ": text, Ctrl+Tab") << mode << "text" << true << "find";
        QTest::newRow(m + ": find box, Ctrl+Shift+Tab") << mode << "find" << false << "text";
        QTest::newRow(m + ": text, Ctrl+Shift+Tab") << mode << "text" << false << "table";
        QTest::newRow(m + ": table, Ctrl+Shift+Tab") << mode << "table" << false << "find";
    }
}

void TestValidation::ctrlTabLeavesEachPart()
{
    QFETCH(QString, mode);
    QFETCH(QString, from);
    QFETCH(bool, forward);
    QFETCH(QString, to);
    EditorWindowController *window = open(makeDatafile({ { QStringLiteral("Mode"), mode } }));
    QVERIFY(window);
    ZPTableView *table = window->editorTableController()->currentTableView();
    QCOMPARE(table, mode == QLatin1String("Basic") ? window->basicTableView() : window->listTableView());
    // Any name other than "find" or "text" means the table, so "table" needs no case of its own.
    const auto part = [&](const QString &name) -> QWidget * {
        if (name == QLatin1String("find"))
            return window->searchField();
        if (name == QLatin1String("text"))
            return window->freeformTextView();
        return table;
    };
    // An empty range in the field is enough to open its cell editor, which then holds the focus in
    // place of the table.
    if (from == QLatin1String("cell")) {
        window->editorTableController()->selectRangeInField(table, 1, 0, { 0, 0 });
        QVERIFY(table->cellEditor());
    } else {
        part(from)->setFocus();
    }
    // The key goes to the widget that really has the focus, for example the cell editor and not
    // the table around it.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    // The | binds tighter than ?:, so this is Ctrl alone going forward and Ctrl with Shift going
    // back.
    QTest::keyClick(focus, Qt::Key_Tab, forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
    QWidget *now = QApplication::focusWidget();
    QVERIFY(now);
    QVERIFY2(now == part(to) || part(to)->isAncestorOf(now), qPrintable(now->objectName()));
    if (to == QLatin1String("text")) {
        // Tab itself still types a tab in the text.
        QTest::keyClick(now, Qt::Key_Tab);
        // Plain Tab must be taken by the text and not move the focus on, which is why Ctrl+Tab
        // exists as the way out.
        QCOMPARE(QApplication::focusWidget(), now);
        QVERIFY(window->freeformTextView()->toPlainText().contains(QLatin1Char('\t')));
    }
}

void TestValidation::switchingKeepsTheEditedRange()
{
    EditorWindowController *window = open(makeDatafile());
    QVERIFY(window);
    EditorTableController *tables = window->editorTableController();
    tables->selectRangeInField(window->basicTableView(), 2, 0, { 2, 5 }); // "ice@e" of the e-mail address
    QVERIFY(window->basicTableView()->cellEditor());
    // The same value sits in different cells: field 2 is row 2 of the Basic view with its value in
    // column 1, but column 2 of the current record's row in the List view. Text, start and
    // selected characters must survive the change of table.
    const auto check = [&](ZPTableView *table, int row, int column) {
        ZPFieldEditor *editor = table->cellEditor();
        QVERIFY(editor);
        QVERIFY(editor->hasFocus());
        QCOMPARE(table->currentIndex(), table->model()->index(row, column));
        QCOMPARE(editor->text(), QStringLiteral("alice@example.com"));
        QCOMPARE(editor->selectionStart(), 2);
        QCOMPARE(editor->selectedText(), QStringLiteral("ice@e"));
    };
    window->switchView();
    check(window->listTableView(), window->indexOfCurrentRecord(), 2);
    window->switchView();
    check(window->basicTableView(), 2, 1);
}

void TestValidation::windowResizeGoesToTheFreeformText()
{
    const QString path = makeDatafile({ { QStringLiteral("BasicViewFrame"), frameString(QRect(20, 20, 600, 500)) },
        { QStringLiteral("BasicSplitHeight"), 160.0 } });
    EditorWindowController *window = open(path);
    QVERIFY(window);
    QMainWindow *main = window->mainWindow();
    auto *splitter = window->splitterView();
    QTRY_COMPARE(splitter->sizes().value(0), 160);
    // Taken once the stored split height has been applied, since the steps below are measured
    // against this height.
    const int lower = splitter->sizes().value(1);

    main->resize(main->width(), main->height() + 60);
    // The whole 60 points go to the text, and the table part stays at 160.
    QTRY_COMPARE(splitter->sizes().value(1), lower + 60);
    QCOMPARE(splitter->sizes().value(0), 160);

    // Shrunk until the free-form text is at its smallest, the tables give way, and that height is kept.
    main->resize(main->width(), main->height() - lower - 120);
    // The text had lower + 60 points and lower + 120 were taken away, which is 60 more than it
    // could give up even at zero. The rest has to come from the tables.
    QTRY_VERIFY(splitter->sizes().value(0) < 160);
    const int lowest = splitter->sizes().value(1);
    QVERIFY(lowest >= 12 && lowest <= 21);
    // The height kept for the view follows the splitter here too, although the divider was moved
    // by a resize and not dragged.
    QTRY_COMPARE(window->currentSplitHeight(), double(splitter->sizes().value(0)));

    // The divider stops 21 points above the bottom.
    main->resize(main->width(), 600);
    // Waits until the larger window has given the text room again, so the drag below starts well
    // above its limit.
    QTRY_VERIFY(splitter->sizes().value(1) > 100);
    // Asks for the very bottom of the splitter, further than the divider may go, so the result
    // shows the limit.
    DraggableSplitter::drag(splitter, splitter->height(), 1);
    QCOMPARE(splitter->sizes().value(1), 21);
    QCOMPARE(window->currentSplitHeight(), double(splitter->sizes().value(0)));
}

void TestValidation::cloneStoresNoFrame()
{
    const QString frame = frameString(QRect(40, 60, 600, 450));
    EditorWindowController *editing = open(
        makeDatafile({ { QStringLiteral("BasicViewFrame"), frame }, { QStringLiteral("BasicSplitHeight"), 150.0 } }));
    QVERIFY(editing);
    QTRY_COMPARE(editing->splitterView()->sizes().value(0), 150);
    EditorWindowController *clone = openClone(editing);
    auto *splitter = clone->splitterView();
    // The clone starts with the split height stored in the datafile; it reads these settings but
    // must not write them.
    QTRY_COMPARE(splitter->sizes().value(0), 150);
    // Moving, resizing and dragging the divider are the changes an editing window would store for
    // its view.
    clone->mainWindow()->move(200, 120);
    clone->mainWindow()->resize(500, 380);
    DraggableSplitter::drag(splitter, 100, 1);
    // Gives a delayed store the chance to happen, so the checks don't pass merely by coming too
    // early.
    QTest::qWait(20);
    QCOMPARE(editing->settings()->basicViewFrame(), frame);
    QCOMPARE(editing->settings()->basicSplitHeight(), 150.0);
}

void TestValidation::frameStrings_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QRect>("expected"); // null: the window keeps the frame it had
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The strings count from the bottom of the screen, so the rows use its height to arrive at a
    // top edge of 70.
    const int h = screen.height();
    QTest::newRow("written here") << frameString(QRect(50, 70, 600, 400)) << QRect(50, 70, 600, 400);
    // On a screen 600 high this says 129.6 from the bottom, a top edge of 600 - 129.6 - 400 =
    // 70.4. That and the 50.4 both come out as whole points, 70 and 50.
    QTest::newRow("fractions, no trailing space")
        << QStringLiteral("50.4 %1.6 600 400 0 0 %2 %3").arg(h - 70 - 400 - 1).arg(screen.width()).arg(h)
        << QRect(50, 70, 600, 400);
    // The four frame numbers are enough; the screen part may be missing.
    QTest::newRow("frame only") << QStringLiteral("50 %1 600 400").arg(h - 470) << QRect(50, 70, 600, 400);
    QTest::newRow("garbage") << QStringLiteral("not a frame") << QRect();
    QTest::newRow("too few numbers") << QStringLiteral("50 70 600") << QRect();
    // This row and the next two hold text that converts to a double but can't serve as a window
    // coordinate, so checking the conversion alone would let them through.
    QTest::newRow("not a number") << QStringLiteral("nan 70 600 400 0 0 800 600") << QRect();
    QTest::newRow("infinite") << QStringLiteral("50 70 inf 400 0 0 800 600") << QRect();
    QTest::newRow("huge") << QStringLiteral("50 70 1e300 400 0 0 800 600") << QRect();
    // The numbers are valid, but a window without width and height would be of no use, so the
    // string is refused.
    QTest::newRow("empty size") << QStringLiteral("50 70 0 0 0 0 800 600") << QRect();
}

void TestValidation::frameStrings()
{
    QFETCH(QString, frame);
    QFETCH(QRect, expected);
    EditorWindowController *window = open(makeDatafile({ { QStringLiteral("BasicViewFrame"), frame } }));
    QVERIFY(window);
    QMainWindow *main = window->mainWindow();
    const QRect screen = main->screen()->geometry();
    // With an unreadable stored frame the window picks its own place, so the test asks just that
    // it lies wholly on the screen.
    if (expected.isNull())
        QTRY_VERIFY(screen.contains(main->frameGeometry()));
    else
        QTRY_COMPARE(main->frameGeometry(), expected);

    // An unreadable string leaves the frame as it is.
    const QRect before(30, 40, 520, 380);
    // Gives the window a known frame that differs from the expected ones, so that both taking over
    // a string and leaving the frame alone can be seen.
    QVERIFY(window->setFrameFromString(frameString(before)));
    QTRY_COMPARE(main->frameGeometry(), before);
    // The return value tells whether the string could be used, which here is the same as the row
    // expecting a frame.
    QCOMPARE(window->setFrameFromString(frame), !expected.isNull());
    // A retrying check would pass at once for an unchanged frame. Waiting first and comparing once
    // also catches a move that comes late.
    QTest::qWait(20);
    QCOMPARE(main->frameGeometry(), expected.isNull() ? before : expected);
}

void TestValidation::datafileWithoutFieldsOpensInList()
{
    const QRect listFrame(70, 40, 560, 420);
    // The file asks for the Basic view, which has nothing to show without fields. The two frames
    // differ widely, so the window's place tells which view's frame was used.
    const QString path = makeDatafile(
        { { QStringLiteral("Fields"), QVariantList() }, { QStringLiteral("Mode"), QStringLiteral("Basic") },
            { QStringLiteral("BasicViewFrame"), frameString(QRect(10, 10, 900, 700)) },
            { QStringLiteral("ListViewFrame"), frameString(listFrame) } });
    EditorWindowController *window = open(path);
    QVERIFY(window);
    QCOMPARE(window->currentMode(), QStringLiteral("List"));
    QCOMPARE(window->modeTabView()->currentWidget(), window->listTableView());
    QTRY_COMPARE(window->mainWindow()->frameGeometry(), listFrame);
    // Switching has no effect either, matching the disabled switchView: in the "no fields" rows.
    window->switchView();
    QCOMPARE(window->currentMode(), QStringLiteral("List"));
    window->document()->close();
    // The mode the window really used replaces the "Basic" that the file began with.
    QCOMPARE(settingsIn(path).value(QStringLiteral("Mode")).toString(), QStringLiteral("List"));
}

QTEST_MAIN(TestValidation)
#include "tst_validation.moc"
