#include "ImportAddressBookController.h"

#include "ImportWindow.h"

#include "ImportFrame.h"
#include "ImportStopKeys.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "platform/HXNotificationCenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

std::unique_ptr<ImportAddressBookController> ImportAddressBookController::controller()
{
    return std::make_unique<ImportAddressBookController>();
}

void ImportAddressBookController::importAddressBookFile(QObject *sender)
{
    Q_UNUSED(sender); // the new datafile is made by the application controller's own operation
    importPeople(AddressBook::people(AddressBook::folderPath()));
}

ImportWindow *ImportAddressBookController::importPeople(const QList<AddressBook::Person> &people)
{
    clearFieldNameList();
    ImportStopKeys::reset();
    if (AddressBook::personProperties().isEmpty()) {
        ImportFrame::showEmptyImportReport();
        return nullptr;
    }
    // Stopped while collecting: nothing is made, nothing is reported.
    const std::optional<QList<QList<Entry>>> personEntries = collect(people, ImportStopKeys::stopRequested);
    if (!personEntries)
        return nullptr;
    if (people.isEmpty()) {
        ImportFrame::showEmptyImportReport();
        return nullptr;
    }

    ImportWindow *target = ImportFrame::createNewImportedDatafile(
        fieldNameList(), QCoreApplication::translate("Localizable", "Note"));
    if (!target)
        return nullptr;
    // The add command itself would update the window and the whole selection once per person; the
    // writer adds each at the end. What was made before a stop is kept and saved.
    const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);
    ImportFrame::resetFreeformTextView(target);
    fillRecords(*target->writer(), *personEntries, ImportStopKeys::stopRequested);

    HXNotificationCenter::defaultCenter().post(
        QStringLiteral("DatafileFieldFormatChangedNotification"), target->datafileDocument());
    target->catalog()->rebuildSelectedIdentifiers();
    target->selectAllRecords();
    target->adjustColumnsToImportedContent();
    // Leaving the empty first record removes it; the first person is shown.
    target->goToFirstRecord();
    target->goToNextRecord();
    target->goToFirstRecord();
    target->setDatafileChanged();
    ImportFrame::bringToFrontAndSave(target);
    return target;
}
