/*
 * Imports contacts in two halves with the options dialog between them. The first half chooses the
 * file, reads its text and counts its columns; the second, run when the dialog ends, settles the
 * destination and turns each line after the header into a record. The text and the column count
 * are kept in members across the dialog, and both ways out of the second half clear the text.
 */
#include "ImportEntourageContactsController.h"

#include "ImportWindow.h"

#include "ImportFrame.h"
#include "categories/HXTextReading.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXProgressPump.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"
#include "formats/DelimitedText.h"

#include <QCoreApplication>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

void ImportEntourageContactsController::importEntourageContactsFile(QObject *sender)
{
    m_sender = sender;
    HXOpenPanelRequest request;
    request.title = text("Select a Contacts File to Import");
    request.allowsMultipleSelection = false;
    const QStringList chosen = HXDocumentController::runOpenPanel(request);
    if (chosen.isEmpty())
        return;
    importEntourageContactsFileAtPath(sender, chosen.first());
}

void ImportEntourageContactsController::importEntourageContactsFileAtPath(QObject *sender, const QString &path)
{
    m_sender = sender;
    // A failed read has already shown its own report, so the return below stays silent.
    const std::optional<QString> content = ImportFrame::readTextSource(path);
    if (!content)
        return;
    m_entourageContactsFileContent = *content;
    m_incomingFieldCount = DelimitedText::columnCount(m_entourageContactsFileContent);
    const int columns = m_incomingFieldCount;
    // Append and merge depend on the column count: a file of 5 columns offers them only when the
    // front datafile's current record has 5 fields.
    beginImportDialog(
        sender, [columns](ImportWindow *front) { return front->currentRecordNumberOfFields() == columns; },
        [](HXSheetController *sheet, int returnCode, const QVariant &) {
            static_cast<ImportEntourageContactsController *>(sheet)->importEntourageContactsFileDidEnd(returnCode);
        });
}

void ImportEntourageContactsController::importEntourageContactsFileDidEnd(int returnCode)
{
    if (returnCode != OkayReturn) {
        m_entourageContactsFileContent.clear();
        return;
    }
    const bool createNew = createNewIsOn();
    ImportWindow *target = nullptr;
    if (createNew) {
        // Every column of the first line names a field, the note's column included.
        QStringList fieldNames;
        // The lines are views into the member text, so the names are copied out with toString()
        // before it is cleared.
        const QList<QStringView> lines = HXTextReading::lines(m_entourageContactsFileContent);
        for (QStringView name : DelimitedText::tabValues(lines.value(0)))
            fieldNames.append(name.toString());
        target = ImportFrame::createNewImportedDatafile(fieldNames, QString());
    } else {
        // This is the window remembered as the dialog opened, not a fresh lookup; it is null if
        // that window has gone since.
        target = frontDatafile();
    }
    if (target) {
        // The import holds the writer: no exchange starts while it runs.
        const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);
        target->startIndeterminateProgressPanel(text("Importing..."));
        convertEntourageContactsFile(target);
        // The progress panel ends before a new datafile is saved, because saving may put up a
        // panel of its own.
        target->endIndeterminateProgressPanel();
        // A new datafile is saved even when nothing was imported into it.
        if (createNew)
            ImportFrame::bringToFrontAndSave(target);
    }
    m_entourageContactsFileContent.clear();
}

int ImportEntourageContactsController::convertEntourageContactsFile(ImportWindow *target)
{
    target->goToLastRecord();
    const QVariantList fields = target->settings()->fields();
    QStringList identifiers;
    identifiers.reserve(fields.size());
    for (const QVariant &field : fields)
        identifiers.append(field.toMap().value(QStringLiteral("Identifier")).toString());
    // With 5 columns this is 4: values 0 to 3 go to fields and value 4 becomes the text. With one
    // column it is 0, so the whole line is text.
    const qsizetype textColumn = qMax(0, m_incomingFieldCount - 1);
    ImportFrame::resetFreeformTextView(target);

    int made = 0;
    const QList<QStringView> lines = HXTextReading::lines(m_entourageContactsFileContent);
    HXProgressPump pump; // the window and its sheet stay painted
    // The header line is never imported, whatever the destination.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        pump.poll();
        std::shared_ptr<RecordData> record = ImportFrame::addImportedRecord(target);
        const QList<QStringView> values = DelimitedText::tabValues(lines.at(i));
        // A short line leaves its remaining fields and the text unset. A value before the text
        // column that has no matching field in the target is dropped.
        for (qsizetype column = 0; column < values.size(); ++column) {
            if (column >= textColumn)
                record->setTextString(values.at(column).toString()); // extra values overwrite it in turn
            else if (column < identifiers.size())
                record->setFieldText(identifiers.at(column), values.at(column).toString());
        }
        record->modified();
        ++made;
    }
    if (made > 0) {
        ImportFrame::finishImport(target, mergeIntoCurrentIsOn());
    } else {
        // A file with nothing but its header line ends here. For a new datafile,
        // bringToFrontAndSave waits until this report is closed.
        ImportFrame::showEmptyImportReport();
        target->addRecord();
    }
    return made;
}
