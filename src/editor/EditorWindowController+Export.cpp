// The exports (tab-delimited, plain text, free-form datafile), the date stamp and the removal of leading
// blank lines.

#include "EditorTableController.h"
#include "EditorWindowController.h"

#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "export/DatafileExport.h"
#include "export/DateStamp.h"
#include "export/ExportAsFreeformSheetController.h"
#include "export/ExportAsTabDelimitedSheetController.h"
#include "platform/HXNotificationCenter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QTextEdit>

namespace {
// Writes the selected records out as tab-delimited text, plain text or a new free-form datafile,
// and holds two small text commands, the date stamp and the removal of leading blank lines. The
// text exports store the pending edits, ask for a path, gather the selected records and pass a
// producer to writeExportFile(), which reports failures itself. The free-form export instead
// assembles a complete datafile in memory, writes it and opens the result. The commands that start
// from an action ask validateAction() first, so a handler called directly obeys the same
// conditions.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

void EditorWindowController::registerExportActions()
{
    // The parameter type is spelled out so that the overloaded name exportAsTabDelimited resolves
    // to the version without arguments.
    const auto add = [this](const char *name, void (EditorWindowController::*method)()) {
        addActionHandler(QString::fromLatin1(name), [this, method](QAction *) { (this->*method)(); });
    };
    add("exportAsTabDelimited:", &EditorWindowController::exportAsTabDelimited);
    add("exportAsTextFile:", &EditorWindowController::exportAsTextFile);
    add("exportAsFreeformDatafile:", &EditorWindowController::exportAsFreeformDatafile);
    add("insertDateTime:", &EditorWindowController::insertDateTime);
    add("removeBlankLines:", &EditorWindowController::removeBlankLines);
}

// The result has one entry per index of the selection, in the order shown, so the exports follow
// the window's current selection and sorting.
std::vector<std::shared_ptr<RecordData>> EditorWindowController::selectedRecords() const
{
    std::vector<std::shared_ptr<RecordData>> records;
    const int count = selectedRecordCount();
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        records.push_back(recordAtIndex(i));
    return records;
}

// Without a datafile the window's title stands in for the display name.
QString EditorWindowController::exportWindowTitle() const
{
    return datafileDocument() ? datafileDocument()->displayName() : m_mainWindow->windowTitle();
}

// The producer fills the file through the writer it is given. It has run by the time this returns,
// so callers may capture their local variables by reference. They may also ignore the result,
// because a failure has already been shown to the user.
bool EditorWindowController::writeExportFile(
    const QString &path, bool utf16, const std::function<void(DatafileExport::EncodedWriter &)> &produce)
{
    QString error;
    if (DatafileExport::writeFile(path, utf16, produce, &error))
        return true;
    // Nothing half-written is left: the file written before, if any, is as it was.
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
        text("The file “%1” could not be written.").arg(QFileInfo(path).fileName()), error, QString(), QString(),
        QString(), {});
    return false;
}

// Tab-delimited

void EditorWindowController::exportAsTabDelimited()
{
    if (!validateAction(QStringLiteral("exportAsTabDelimited:")))
        return;
    auto *sheet = HXSheetController::controller<ExportAsTabDelimitedSheetController>();
    sheet->beginSheetModalForWindow(m_mainWindow, this, [this](HXSheetController *ended, int returnCode, const QVariant &) {
        exportAsTabDelimitedSheetDidEnd(ended, returnCode);
    });
}

void EditorWindowController::exportAsTabDelimitedSheetDidEnd(HXSheetController *ended, int returnCode)
{
    auto *sheet = qobject_cast<ExportAsTabDelimitedSheetController *>(ended);
    // Anything but return code 1 ends the export, as does a sheet of another kind.
    if (returnCode != 1 || !sheet)
        return;
    DatafileExport::TabDelimitedOptions options;
    options.lineEnd = sheet->lineEnd();
    options.utf16 = sheet->utf16();
    options.includingFieldNames = sheet->includingFieldNamesIsOn();
    options.fieldContentOnly = sheet->fieldContentOnlyIsOn();
    exportAsTabDelimited(options);
}

