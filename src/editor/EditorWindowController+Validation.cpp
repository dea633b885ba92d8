// Command enabling: one decision per action name for the window's menus and toolbar.

#include "EditorTableController.h"
#include "EditorToolbarController.h"
#include "EditorWindowController.h"
#include "ZPTableView.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortedData.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSet>
#include <QTextEdit>
#include <QToolBar>

namespace {
// Decides by action name whether a command may run now, and binds names to the methods that carry
// them out. The decision starts with the window's state: a clone refuses what its list holds, a
// syncing window narrows the choice further, and then the rule for the single action applies.
// Menus, toolbar items and the List cells' sort menu share that decision, while a second, looser
// check covers commands headed for the window's own views. Registration runs once the controllers
// exist, because it reaches the table controller's sort menu directly. Names are compared as exact
// strings, trailing colon included.
const QSet<QString> &cloneList()
{
    // Every command that would change the shared datafile or catalog from a read-only clone.
    static const QSet<QString> actions { QStringLiteral("activateLinks:"), QStringLiteral("addFieldWithContent:"),
        QStringLiteral("addRecord:"), QStringLiteral("addRecordWithPaste:"), QStringLiteral("addRecordWithToggle:"),
        QStringLiteral("addRecordWithPasteboard:"), QStringLiteral("addRecordWithPasteAsPlainText:"),
        QStringLiteral("deleteRecord:"), QStringLiteral("deleteRecordWithToggle:"),
        QStringLiteral("deleteRecordWithoutWarning:"), QStringLiteral("deselectCurrentRecord:"),
        QStringLiteral("duplicateCurrentRecord:"), QStringLiteral("editDatafileSettings:"),
        QStringLiteral("exportAsQuarlPlusDatafile:"), QStringLiteral("exportAsQuarl2Datafile:"),
        QStringLiteral("exportAsTabDelimited:"), QStringLiteral("exportAsTextFile:"),
        QStringLiteral("fillEmptyFields:"), QStringLiteral("fillEmptyFields2:"), QStringLiteral("replaceFieldContents:"),
        QStringLiteral("findNextInClone:"),
        QStringLiteral("grabURL:"), QStringLiteral("grabURLTogglePasteSetting:"), QStringLiteral("grabURLWithToggle:"),
        QStringLiteral("grabURLWithoutPaste:"), QStringLiteral("grabURLWithPaste:"),
        QStringLiteral("grabURLWithPasteboard:"), QStringLiteral("insertDateTime:"), QStringLiteral("insertFileLink:"),
        QStringLiteral("makeThisTheFirstRecord:"), QStringLiteral("makeThisTheLastRecord:"),
        QStringLiteral("mergeDatafiles:"), QStringLiteral("modifyFields:"), QStringLiteral("moveAfterRecordNumber:"),
        QStringLiteral("moveAllFreeformTextIntoFields:"), QStringLiteral("moveCurrentFreeformTextIntoFields:"),
        QStringLiteral("openCloneWindow:"), QStringLiteral("paste:"), QStringLiteral("removeBlankLines:"),
        QStringLiteral("removeDuplicateRecords:"), QStringLiteral("selectAllRecords:"),
        QStringLiteral("selectFromOmitted:"), QStringLiteral("selectRecords:"), QStringLiteral("setCurrentTextFont:"),
        QStringLiteral("setVisible:"), QStringLiteral("sortDatafile:"), QStringLiteral("startMultiFileFind:"),
        QStringLiteral("switchToOmitted:"), QStringLiteral("toggleToolbarShown:"),
        QStringLiteral("totalFieldContents:"), QStringLiteral("transferFieldContents:"),
        // These change the shared datafile too.
        QStringLiteral("importTextFileAsRecord:"), QStringLiteral("moveTextElements:"),
        QStringLiteral("splitDatafile:"), QStringLiteral("removeSyncID:"), QStringLiteral("synchronizeDatafiles:"),
        QStringLiteral("sortAlpha:"),
        QStringLiteral("sortAlphaReverse:"), QStringLiteral("sortNumeric:"), QStringLiteral("sortNumericReverse:"),
        QStringLiteral("sortAsStandardDates:"), QStringLiteral("sortAsEmailDates:"),
        QStringLiteral("sortAsStandardDatesReverse:"), QStringLiteral("sortAsEmailDatesReverse:") };
    // The set is built on the first call and the same one is returned afterwards, so frequent menu
    // validation costs a hash lookup and no rebuilding.
    return actions;
}

// Holds the commands that make no sense for a record without fields. Some names are in the clone
// list too; in a clone that list is asked first, so they are refused whatever the field count.
const QSet<QString> &needsFields()
{
    static const QSet<QString> actions { QStringLiteral("switchView:"), QStringLiteral("exportAsTabDelimited:"),
        QStringLiteral("exportAsFreeformDatafile:"), QStringLiteral("printAllListViewRecords:"),
        QStringLiteral("fillEmptyFields:"), QStringLiteral("fillEmptyFields2:"), QStringLiteral("replaceFieldContents:"),
        QStringLiteral("copyRecordWithFieldNames:"), QStringLiteral("moveAllFreeformTextIntoFields:"),
        QStringLiteral("moveCurrentFreeformTextIntoFields:"), QStringLiteral("totalFieldContents:"),
        QStringLiteral("transferFieldContents:") };
    // Membership settles the answer in validateAction: a name added here never reaches the rules
    // further down that function.
    return actions;
}
bool allowedWhileSyncing(const QString &action)
{
    // "quit:" is this system's name of the quit command.
    return action == QLatin1String("copy:") || action == QLatin1String("terminate:")
        || action == QLatin1String("quit:");
}
} // namespace

