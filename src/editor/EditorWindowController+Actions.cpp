// Navigation: the viewed-record history, moving in the selection and the go-to-record sheet.

#include "EditorTableController.h"
#include "EditorWindowController.h"
#include "GotoRecordSheetController.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"

#include <QMainWindow>

// Keeps a browser-like history of viewed records and moves the window between records and fields.
// Moves within the selection go through moveToIndex(), which stores the pending edits, loads the
// target and then deals with the record left behind. The history is a list of identifiers plus a
// position in it; viewing a record cuts off what lay ahead, so with A, B, C at position 0, viewing
// D leaves A, D at position 1. While going back or forward a flag blocks new entries, so that the
// load does not rewrite the list being walked.
void EditorWindowController::insertInViewedRecordList(const std::shared_ptr<RecordData> &record)
{
    if (m_movingInViewedRecordList || !record)
        return;
    if (!m_viewedRecordList.isEmpty() && m_currentRecordInList + 1 < m_viewedRecordList.size())
        m_viewedRecordList.erase(m_viewedRecordList.begin() + m_currentRecordInList + 1, m_viewedRecordList.end());
    if (!m_viewedRecordList.isEmpty() && m_viewedRecordList.last() == record->identifier())
        return;
    m_viewedRecordList.append(record->identifier());
    m_currentRecordInList = int(m_viewedRecordList.size()) - 1;
}

void EditorWindowController::removeFromViewedRecordList(const std::shared_ptr<RecordData> &record)
{
    if (!record)
        return;
    const QString identifier = record->identifier();
    // Walks from the end so that removals do not shift entries still to be checked. Each removal
    // at or before the position pulls it back by one: A, B, A, C at position 3 without A becomes
    // B, C at position 1, still on C.
    for (int i = int(m_viewedRecordList.size()) - 1; i >= 0; --i) {
        if (m_viewedRecordList.at(i) != identifier)
            continue;
        m_viewedRecordList.removeAt(i);
        if (i <= m_currentRecordInList)
            m_currentRecordInList = std::max(0, m_currentRecordInList - 1);
    }
}

void EditorWindowController::goBackOneRecord()
{
    if (m_currentRecordInList <= 0 || m_viewedRecordList.isEmpty())
        return;
    // Pending edits belong to the record being left, so they are stored before the position and
    // the current record change.
    updateCurrentRecord();
    autoSaveChanges(false);
    m_movingInViewedRecordList = true;
    --m_currentRecordInList;
    loadRecord(recordForIdentifier(m_viewedRecordList.value(m_currentRecordInList)));
    m_movingInViewedRecordList = false;
}

void EditorWindowController::goForwardOneRecord()
{
    if (m_currentRecordInList >= int(m_viewedRecordList.size()) - 1)
        return;
    updateCurrentRecord();
    autoSaveChanges(false);
    m_movingInViewedRecordList = true;
    ++m_currentRecordInList;
    loadRecord(recordForIdentifier(m_viewedRecordList.value(m_currentRecordInList)));
    m_movingInViewedRecordList = false;
}

// The old index is read first, because after the load indexOfCurrentRecord() refers to the new
// record. The cleanup comes last and gets both the index left behind and the identifier now
// showing.
void EditorWindowController::moveToIndex(int target)
{
    const int leftBehind = indexOfCurrentRecord();
    updateCurrentRecord();
    autoSaveChanges(false);
    loadRecordAtIndex(target);
    freshenWindowContentSettings();
    deleteIfEmptyRecordAtIndexShowing(leftBehind, m_currentRecord ? m_currentRecord->identifier() : QString());
}

void EditorWindowController::goToNextRecord()
{
    const int n = selectedRecordCount();
    if (n == 1)
        return;
    if (n == 0) {
        freshenWindowContentSettings();
        return;
    }
    const int p = indexOfCurrentRecord();
    // Wraps around: from the last index the move goes to 0. An index of -1 also leads to 0.
    moveToIndex(p >= lastIndex() ? 0 : p + 1);
}

