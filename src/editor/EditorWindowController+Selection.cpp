// The selection commands: omit the shown record, go back to the previous selection, swap for the
// omitted records, and narrow or widen the selection by the criteria of the select-records sheet.

#include "EditorWindowController.h"
#include "SelectRecordsSheetController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"

#include <QApplication>
#include <QMainWindow>

// Changes which records the catalog has selected, then loads a record so that the window matches
// the new selection. Omitting, swapping and the two sheet commands do nothing in a clone.
// Narrowing and widening share one path: selectRecords() or selectFromOmitted() sets
// m_fromOmitted, selectRecordsFrom() opens the sheet, and its end handler passes the flag to the
// catalog. The flag must therefore be set before the sheet opens, as it is read only after the
// user accepts.
void EditorWindowController::deselectCurrentRecord()
{
    if (nowSyncing() || m_isClone || !m_catalog || !m_currentRecord)
        return;
    // Omitting the last selected record would leave a stale record shown over an empty selection.
    if (selectedRecordCount() <= 1 && m_catalog->isSelectedIdentifier(m_currentRecord->identifier())) {
        QApplication::beep();
        return;
    }
    endEditing();
    updateCurrentRecord();
    autoSaveChanges(false);
    // Taken before the omission, because the record has no place in the selection afterwards.
    // Omitting index 2 of 5 closes the gap, so loading index 2 again shows the record that was at
    // 3.
    const int index = indexOfCurrentRecord();
    m_catalog->omitIdentifier(m_currentRecord->identifier(), true);
    loadRecordAtIndex(index);
}

void EditorWindowController::revertToPreviousSelection()
{
    if (nowSyncing() || !m_catalog)
        return;
    m_catalog->revertToPrevious();
    loadCurrentRecord();
}

void EditorWindowController::switchToOmitted()
{
    if (nowSyncing() || m_isClone || !m_catalog)
        return;
    endEditing();
    // A false result means no swap took place: the window keeps its record and only beeps.
    if (!m_catalog->switchToOmitted()) {
        QApplication::beep();
        return;
    }
    loadCurrentRecord();
}

void EditorWindowController::selectRecords()
{
    if (nowSyncing() || m_isClone)
        return;
    endEditing();
    updateCurrentRecord();
    saveIfDifferentRecord(m_currentRecord);
    m_fromOmitted = false;
    selectRecordsFrom();
}

// Differs from selectRecords() in the flag and in needing a current selection, without which it
// beeps and opens no sheet.
void EditorWindowController::selectFromOmitted()
{
    if (nowSyncing() || m_isClone)
        return;
    if (!haveCurrentSelection()) {
        QApplication::beep();
        return;
    }
    endEditing();
    updateCurrentRecord();
    saveIfDifferentRecord(m_currentRecord);
    m_fromOmitted = true;
    selectRecordsFrom();
}

void EditorWindowController::selectRecordsFrom()
{
    if (nowSyncing())
        return;
    endEditing();
    updateCurrentRecord();
    saveIfDifferentRecord(m_currentRecord);
    DatafileSettingsData *settings = this->settings();
    auto *sheet = HXSheetController::controller<SelectRecordsSheetController>();
    // The sheet opens with the criteria kept in the settings, which are those last accepted here.
    // The callback may run long after this method has returned, so it captures only the controller
    // and gets the sheet as an argument.
    sheet->beginSheetWithCriteria(settings->criteria(), settings->fields(), settings->textName(), m_mainWindow, this,
        [this](HXSheetController *ended, int returnCode, const QVariant &) {
            selectRecordsSheetDidEnd(ended, returnCode);
        });
}

// Any result other than OK skips the selection and goes straight to the cleanup, so a cancelled
// sheet is also reset for its next use.
void EditorWindowController::selectRecordsSheetDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *selectSheet = qobject_cast<SelectRecordsSheetController *>(sheet);
    if (!selectSheet)
        return;
    if (returnCode == HXSheetController::OkayReturn) {
        // Must come before criteria() is read, so that the sheet has dealt with the click first.
        selectSheet->handleOkayClick();
        const std::shared_ptr<SubsetSortCriteriaData> criteria = selectSheet->criteria();
        if (criteria && m_catalog) {
            settings()->setCriteria(criteria.get());
            // The catalog gets the shared pointer, so the criteria live on when the sheet lets go
            // of them below.
            m_catalog->selectWithCriteria(criteria, m_fromOmitted);
        }
        // The old record is still the current one until index 0 is loaded, so this is the last
        // chance to write back its edits.
        updateCurrentRecord();
        autoSaveChanges(false);
        loadRecordAtIndex(0);
        freshenWindowContentSettings();
    }
    // The catalog keeps these criteria: the reset must not write into them.
    selectSheet->setCriteria(nullptr);
    selectSheet->resetSelectRecordsSheet();
}

void EditorWindowController::registerSelectionActions()
{
    // Ties an action name to a member function without arguments; the QAction is dropped. The
    // names are lookup keys and must match those of the actions exactly, colon included.
    const auto add = [this](const char *name, void (EditorWindowController::*method)()) {
        addActionHandler(QString::fromLatin1(name), [this, method](QAction *) { (this->*method)(); });
    };
    add("deselectCurrentRecord:", &EditorWindowController::deselectCurrentRecord);
    add("revertToPreviousSelection:", &EditorWindowController::revertToPreviousSelection);
    add("selectRecords:", &EditorWindowController::selectRecords);
    add("selectFromOmitted:", &EditorWindowController::selectFromOmitted);
    add("switchToOmitted:", &EditorWindowController::switchToOmitted);
    add("sortDatafile:", &EditorWindowController::sortDatafile);
}
