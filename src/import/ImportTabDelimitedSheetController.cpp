/*
 * Takes a tab-delimited text file from the open panel to finished records. The file is read whole
 * before the options dialog opens, because its column count decides whether the front datafile can
 * take it. The text waits in a member while the dialog is up; the did-end method either drops it
 * or picks a target datafile and runs the conversion on it. The "names in first record" checkbox
 * is read twice after the dialog, once to name a new datafile's fields and once to skip that line
 * among the records.
 */
#include "ImportTabDelimitedSheetController.h"

#include "ImportWindow.h"

#include "ImportFrame.h"
#include "categories/HXTextReading.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXProgressPump.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"
#include "formats/DelimitedText.h"
#include "formats/RecordImports.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMainWindow>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

void ImportTabDelimitedSheetController::setup()
{
    ImportOptionsSheetController::setup();
    m_namesInFirstRecord = outlet<QCheckBox>("namesInFirstRecord");
}

bool ImportTabDelimitedSheetController::namesInFirstRecordIsOn() const
{
    return m_namesInFirstRecord && m_namesInFirstRecord->isChecked();
}

void ImportTabDelimitedSheetController::importTabDelimitedFile(QObject *sender)
{
    HXOpenPanelRequest request;
    request.title = text("Select a Tab-delimited File to Import");
    request.extensions = QStringList { QStringLiteral("text"), QStringLiteral("txt"), QStringLiteral("tab") };
    request.allowsMultipleSelection = false;
    const QStringList chosen = HXDocumentController::runOpenPanel(request);
    if (chosen.isEmpty())
        return;
    importTabDelimitedFileAtPath(sender, chosen.first());
}

void ImportTabDelimitedSheetController::importTabDelimitedFileAtPath(QObject *sender, const QString &path)
{
    const std::optional<QString> content = ImportFrame::readTextSource(path);
    if (!content)
        return;
    m_tabDelimitedFileContent = *content;
    m_incomingFieldCount = DelimitedText::columnCount(m_tabDelimitedFileContent);
    // The box starts off for each file, so a choice made for an earlier import does not turn this
    // file's first line into names.
    m_namesInFirstRecord->setChecked(false);
    const int columns = m_incomingFieldCount;
    // The test accepts a front datafile only when its field count equals the file's column count:
    // 4 columns do not fit a datafile of 3 fields. The count is captured by value, so the test
    // does not depend on this controller.
    beginImportDialog(
        sender, [columns](ImportWindow *front) { return front->currentRecordNumberOfFields() == columns; },
        [](HXSheetController *sheet, int returnCode, const QVariant &) {
            static_cast<ImportTabDelimitedSheetController *>(sheet)->importTabDelimitedFileDidEnd(returnCode);
        });
}

void ImportTabDelimitedSheetController::importTabDelimitedFileDidEnd(int returnCode)
{
    // The text leaves the member at once, so a cancelled dialog keeps no copy of the file. It is
    // put back below because convertTabDelimitedFile reads the member, not an argument.
    const QString content = std::exchange(m_tabDelimitedFileContent, QString());
    if (returnCode != OkayReturn)
        return;
    m_tabDelimitedFileContent = content;
    const bool names = namesInFirstRecordIsOn();
    const bool createNew = createNewIsOn();

    ImportWindow *target = nullptr;
    if (createNew) {
        QStringList fieldNames;
        if (names) {
            // The lines are views into `content`, so that string must outlive them; each name is
            // copied out with toString().
            const QList<QStringView> lines = HXTextReading::lines(content);
            for (QStringView name : DelimitedText::tabValues(lines.value(0)))
                fieldNames.append(name.toString());
        } else {
            // Without names the fields are numbered from 1: three columns give "1", "2" and "3".
            for (int i = 1; i <= m_incomingFieldCount; ++i)
                fieldNames.append(QString::number(i));
        }
        target = ImportFrame::createNewImportedDatafile(fieldNames, QString());
    } else {
        target = frontDatafile();
    }
    if (!target) {
        m_tabDelimitedFileContent.clear();
        return;
    }

    // The import holds the writer: no exchange starts while it runs.

    const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);

    target->startIndeterminateProgressPanel(text("Importing..."));
    bool malformed = false;
    convertTabDelimitedFile(target, &malformed);
    target->endIndeterminateProgressPanel();
    m_tabDelimitedFileContent.clear();

    // A new datafile is saved here only when no record was malformed; otherwise its window is just
    // raised and the alert below tells the user about omitted data.
    if (createNew && !malformed)
        ImportFrame::bringToFrontAndSave(target);
    else if (createNew && target->mainWindow())
        target->mainWindow()->raise();
    if (malformed)
        HXAlert::beginSheet(HXActionRouter::sharedRouter().mainWindow(), HXAlert::Informational,
            text("Tab-delimited source contained some malformed records."),
            text("Some records contained too many tabs. As a result, some data may have been omitted."), text("OK"),
            QString(), QString(), nullptr);
}

int ImportTabDelimitedSheetController::convertTabDelimitedFile(ImportWindow *target, bool *malformed)
{
    target->goToLastRecord();
    // The box counts for an existing target too: the first line is then skipped although its names
    // are not used.
    const bool skipFirst = namesInFirstRecordIsOn();
    ImportFrame::resetFreeformTextView(target);

    HXProgressPump pump; // the window and its sheet stay painted
    RecordImports::Steps steps;
    steps.poll = [&pump] { pump.poll(); };
    const int made
        = RecordImports::importTabDelimited(*target->writer(), m_tabDelimitedFileContent, skipFirst, malformed, steps);
    // Nothing made means the file held no usable record: the report is shown and the target gets
    // one new record instead of the finishing steps.
    if (made > 0) {
        ImportFrame::finishImport(target, mergeIntoCurrentIsOn(), true);
    } else {
        ImportFrame::showEmptyImportReport();
        target->addRecord();
    }
    return made;
}