void EditorWindowController::goToPreviousRecord()
{
    const int n = selectedRecordCount();
    if (n == 1)
        return;
    if (n == 0) {
        freshenWindowContentSettings();
        return;
    }
    const int p = indexOfCurrentRecord();
    moveToIndex(p <= 0 ? lastIndex() : p - 1);
}

void EditorWindowController::goToFirstRecord()
{
    if (selectedRecordCount() == 1 || indexOfCurrentRecord() == 0)
        return;
    // An empty record at the start is stepped over by a second move, which hands its index to the
    // cleanup in moveToIndex().
    moveToIndex(0);
    if (m_currentRecord && isEmpty(m_currentRecord.get()))
        goToNextRecord();
}

void EditorWindowController::goToLastRecord()
{
    const int n = selectedRecordCount();
    if (n <= 1 || indexOfCurrentRecord() == lastIndex())
        return;
    moveToIndex(lastIndex());
    if (m_currentRecord && isEmpty(m_currentRecord.get()))
        goToPreviousRecord();
}

void EditorWindowController::goToRecordNumber()
{
    if (selectedRecordCount() == 1 || nowSyncing())
        return;
    auto *sheet = HXSheetController::controller<GotoRecordSheetController>();
    sheet->beginGotoSheetWithMaximum(
        selectedRecordCount(), m_mainWindow, this, [this](HXSheetController *ended, int returnCode, const QVariant &) {
            gotoRecordSheetDidEnd(ended, returnCode);
        });
}

void EditorWindowController::gotoRecordSheetDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *gotoSheet = qobject_cast<GotoRecordSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !gotoSheet)
        return;
    const int target = gotoSheet->recordToGoTo();
    // The sheet's number is compared directly with the record index, so it counts from 0. An index
    // outside the selection still stores the edits but loads nothing.
    const int p = indexOfCurrentRecord();
    if (target == p || target < 0)
        return;
    updateCurrentRecord();
    autoSaveChanges(false);
    if (m_catalog->isValidSelectedIndex(target)) {
        loadRecordAtIndex(target);
        freshenWindowContentSettings();
    }
    deleteIfEmptyRecordAtIndexShowing(p, m_currentRecord ? m_currentRecord->identifier() : QString());
}

void EditorWindowController::editField(int field)
{
    // In the Basic view the rows are the fields and the values sit in column 1; otherwise the row
    // is the record and the column the field.
    const bool basic = m_tableController->currentTableViewName() == QLatin1String("Basic");
    if (basic)
        m_tableController->editCell(field, 1);
    else
        m_tableController->editCell(indexOfCurrentRecord(), field);
    m_tableController->setCurrentField(field);
}

void EditorWindowController::selectNextField()
{
    const int current = m_tableController->currentField();
    if (m_tableController->currentTableViewName() == QLatin1String("Basic")) {
        const int next = current + 1;
        editField(next < currentRecordNumberOfFields() ? next : 0);
    } else {
        // The free-form text column, the last one, is skipped.
        const int next = current + 1;
        editField(next < m_tableController->listModel()->columnCount() - 1 ? next : 0);
    }
}

void EditorWindowController::selectPreviousField()
{
    // Going back from field 0 wraps to the last field before the text column: with 5 columns that
    // is 5 - 2 = 3.
    const int previous = m_tableController->currentField() - 1;
    if (m_tableController->currentTableViewName() == QLatin1String("Basic"))
        editField(previous < 0 ? currentRecordNumberOfFields() - 1 : previous);
    else
        editField(previous < 0 ? m_tableController->listModel()->columnCount() - 2 : previous);
}

void EditorWindowController::selectNextRecord()
{
    // The field is read before the move so that editing resumes in the same field of the new
    // record.
    const int field = m_tableController->currentField();
    goToNextRecord();
    editField(field);
}

void EditorWindowController::selectPreviousRecord()
{
    const int field = m_tableController->currentField();
    goToPreviousRecord();
    editField(field);
}