// This overload needs no options sheet, so it can be called with ready-made options. It still
// shows the save panel, and cancelling that writes nothing.
void EditorWindowController::exportAsTabDelimited(const DatafileExport::TabDelimitedOptions &options)
{
    // Text still in an open editor is not yet in the record. Ending the edit and then updating the
    // record puts it there before the records are gathered.
    endEditing();
    updateCurrentRecord();
    HXSavePanelRequest request;
    request.title = text("Save as Tab-Delimited File");
    request.proposedFileName = DatafileExport::titleWithoutExtension(exportWindowTitle(), text(".tab.txt"));
    request.directory = lastExportFolder();
    const QString path = HXDocumentController::runSavePanel(request);
    if (path.isEmpty())
        return;
    const QVariantList fields = settings()->fields();
    const QString textName = settings()->textName();
    const auto records = selectedRecords();
    writeExportFile(path, options.utf16, [&](DatafileExport::EncodedWriter &out) {
        DatafileExport::writeTabDelimited(out, fields, textName, records, options);
    });
}

// Plain text

void EditorWindowController::exportAsTextFile()
{
    if (!validateAction(QStringLiteral("exportAsTextFile:")))
        return;
    endEditing();
    updateCurrentRecord();
    HXSavePanelRequest request;
    request.title = text("Save as Text File");
    request.proposedFileName = DatafileExport::titleWithoutQmx(exportWindowTitle(), text(".txt"));
    request.directory = lastExportFolder();
    const QString path = HXDocumentController::runSavePanel(request);
    if (path.isEmpty())
        return;
    const QVariantList fields = settings()->fields();
    const auto records = selectedRecords();
    // Plain text is written as UTF-16 without asking, unlike the tab-delimited export, where the
    // sheet decides.
    writeExportFile(path, true, [&](DatafileExport::EncodedWriter &out) {
        DatafileExport::writePlainText(out, fields, records);
    });
}

// Gives an empty string when there is no record at the index, and leaves fileName untouched in
// that case.
QString EditorWindowController::plainTextStringForRecordAtIndex(int index, const QString &fileNameFieldID, QString *fileName) const
{
    const auto record = recordAtIndex(index);
    if (!record)
        return QString();
    return DatafileExport::plainTextStringForRecord(settings()->fields(), *record, fileNameFieldID, fileName);
}

// This is the folder of the datafile's own file, not a remembered export location. It is empty for
// a datafile without a file, and the panel then gets no folder from here.
QString EditorWindowController::lastExportFolder() const
{
    const QString path = datafileDocument() ? datafileDocument()->fileName() : QString();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// Free-form datafile

void EditorWindowController::exportAsFreeformDatafile()
{
    if (!validateAction(QStringLiteral("exportAsFreeformDatafile:")))
        return;
    auto *sheet = HXSheetController::controller<ExportAsFreeformSheetController>();
    sheet->beginSheetWithSettings(datafileDocument()->datafileSettings(), datafileDocument()->fileName(),
        m_mainWindow, this, [this](HXSheetController *ended, int returnCode, const QVariant &) {
            exportAsFreeformDatafileSheetDidEnd(ended, returnCode);
        });
}

QString EditorWindowController::freeformTextBlockForRecord(int index, const FreeformTemplate &format) const
{
    const auto record = recordAtIndex(index);
    // The leading "::" picks the free function of the same name, which the member would otherwise
    // hide. An index without a record gives an empty block.
    return record ? ::freeformTextBlockForRecord(*record, format) : QString();
}

void EditorWindowController::exportAsFreeformDatafileSheetDidEnd(HXSheetController *ended, int returnCode)
{
    auto *sheet = qobject_cast<ExportAsFreeformSheetController *>(ended);
    if (returnCode != 1 || !sheet)
        return;
    // The format is copied out of the sheet first, so the rest of the export does not depend on
    // the sheet's later state.
    const FreeformTemplate format = sheet->freeformTextFormat();
    HXSavePanelRequest request;
    request.title = text("Export As Freeform Text");
    request.directory = DatafileDocument::datafilesFolderPath();
    request.proposedFileName = DatafileExport::titleWithoutQmx(exportWindowTitle(), text(" FF"));
    request.requiredExtension = QStringLiteral("qmx");
    request.typeDescription = QStringLiteral("Quarl Mobile Datafile");
    const QString path = HXDocumentController::runSavePanel(request);
    if (path.isEmpty())
        return;
    exportAsFreeformDatafile(path, format);
}

// Returns false, after an alert, when the target is an open datafile or cannot be written. Once
// the file is written the result is true, whether or not it can then be opened.
bool EditorWindowController::exportAsFreeformDatafile(const QString &path, const FreeformTemplate &format)
{
    // An open datafile would later write its own contents over the export, or the export over it.
    if (HXDocumentController::sharedDocumentController().documentForFileName(path)) {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
            text("“%1” is an open datafile.").arg(QFileInfo(path).fileName()),
            text("Close it first, or export under another name."), QString(), QString(), QString(), {});
        return false;
    }
    endEditing();
    updateCurrentRecord();

    // This document lives only for the duration of the call; the user gets to see the one opened
    // from the file at the end.
    DatafileDocument exported;
    // The settings are copied by value, so clearing the fields and removing keys below leaves this
    // datafile's own settings as they are. The fields go because their contents end up inside each
    // record's text.
    auto settingsCopy = std::make_shared<DatafileSettingsData>(*settings());
    settingsCopy->setFields(QVariantList());
    // The export is a new datafile: it has no phone partner of its own.
    settingsCopy->removeObjectForKey(DatafileSettingsData::keyName(DatafileSettingsData::Key::SyncID));
    settingsCopy->removeObjectForKey(DatafileSettingsData::keyName(DatafileSettingsData::Key::DeletedRecords));
    exported.setDatafileSettings(settingsCopy);
    // The document and the catalog are given the same collection and the same settings object, so
    // records added below are seen by both.
    auto records = DatafileRecordsData::makeCollection();
    exported.setDatafileRecords(records);
    auto catalog = SubsetSortedData::catalogWithSortedArray(QVariantList(), records, nullptr, settingsCopy);
    exported.setDatafileCatalog(catalog);
    const int count = selectedRecordCount();
    for (int i = 0; i < count; ++i) {
        // Each selected index yields one new record with text and no fields, added to the
        // collection and to the catalog under the same identifier. An index without a record still
        // yields one, with empty text, so 5 selected give 5 exported.
        auto record = RecordData::record();
        record->setTextString(freeformTextBlockForRecord(i, format));
        records->setRecord(record, record->identifier());
        catalog->insertIdentifierAtEnd(record->identifier());
    }
    // The selection is brought up to date once, after the last insertion and before writing.
    catalog->rebuildSelectedIdentifiers();
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileFieldFormatChangedNotification"), &exported);

    QString error;
    if (!exported.writeToFile(path, exported.fileType(), &error)) {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
            text("The file “%1” could not be written.").arg(QFileInfo(path).fileName()), error, QString(), QString(),
            QString(), {});
        return false;
    }
    HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error);
    return true;
}

