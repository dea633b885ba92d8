/*
 * Builds one set of menus and commands that the menu bars of all windows share. The constructor
 * makes each menu, then fills it through add(), which creates the action, hands it to
 * HXActionRouter and files it under its command name, so choosing a command goes through the
 * router and not through a slot here. installInto() later puts the finished menus into a bar and
 * marks that bar, so a second call does nothing. The menus have to be complete in number before
 * the first bar is filled, because a marked bar is not visited again; items inside a menu can
 * still change, since the bars share the menu itself.
 */
#include "MainMenu.h"

#include "controllers/HXActionRouter.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {
// Looks the text up at the moment of the call and returns a plain string. The constructor runs
// once, so a translator installed after it leaves the titles as they are.
QString tr_(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}
// Marks two kinds of object: a menu bar that already holds the menus, and a submenu that has
// already been given to the router.
const char *const installedProperty = "HXSharedMenusInstalled";
} // namespace

// Two orders matter here. The makeMenu() calls set the order of the menus in each bar, and each m_
// pointer must be assigned before add() is called with it, because add() tells top-level menus
// from submenus by comparing with those pointers.
MainMenu::MainMenu(QObject *parent)
    : QObject(parent)
{
    using Keys = QList<QKeySequence>;
    // These helpers each give a list with a single key sequence: ctrl(Qt::Key_R) is just Ctrl+R.
    // They add no platform bindings, unlike standard() below.
    const auto ctrl = [](int key) { return Keys { QKeySequence(int(Qt::CTRL) | key) }; };
    const auto ctrlShift = [](int key) { return Keys { QKeySequence(int(Qt::CTRL) | int(Qt::SHIFT) | key) }; };
    const auto ctrlAlt = [](int key) { return Keys { QKeySequence(int(Qt::CTRL) | int(Qt::ALT) | key) }; };
    const auto ctrlAltShift
        = [](int key) { return Keys { QKeySequence(int(Qt::CTRL) | int(Qt::ALT) | int(Qt::SHIFT) | key) }; };
    // A command of 0 means there is no Ctrl form to put first. It becomes an empty sequence, which
    // standardShortcuts() leaves out, so only the platform's bindings remain.
    const auto standard = [](QKeySequence::StandardKey key, int command) {
        return standardShortcuts(key, command ? QKeySequence(command) : QKeySequence());
    };
    // Plain ints, so that they combine with a key into the int that standard() and QKeySequence
    // take.
    const int C = int(Qt::CTRL), S = int(Qt::SHIFT);

    m_file = makeMenu(tr_("&File"));
    add(m_file, tr_("&New Datafile..."), "newDatafile:", standard(QKeySequence::New, C | Qt::Key_N));
    add(m_file, tr_("&Open..."), "openDocument:", standard(QKeySequence::Open, C | Qt::Key_O));
    m_file->addSeparator();
    add(m_file, tr_("&Close"), "performClose:", standard(QKeySequence::Close, C | Qt::Key_W));
    add(m_file, tr_("&Save"), "saveDocument:", standard(QKeySequence::Save, C | Qt::Key_S));
    add(m_file, tr_("Save &As..."), "saveDocumentAs:", standard(QKeySequence::SaveAs, C | S | Qt::Key_S));
    add(m_file, tr_("Save Selected Records..."), "saveSelectedAs:",
        Keys { QKeySequence(C | int(Qt::ALT) | S | Qt::Key_S) });
    add(m_file, tr_("Re&vert to Saved"), "revertDocumentToSaved:");
    m_file->addSeparator();
    add(m_file, tr_("Open Clone Window"), "openCloneWindow:", ctrlAlt(Qt::Key_K));
    add(m_file, tr_("Merge Datafiles..."), "mergeDatafiles:", ctrlAlt(Qt::Key_M));
    add(m_file, tr_("Split Datafile..."), "splitDatafile:", ctrlAlt(Qt::Key_X));
    add(m_file, tr_("New Empty Duplicate Datafile"), "createEmptyDuplicateDatafile:", ctrlAlt(Qt::Key_N));
    add(m_file, tr_("Show in File Manager"), "revealInFinder:");
    add(m_file, tr_("Datafile Settings..."), "editDatafileSettings:", ctrlAlt(Qt::Key_S));
    add(m_file, tr_("S&ynchronize..."), "synchronizeDatafiles:", ctrlShift(Qt::Key_Y));
    add(m_file, tr_("Remove Sync I&D..."), "removeSyncID:");
    m_file->addSeparator();
    // Submenus come from addMenu() and not makeMenu(): the parent menu owns them, they stay out of
    // m_menus and so never appear in a bar by themselves. The first add() into one registers it
    // with the router.
    QMenu *import = m_file->addMenu(tr_("&Import"));
    add(import, tr_("Quarl 3 Datafile..."), "importQuarl3Datafile:", ctrlAltShift(Qt::Key_Q));
    add(import, tr_("Quarl 2 Datafile..."), "importQuarl2Datafile:");
    add(import, tr_("Quarl Plus Datafile..."), "importQuarlPlus:", ctrlAltShift(Qt::Key_U));
    add(import, tr_("Velmora Datafile..."), "importVelmora:");
    add(import, tr_("Tandrix Card Deck..."), "importTandrix:", ctrlAltShift(Qt::Key_K));
    add(import, tr_("Quarl Plus Datafiles Folder"), "convertAllPlusDatafiles:", ctrlAltShift(Qt::Key_J));
    add(import, tr_("Folder of Quarl 3 Datafiles..."), "convertFolderOfQuarl3Datafiles:", ctrlAltShift(Qt::Key_H));
    add(import, tr_("Quarl 2 Datafiles Folder..."), "convertAllOldDatafiles:", ctrlAltShift(Qt::Key_V));
    import->addSeparator();
    add(import, tr_("&Tab-Delimited Text..."), "importTabDelimited:");
    add(import, tr_("&Custom-Delimited Text..."), "importCustomDelimited:");
    add(import, tr_("Folder of Te&xt Files..."), "importFolderOfTextFiles:");
    add(import, tr_("Folder of Text Files with File &Names..."), "importFolderOfTextFilesWithFileNames:");
    add(import, tr_("Contacts &Export..."), "importEntourageContacts:");
    add(import, tr_("&Address Book..."), "importAddressBook:");
    QMenu *bookmarks = import->addMenu(tr_("&Browser Bookmarks"));
    // The array order is the order on screen, and the tag is independent of it: Safari stands
    // first with tag 5. Entries can be moved freely as long as each keeps its number.
    const std::pair<const char *, int> browsers[] = { { "&Safari...", 5 }, { "&Camino...", 6 }, { "&Demeter...", 7 },
        { "&Internet Explorer...", 1 }, { "&OmniWeb...", 4 }, { "&Firefox...", 2 }, { "C&hromium...", 3 } };
    // All seven entries carry the same command name, so the number in data() is what tells them
    // apart once one is chosen.
    for (const auto &[title, tag] : browsers)
        add(bookmarks, tr_(title), "importBookmarks:")->setData(tag); // the tag names the browser
    add(import, tr_("Text File as Record..."), "importTextFileAsRecord:",
        Keys { QKeySequence(C | int(Qt::ALT) | S | Qt::Key_I) });
    import->addSeparator();
    add(import, tr_("&Mailbox (mbox)..."), "importOldAppleMail:", ctrlAltShift(Qt::Key_B));
    add(import, tr_("Folder of Message Files (emlx)..."), "importNewAppleMail:", ctrlAltShift(Qt::Key_G));
    add(import, tr_("Mozilla Mail..."), "importMozillaMail:", ctrlAltShift(Qt::Key_Z));
    add(import, tr_("Entourage Mail..."), "importEntourageMail:");
    add(import, tr_("Eudora Mail..."), "importEudoraMail:");
    add(import, tr_("Mailsmith Mail..."), "importMailsmithMail:");
    add(import, tr_("Netscape Mail..."), "importNetscapeMail:");
    add(import, tr_("PowerMail Mail..."), "importPowerMail:");
    QMenu *exportMenu = m_file->addMenu(tr_("&Export"));
    add(exportMenu, tr_("&Tab-Delimited Text..."), "exportAsTabDelimited:",
        Keys { QKeySequence(C | int(Qt::ALT) | S | Qt::Key_E) });
    add(exportMenu, tr_("Te&xt File..."), "exportAsTextFile:", Keys { QKeySequence(C | int(Qt::ALT) | S | Qt::Key_T) });
    add(exportMenu, tr_("&Free-Form Datafile..."), "exportAsFreeformDatafile:", ctrlAlt(Qt::Key_Y));
    m_file->addSeparator();
    add(m_file, tr_("Page Set&up..."), "runPageLayout:", ctrlShift(Qt::Key_P));
    add(m_file, tr_("&Print..."), "printDocument:", standard(QKeySequence::Print, C | Qt::Key_P));
    add(m_file, tr_("Print Current Record..."), "printCurrentRecord:");
    add(m_file, tr_("Print All Records Continuously..."), "printAllContinuousBasicViewRecords:", ctrlAlt(Qt::Key_P));
    add(m_file, tr_("Print All Records Individually..."), "printAllIndividualBasicViewRecords:", ctrlAlt(Qt::Key_I));
    add(m_file, tr_("Print List..."), "printAllListViewRecords:",
        Keys { QKeySequence(C | int(Qt::ALT) | S | Qt::Key_P) });
    m_file->addSeparator();
    QAction *quit = add(m_file, tr_("&Quit"), "quit:", standard(QKeySequence::Quit, C | Qt::Key_Q));
    // On macOS Qt moves an action with this role into the application menu. Setting it outright
    // avoids Qt's guess from the title, which is translated.
    quit->setMenuRole(QAction::QuitRole);

    m_edit = makeMenu(tr_("&Edit"));
    add(m_edit, tr_("&Undo"), "undo:", standard(QKeySequence::Undo, C | Qt::Key_Z));
    add(m_edit, tr_("&Redo"), "redo:", standard(QKeySequence::Redo, C | S | Qt::Key_Z));
    m_edit->addSeparator();
    add(m_edit, tr_("Cu&t"), "cut:", standard(QKeySequence::Cut, C | Qt::Key_X));
    add(m_edit, tr_("&Copy"), "copy:", standard(QKeySequence::Copy, C | Qt::Key_C));
    add(m_edit, tr_("&Paste"), "paste:", standard(QKeySequence::Paste, C | Qt::Key_V));
    add(m_edit, tr_("&Delete"), "delete:");
    add(m_edit, tr_("Select &All"), "selectAll:", standard(QKeySequence::SelectAll, C | Qt::Key_A));
    m_edit->addSeparator();
    add(m_edit, tr_("Add Record"), "addRecord:", ctrl(Qt::Key_R));
    add(m_edit, tr_("Add Record with Paste"), "addRecordWithPaste:", ctrlAlt(Qt::Key_R));
    add(m_edit, tr_("Duplicate Record"), "duplicateCurrentRecord:", ctrlAlt(Qt::Key_D));
    add(m_edit, tr_("Copy Record"), "copyRecord:", ctrlAlt(Qt::Key_C));
    add(m_edit, tr_("Copy Record with Field Names"), "copyRecordWithFieldNames:",
        Keys { QKeySequence(C | int(Qt::ALT) | S | Qt::Key_C) });
    add(m_edit, tr_("Delete Record..."), "deleteRecord:", ctrl(Qt::Key_Backspace));
    add(m_edit, tr_("Delete Record Without Warning"), "deleteRecordWithoutWarning:", ctrlShift(Qt::Key_Backspace));
    add(m_edit, tr_("Remove Duplicate Records..."), "removeDuplicateRecords:",
        Keys { QKeySequence(C | int(Qt::ALT) | S | Qt::Key_D) });
    add(m_edit, tr_("Insert Date and Time"), "insertDateTime:", ctrlShift(Qt::Key_D));
    add(m_edit, tr_("Remove Leading Blank Lines"), "removeBlankLines:", ctrlAlt(Qt::Key_B));
    add(m_edit, tr_("Activate Links"), "activateLinks:");
    add(m_edit, tr_("Remove Link"), "removeLink:");
    add(m_edit, tr_("Deactivate Field Link"), "deactivateFieldLink:");
    add(m_edit, tr_("Grab Web Address"), "grabURL:", ctrlAlt(Qt::Key_U));
    add(m_edit, tr_("Grab Web Address with Paste"), "grabURLWithPaste:");
    add(m_edit, tr_("Grab Web Address without Paste"), "grabURLWithoutPaste:");
    add(m_edit, tr_("Make This the First Record"), "makeThisTheFirstRecord:", ctrlShift(Qt::Key_Up));
    add(m_edit, tr_("Make This the Last Record"), "makeThisTheLastRecord:", ctrlShift(Qt::Key_Down));
    add(m_edit, tr_("Move After Record Number..."), "moveAfterRecordNumber:", ctrlAlt(Qt::Key_J));
    add(m_edit, tr_("Show Record Info"), "showRecordInfo:", ctrl(Qt::Key_I));
    m_edit->addSeparator();
    add(m_edit, tr_("Next Record"), "goToNextRecord:", ctrl(Qt::Key_Down));
    add(m_edit, tr_("Previous Record"), "goToPreviousRecord:", ctrl(Qt::Key_Up));
    add(m_edit, tr_("First Record"), "goToFirstRecord:");
    add(m_edit, tr_("Last Record"), "goToLastRecord:");
    add(m_edit, tr_("Go to Record Number..."), "goToRecordNumber:");
    // Ctrl+[ comes first and is the one displayed; a platform binding such as Alt+Left works
    // beside it.
    add(m_edit, tr_("Back"), "goBackOneRecord:", standard(QKeySequence::Back, C | Qt::Key_BracketLeft));
    add(m_edit, tr_("Forward"), "goForwardOneRecord:", standard(QKeySequence::Forward, C | Qt::Key_BracketRight));
    add(m_edit, tr_("Switch View"), "switchView:", ctrl(Qt::Key_L));
    m_edit->addSeparator();
    add(m_edit, tr_("Select All Records"), "selectAllRecords:", ctrlShift(Qt::Key_A));
    add(m_edit, tr_("Select Records..."), "selectRecords:", ctrlAlt(Qt::Key_F));
    add(m_edit, tr_("Select from Omitted..."), "selectFromOmitted:", ctrlAltShift(Qt::Key_F));
    add(m_edit, tr_("Omit Record"), "deselectCurrentRecord:", ctrlAlt(Qt::Key_O));
    add(m_edit, tr_("Switch to Omitted"), "switchToOmitted:", ctrlAltShift(Qt::Key_O));
    add(m_edit, tr_("Revert to Previous Selection"), "revertToPreviousSelection:", ctrlAlt(Qt::Key_V));
    add(m_edit, tr_("Sort Datafile..."), "sortDatafile:", ctrlShift(Qt::Key_K));
    m_edit->addSeparator();
    add(m_edit, tr_("&Find"), "activateFindBox:", standard(QKeySequence::Find, C | Qt::Key_F));
    add(m_edit, tr_("Find Next"), "searchForwardForFindBoxText:", standard(QKeySequence::FindNext, C | Qt::Key_G));
    add(m_edit, tr_("Find Previous"),
        "searchBackwardForFindBoxText:", standard(QKeySequence::FindPrevious, C | S | Qt::Key_G));
    add(m_edit, tr_("Skip to Next Record and Find"), "skipThenSearchForward:", ctrlAlt(Qt::Key_G));
    add(m_edit, tr_("Skip to Previous Record and Find"), "skipThenSearchBackward:");
    // Not Ctrl+E: a text field moves to the end of the line with it, and the selection to use is in one.
    add(m_edit, tr_("Use Selection for Find"), "copySelectionToFindBox:", ctrlShift(Qt::Key_E));
    add(m_edit, tr_("Insert Key Separator"), "insertAmpersand:");
    add(m_edit, tr_("Find Next in Clone"), "findNextInClone:");
    add(m_edit, tr_("Find and Replace..."), "startFindAndReplace:", ctrlShift(Qt::Key_F));
    add(m_edit, tr_("Multi-File Find..."), "startMultiFileFind:", ctrlShift(Qt::Key_M));
    m_edit->addSeparator();
    QAction *preferences = add(
        m_edit, tr_("Pr&eferences..."), "showPreferences:", standard(QKeySequence::Preferences, C | Qt::Key_Comma));
    // Given explicitly for the same reason as the Quit role: the place in the macOS application
    // menu must not depend on the wording.
    preferences->setMenuRole(QAction::PreferencesRole);

    m_fields = makeMenu(tr_("Fie&lds"));
    add(m_fields, tr_("&Modify Fields..."), "modifyFields:");
    add(m_fields, tr_("&Add Field with Content..."), "addFieldWithContent:");
    add(m_fields, tr_("&Fill Empty Fields..."), "fillEmptyFields:");
    add(m_fields, tr_("Fill Empty Fields from Te&xt File..."), "fillEmptyFields2:");
    add(m_fields, tr_("&Replace Field Contents..."), "replaceFieldContents:");
    add(m_fields, tr_("&Total Field Contents..."), "totalFieldContents:");
    add(m_fields, tr_("Tra&nsfer Field Contents..."), "transferFieldContents:");
    m_fields->addSeparator();
    add(m_fields, tr_("Move Free-form Text into Fields in A&ll Records..."), "moveAllFreeformTextIntoFields:");
    add(m_fields, tr_("Move Free-form Text into Fields in &Current Record..."), "moveCurrentFreeformTextIntoFields:");
    add(m_fields, tr_("Move Text &Elements..."), "moveTextElements:", ctrlAlt(Qt::Key_E));

    // MainController::scanDirectory() keeps a menu's first two items and replaces what follows.
    // The command and the separator are those two, so a third fixed item added here would be lost
    // at the next rebuild.
    m_datafiles = makeMenu(tr_("&Datafiles"));
    add(m_datafiles, tr_("Edit Datafiles Hot Keys..."), "editDatafileHotKeys:");
    m_datafiles->addSeparator(); // the folder's items follow these two

    // Made now although it is empty, because installInto() adds only the menus that exist when a
    // bar is first filled. Items put in later show up in every bar that holds it.
    m_dial = makeMenu(tr_("D&ial")); // filled from the dialing sets

    m_window = makeMenu(tr_("&Window"));
    add(m_window, tr_("&Minimize"), "performMiniaturize:", ctrl(Qt::Key_M));
    add(m_window, tr_("&Zoom"), "performZoom:");
    add(m_window, tr_("Zoom to Printing Size..."), "zoomToPrintingSize:", ctrlAlt(Qt::Key_Z));
    m_window->addSeparator();
    // Retitled "Show Toolbar" or "Hide Toolbar" by the window it acts on, as the menu opens.
    add(m_window, QCoreApplication::translate("Shared", "Hide Toolbar"), "toggleToolbar:");
    // Both toolbar titles are looked up in the "Shared" context, not in the one tr_() uses, so
    // their translations belong there.
    add(m_window, QCoreApplication::translate("Shared", "Customize Toolbar..."), "runToolbarCustomizationPalette:");
    m_window->addSeparator();
    add(m_window, tr_("Bring All to Front"), "arrangeInFront:");

    m_help = makeMenu(tr_("&Help"));
    // There is no Ctrl form, so this command has just what the platform binds to help. If that is
    // nothing, the list is empty and the action gets no shortcut.
    add(m_help, tr_("Quarl Desk &Help"), "helpGuide:", standard(QKeySequence::HelpContents, 0));
    // Shift+F1 is passed as the command. Where the platform binds the same keys, the duplicate is
    // dropped and the action has one shortcut.
    add(m_help, tr_("What's This?"), "enterWhatsThisMode:", standard(QKeySequence::WhatsThis, S | Qt::Key_F1));
    m_help->addSeparator();
    add(m_help, tr_("Quarl Desk Web Site"), "helpAppSite:");
    add(m_help, tr_("Release Notes"), "helpReleaseNotes:");
    add(m_help, tr_("Support"), "helpSupport:");
    add(m_help, tr_("Send E-mail to Support"), "helpEmail:");
    add(m_help, tr_("Provide Feedback"), "helpFeedback:");
    m_help->addSeparator();
    add(m_help, tr_("Check for Updates..."), "checkForUpdates:");
}