// Works as a chain of early returns in which the first matching rule wins. The general states must
// stay ahead of the single actions, or a rule such as the one for addRecord: would answer yes in a
// clone or during an exchange.
bool EditorWindowController::validateAction(const QString &action) const
{
    if (m_isClone && cloneList().contains(action))
        return false;
    // While syncing, the answer comes entirely from the short list. A name outside it is refused
    // even if its own rule below would allow it.
    if (nowSyncing())
        return allowedWhileSyncing(action);

    // Without a catalog the count is 0, so the rules that ask for two records refuse instead of
    // reading through a null pointer.
    const int records = m_catalog ? m_catalog->count() : 0;
    const int historySize = int(m_viewedRecordList.size());
    if (action == QLatin1String("addRecord:"))
        return true;
    if (action == QLatin1String("deactivateFieldLink:"))
        return tableViewActive();
    // With every record selected, split offers to split the datafile in half.
    if (action == QLatin1String("splitDatafile:"))
        return haveCurrentSelection() || records >= 2;
    if (action == QLatin1String("revealInFinder:"))
        return document() && !document()->fileName().isEmpty();
    // The focus test matters because the text view can keep a selection while the user works in
    // another part of the window.
    if (action == QLatin1String("removeLink:"))
        return freeformTextAreaActive() && m_freeformTextView->textCursor().hasSelection();
    // Settings are tested first, since currentMode() answers Basic when there are none and would
    // not stop the later conditions by itself.
    if (action == QLatin1String("updateLineWrapping:"))
        return settings() && settings()->fieldWrapping() && currentMode() == QLatin1String("Basic");
    if (needsFields().contains(action))
        return currentRecordNumberOfFields() > 0;
    // Needs text to look for and no clone open yet. In a clone the name has already been refused
    // by the list above.
    if (action == QLatin1String("findNextInClone:"))
        return !m_searchField->text().isEmpty() && !hasClone();
    // One record has to remain after a deletion: a count of 1 refuses, a count of 2 allows it.
    if (action == QLatin1String("deleteRecord:") || action == QLatin1String("deleteRecordWithToggle:")
        || action == QLatin1String("deleteRecordWithoutWarning:"))
        return records >= 2;
    // These commands start from a partial selection, so they are off while the whole datafile is
    // on view. The next rule is the reverse: moving a record to a position is allowed only without
    // such a selection.
    if (action == QLatin1String("selectAllRecords:") || action == QLatin1String("switchToOmitted:")
        || action == QLatin1String("selectFromOmitted:"))
        return haveCurrentSelection();
    if (action == QLatin1String("moveAfterRecordNumber:") || action == QLatin1String("makeThisTheFirstRecord:")
        || action == QLatin1String("makeThisTheLastRecord:"))
        return !haveCurrentSelection();
    // The viewed list is walked by a zero-based position. With 3 entries, position 0 allows
    // forward only, 1 allows both ways, and 2 allows back only.
    if (action == QLatin1String("goBackOneRecord:"))
        return historySize > 1 && m_currentRecordInList > 0;
    // The last valid position is historySize - 1, so the comparison must stay strict or the step
    // would run past the end of the list.
    if (action == QLatin1String("goForwardOneRecord:"))
        return historySize > 1 && m_currentRecordInList < historySize - 1;
    // A datafile that carries a sync ID keeps its field structure fixed here; removing the ID
    // makes both commands available again.
    if (action == QLatin1String("addFieldWithContent:") || action == QLatin1String("moveTextElements:"))
        return !hasSyncID();
    // No exchange starts, and no pairing goes, while an import runs into the window: its progress pump
    // lets a screen reader's press through, and the exchange would merge, save and send a datafile
    // half imported.
    if (action == QLatin1String("removeSyncID:"))
        return hasSyncID() && !syncInProgress() && !progressPanelShown()
            && writer()->writing() == DatafileWriter::Writing::None;
    if (action == QLatin1String("synchronizeDatafiles:")) {
        // A pairing is written into the datafile's own file: an untitled or read-only datafile would
        // send a copy that lacks it. One exchange at a time.
        const DatafileDocument *datafile = datafileDocument();
        // The null test has to come first because the rest of the chain reads through the pointer.
        // The writer is asked last whether an exchange may begin beside whatever it is doing.
        return datafile && !datafile->fileName().isEmpty() && !datafile->openedReadOnly() && !syncInProgress()
            && !progressPanelShown() && datafile->writer()->mayBegin(DatafileWriter::Writing::WiFiExchange);
    }
    if (action == QLatin1String("openCloneWindow:"))
        return !hasClone();
    // Names without a rule are enabled. A new command that has a condition therefore needs an
    // entry above, and a misspelt name ends up here without notice.
    return true;
}

