// Sorting: the sort sheet, and the column sorts of the List view's cell menu by the field at the
// window's sort column.
#include "EditorWindowController.h"
#include "SortRecordsSheetController.h"

#include "datafile/DatafileSettingsData.h"
#include "datafile/SortCriteriaData.h"
#include "datafile/SubsetSortedData.h"

#include <QMainWindow>

void EditorWindowController::sortDatafileByCriterion(int compareKind, bool descending)
{
    // A clone shares the catalog with its editing window: it never reorders it.
    if (m_isClone || nowSyncing() || !m_catalog || !settings())
        return;
    endFieldEditing();
    saveIfDifferentRecord(nullptr);
    autoSaveChanges(false);
    DatafileSettingsData *settings = this->settings();
    const QVariantList fields = settings->fields();
    const QString primary = m_sortColumn >= 0 && m_sortColumn < fields.size()
        ? fields.at(m_sortColumn).toMap().value(QStringLiteral("Identifier")).toString()
        : QStringLiteral("Text");
    // Sort criteria belong to this sort alone: the catalog gets new ones, and the selection criteria
    // stored with the datafile stay as they are.
    auto criteria = SortCriteriaData::criteria();
    criteria->setPrimaryFieldIdentifier(primary);
    criteria->setCompareSelector(compareKind);
    criteria->setDescending(descending);
    m_catalog->setCriteria(criteria);
    m_catalog->sort();
    loadRecordAtIndex(0);
    freshenWindowContentSettings();
    setDatafileChanged();
}

void EditorWindowController::sortAlpha()
{
    sortDatafileByCriterion(1, false);
}

void EditorWindowController::sortAlphaReverse()
{
    sortDatafileByCriterion(1, true);
}

void EditorWindowController::sortNumeric()
{
    sortDatafileByCriterion(2, false);
}

void EditorWindowController::sortNumericReverse()
{
    sortDatafileByCriterion(2, true);
}

void EditorWindowController::sortAsStandardDates()
{
    sortDatafileByCriterion(3, false);
}

void EditorWindowController::sortAsEmailDates()
{
    sortDatafileByCriterion(4, false);
}

void EditorWindowController::sortAsStandardDatesReverse()
{
    sortDatafileByCriterion(3, true);
}

void EditorWindowController::sortAsEmailDatesReverse()
{
    sortDatafileByCriterion(4, true);
}

void EditorWindowController::sortDatafile()
{
    if (nowSyncing() || m_isClone)
        return;
    endEditing();
    updateCurrentRecord();
    saveIfDifferentRecord(m_currentRecord);
    DatafileSettingsData *settings = this->settings();
    auto *sheet = HXSheetController::controller<SortRecordsSheetController>();
    sheet->beginSheetWithCriteria(SortCriteriaData::criteria(), settings->fields(), settings->textName(), m_mainWindow,
        this, [this](HXSheetController *ended, int returnCode, const QVariant &) {
            sortRecordsSheetDidEnd(ended, returnCode);
        });
}

void EditorWindowController::sortRecordsSheetDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *sortSheet = qobject_cast<SortRecordsSheetController *>(sheet);
    if (!sortSheet)
        return;
    if (returnCode == HXSheetController::OkayReturn && m_catalog) {
        updateCurrentRecord();
        autoSaveChanges(false);
        sortSheet->handleOkayClick();
        // The order is what the datafile keeps; the sort criteria are never stored in the settings.
        m_catalog->setCriteria(sortSheet->criteria());
        m_catalog->sort();
        loadRecordAtIndex(0);
        freshenWindowContentSettings();
        setDatafileChanged();
    }
    sortSheet->setCriteria(nullptr);
    sortSheet->resetSortRecordsSheet();
}