// The top-level menus have no parent, so they are deleted here, and their submenus go with them.
// The actions are children of this object and are deleted afterwards by QObject's destructor.
// Pointers obtained from the menu and action getters are invalid from then on.
MainMenu::~MainMenu()
{
    qDeleteAll(m_menus);
}

QMenu *MainMenu::makeMenu(const QString &title)
{
    // The menus belong to no window: every window's menu bar shows the same ones.
    auto *menu = new QMenu(title);
    // The object name is the translated title with its ampersand, so it varies with the language.
    // Find a menu through its getter, not by this name.
    menu->setObjectName(title);
    // The position in this list is the position in the bar, and being in the list is also what
    // gets the menu deleted.
    m_menus.append(menu);
    HXActionRouter::sharedRouter().routeMenu(menu);
    return menu;
}

// Merges without repeats, the command first. With Ctrl+W as the command and platform bindings
// Ctrl+F4 and Ctrl+W, the result is Ctrl+W, Ctrl+F4. The order matters because a menu displays the
// first shortcut only, though all of them work.
QList<QKeySequence> MainMenu::standardShortcuts(QKeySequence::StandardKey key, const QKeySequence &command)
{
    QList<QKeySequence> shortcuts;
    if (!command.isEmpty())
        shortcuts.append(command);
    // A platform may bind nothing to a standard key. The loop then adds nothing and the command,
    // if there is one, stands alone.
    for (const QKeySequence &binding : QKeySequence::keyBindings(key))
        if (!binding.isEmpty() && !shortcuts.contains(binding))
            shortcuts.append(binding);
    return shortcuts;
}