// Besides answering, this brings the toolbar item's title into line with the toolbar's state, so
// it changes the item it is asked about.
bool EditorWindowController::validateUserInterfaceItem(QAction *item)
{
    const QString action = HXActionRouter::actionName(item);
    if (item && action == QLatin1String("toggleToolbar:")) {
        const QString show = QCoreApplication::translate("Shared", "Show Toolbar");
        const QString hide = QCoreApplication::translate("Shared", "Hide Toolbar");
        // Visibility is taken relative to the main window, so a toolbar that is switched on still
        // counts as visible while the window itself is hidden.
        const bool visible = m_toolbar->isVisibleTo(m_mainWindow);
        // The title is swapped only when it is one of the two known texts and contradicts the
        // state. An item with any other wording keeps it.
        if (item->text() == show && visible)
            item->setText(hide);
        else if (item->text() == hide && !visible)
            item->setText(show);
    }
    return validateAction(action);
}

// Looser than validateAction: it looks at the syncing and clone states alone and ignores record
// counts, selection and history.
bool EditorWindowController::allowsCommandInWindow(QAction *item)
{
    // A syncing window offers only copying (and quitting, which the application takes). A clone's own
    // views are read-only already; its find box still takes paste.
    const QString action = HXActionRouter::actionName(item);
    if (nowSyncing())
        return allowedWhileSyncing(action);
    // The paste exemption applies here and not in validateAction, where paste: is refused in a
    // clone because the list contains it.
    if (m_isClone && action != QLatin1String("paste:") && cloneList().contains(action))
        return false;
    return true;
}