// Date stamp and blank lines

void EditorWindowController::insertDateTime()
{
    if (!validateAction(QStringLiteral("insertDateTime:")))
        return;
    const QString stamp = DateStamp::currentStamp();
    QWidget *focus = m_mainWindow->focusWidget();
    // A stamp typed into the search field alters no record, so the datafile is not marked as
    // changed in that case.
    const bool findBox = focus == m_searchField;
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        line->insert(stamp);
    } else if (focus == m_freeformTextView && !m_freeformTextView->isReadOnly()) {
        // textCursor() returns a copy, yet inserting through it edits the document itself.
        // Selected text is replaced by the stamp, as it is in a line edit.
        m_freeformTextView->textCursor().insertText(stamp);
    }
    if (!findBox)
        setDatafileChanged();
}

void EditorWindowController::removeBlankLines()
{
    if (!validateAction(QStringLiteral("removeBlankLines:")))
        return;
    // Pending edits are stored first; otherwise the loop would work on outdated text, and the
    // reload at the end would show the record without them.
    saveIfDifferentRecord(nullptr);
    bool changed = false;
    const int count = selectedRecordCount();
    for (int i = 0; i < count; ++i) {
        const auto record = recordAtIndex(i);
        if (!record)
            continue;
        // This local name hides the translation helper text() inside the loop.
        const QString &text = record->textString();
        qsizetype start = 0;
        // Only line breaks count: a text starting with "\n\r\nAbc" gives start = 3 and becomes
        // "Abc". A space or tab stops the scan, so a line made of blanks stays. A text of nothing
        // but line breaks becomes empty.
        while (start < text.size() && (text.at(start) == QLatin1Char('\n') || text.at(start) == QLatin1Char('\r')))
            ++start;
        if (start == 0)
            continue;
        // The stamps and the synchronisation flag stay: this tidies, it is no edit of the record.
        record->setTextString(text.mid(start));
        changed = true;
    }
    // When no text began with a line break, the datafile is not marked as changed and nothing is
    // redrawn.
    if (!changed)
        return;
    setDatafileChanged();
    // The table and the current record still show the old text, so both are refreshed from the
    // records.
    m_tableController->reload();
    loadCurrentRecord();
}