// The action belongs to this object but is neither placed in a menu nor filed for action(); add()
// does both. A caller from outside that uses this directly has to keep the returned pointer or put
// the action somewhere itself.
QAction *MainMenu::makeAction(const QString &title, const QString &name, const QList<QKeySequence> &shortcuts)
{
    auto *action = new QAction(title, this);
    // The name is the command's identity, untranslated, and add() uses it as the lookup key. It is
    // set before the action goes to the router.
    action->setObjectName(name);
    if (!shortcuts.isEmpty()) {
        action->setShortcuts(shortcuts);
        // Qt's default context ties a shortcut to the active window that holds the action, while
        // these actions are shared by many. The price is that a sequence must be unique in the
        // whole application: when two enabled actions claim the same keys, Qt finds them ambiguous
        // and triggers neither.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    // Disabling also silences the shortcuts, so the keys do nothing either.
    action->setEnabled(false); // until a responder takes it
    HXActionRouter::sharedRouter().route(action);
    return action;
}

// Returns the action so that the constructor can attach what only some entries need, such as a
// menu role or a browser tag.
QAction *MainMenu::add(QMenu *menu, const QString &title, const char *name, const QList<QKeySequence> &shortcuts)
{
    QAction *action = makeAction(title, QString::fromLatin1(name), shortcuts);
    // Adding to a menu does not pass ownership on, so deleting the menu leaves the action alive.
    menu->addAction(action);
    // One action is kept per name, the latest added. For "importBookmarks:" that is the entry with
    // tag 3, the last in its array.
    m_actions.insert(action->objectName(), action);
    // Top-level menus were routed in makeMenu(), so they are left out here. A new top-level menu
    // must be added to this test, or its first command would route it a second time.
    if (menu != m_file && menu != m_edit && menu != m_fields && menu != m_datafiles && menu != m_dial && menu != m_window
        && menu != m_help) {
        // A submenu: validated as it opens, like the top-level ones.
        if (!menu->property(installedProperty).toBool()) {
            // Set on the first command of a submenu, so the Import menu is routed once however
            // many entries follow.
            menu->setProperty(installedProperty, true);
            HXActionRouter::sharedRouter().routeMenu(menu);
        }
    }
    return action;
}

// Gives a null pointer for an unknown name. The name must match exactly, with its trailing colon.
QAction *MainMenu::action(const QString &name) const
{
    return m_actions.value(name);
}

// The order is that of the hash, not of the menus, and entries sharing a name are represented by
// one action.
QList<QAction *> MainMenu::actions() const
{
    return m_actions.values();
}

// A null bar is ignored. The mark stays on the bar for its lifetime, so emptying a bar and calling
// this again does not bring the menus back.
void MainMenu::installInto(QMenuBar *bar)
{
    if (!bar || bar->property(installedProperty).toBool())
        return;
    bar->setProperty(installedProperty, true);
    // The bar does not take ownership of a menu added this way, which lets the same menu sit in
    // many bars and outlive each of them. as_const keeps the loop from detaching the shared list.
    for (QMenu *menu : std::as_const(m_menus))
        bar->addMenu(menu);
}

void MainMenu::installInto(QMainWindow *window)
{
    // menuBar() creates an empty bar when the window has none, so a new window needs no
    // preparation.
    if (window)
        installInto(window->menuBar());
}