void EditorWindowController::validateToolbarItems()
{
    // Validation may be requested while there is no toolbar controller; the request is then
    // dropped.
    if (m_toolbarController)
        m_toolbarController->setNeedsValidation();
}

void EditorWindowController::toggleToolbar()
{
    m_toolbarController->showHideToolbar();
}

void EditorWindowController::registerActions()
{
    // Adapts a plain member function to the handler signature, which passes the triggering item.
    // The item is discarded, so a method that needs it cannot be registered this way.
    const auto add = [this](const char *name, void (EditorWindowController::*method)()) {
        addActionHandler(QString::fromLatin1(name), [this, method](QAction *) { (this->*method)(); });
    };
    add("goToNextRecord:", &EditorWindowController::goToNextRecord);
    add("goToPreviousRecord:", &EditorWindowController::goToPreviousRecord);
    add("goToFirstRecord:", &EditorWindowController::goToFirstRecord);
    add("goToLastRecord:", &EditorWindowController::goToLastRecord);
    add("goBackOneRecord:", &EditorWindowController::goBackOneRecord);
    add("goForwardOneRecord:", &EditorWindowController::goForwardOneRecord);
    add("goToRecordNumber:", &EditorWindowController::goToRecordNumber);
    add("selectAllRecords:", &EditorWindowController::selectAllRecords);
    add("switchView:", &EditorWindowController::switchView);
    add("activateField:", &EditorWindowController::activateField);
    add("activateFindBox:", &EditorWindowController::activateFindBox);
    add("activateFreeformText:", &EditorWindowController::activateFreeformText);
    add("searchForwardForFindBoxText:", &EditorWindowController::searchForwardForFindBoxText);
    add("searchBackwardForFindBoxText:", &EditorWindowController::searchBackwardForFindBoxText);
    add("skipThenSearchForward:", &EditorWindowController::skipThenSearchForward);
    add("skipThenSearchBackward:", &EditorWindowController::skipThenSearchBackward);
    add("findNextInClone:", &EditorWindowController::findNextInClone);
    add("copySelectionToFindBox:", &EditorWindowController::copySelectionToFindBox);
    add("insertAmpersand:", &EditorWindowController::insertAmpersand);
    add("toggleToolbar:", &EditorWindowController::toggleToolbar);
    addActionHandler(QStringLiteral("runToolbarCustomizationPalette:"),
        [this](QAction *) { m_toolbarController->customizeToolbar(); });
    // Calls straight into the table controller, looked up through the member when the command runs
    // and not when it is registered.
    addActionHandler(
        QStringLiteral("updateLineWrapping:"), [this](QAction *) { m_tableController->updateLineWrapping(); });
    registerLinkActions();
    registerGrabActions();
    registerRecordActions();
    registerPrintingActions();
    registerImportWindow();
    registerSelectionActions();
    registerFieldActions();
    registerSyncActions();
    registerDialingActions();
    registerSettingsActions();
    registerExportActions();
    registerDatafileActions();
    HXActionRouter &router = HXActionRouter::sharedRouter();
    // Ties the main window to this controller in the router, after the handlers above have been
    // added.
    router.setResponder(m_mainWindow, this);

    // The toolbar's items follow the same decision as the menus whenever the router validates (the
    // toolbar controller listens itself).
    // The List cells' sort menu is the window's too.
    if (QMenu *sorts = m_tableController->sortMenu())
        connect(sorts, &QMenu::aboutToShow, this, [this, sorts] {
            // The items are read and judged each time the menu is about to open, so state changes
            // need no tracking in between. The action name is taken from objectName; in a clone,
            // sortAlpha: comes out disabled this way.
            for (QAction *item : sorts->actions())
                item->setEnabled(validateAction(item->objectName()));
        });
}
