// Commands on the datafile as a whole: merging another datafile in, the clone window, saving the
// selected records to a new datafile, splitting, the empty duplicate and showing the file.

#include "CombineFilesSheetController.h"
#include "EditorTableController.h"
#include "EditorWindowController.h"
#include "categories/HXFileManagerCategories.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXValue.h"
#include "platform/HXWorkspace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {
// Merges another datafile into this one, copies or moves the selected records into a new one, and
// opens a second window or an empty duplicate. A merge runs from the sheet through the open panel
// to combineDatafileAtPath(), which does the work and reports the number added. Splitting is a
// save followed by a deletion: the selected records are written to a new file, and they leave this
// datafile only after that file has been read back and counted. The commands that change or copy
// records refuse to run during a sync, and they store the pending edits before the records are
// read.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

} // namespace

// Merging.

void EditorWindowController::mergeDatafiles()
{
    if (nowSyncing())
        return;
    // A clone cannot start a merge; it beeps, whereas a running sync is passed over silently.
    if (m_isClone) {
        QApplication::beep();
        return;
    }
    auto *sheet = HXSheetController::controller<CombineFilesSheetController>();
    sheet->beginCombineFilesForWindow(m_mainWindow, this,
        [this](HXSheetController *ended, int returnCode, const QVariant &) { combineFilesDidEnd(ended, returnCode); });
}

void EditorWindowController::combineFilesDidEnd(HXSheetController *sheet, int returnCode)
{
    // The mode is the ending sheet's own: with two windows the pool may hold the other one's sheet.
    auto *combine = qobject_cast<CombineFilesSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !combine)
        return;
    combineDatafiles(combine->combiningMode());
}

void EditorWindowController::combineDatafiles(int mode)
{
    HXOpenPanelRequest request;
    request.title = text("Select a Datafile to Merge");
    request.extensions = { QStringLiteral("qmx") };
    request.allowsMultipleSelection = false;
    const QStringList paths = HXDocumentController::runOpenPanel(request);
    if (paths.isEmpty())
        return;
    const QFileInfo chosen(paths.first());
    // A symbolic link is resolved to its target, so that the merge is given the real file's path
    // rather than the link's.
    combineDatafileAtPath(mode, chosen.isSymLink() ? chosen.canonicalFilePath() : chosen.absoluteFilePath());
}

// Returns how many records the merge added, and 0 when it is refused. The hold on the writer lasts
// until the function returns, on the early exits too. Each refusal closes the progress panel
// before its alert is shown.
int EditorWindowController::combineDatafileAtPath(int mode, const QString &path)
{
    if (nowSyncing() || m_isClone)
        return 0;
    DatafileDocument *datafile = datafileDocument();
    DatafileWriter *writer = datafile->writer();
    // The merge holds the writer: no exchange starts while it runs.
    const DatafileWriter::Hold hold(writer, DatafileWriter::Writing::Merge);
    updateCurrentRecord();
    autoSaveChanges(false);
    startDeterminateProgressPanel(text("Merging..."), 2.5);

    DatafileWriter::MergeSource source = writer->readMergeSource(path, datafile->fileName());
    if (source.refusal == DatafileWriter::MergeSource::IntoItself) {
        endIndeterminateProgressPanel();
        HXAlert::beginSheet(m_mainWindow, HXAlert::Informational, text("You cannot merge a datafile into itself."),
            text("Perhaps you intended to merge  a file with the same name, but in a different location."), text("OK"),
            QString(), QString(), {}, this);
        return 0;
    }
    if (source.refusal == DatafileWriter::MergeSource::CannotRead) {
        endIndeterminateProgressPanel();
        HXAlert::beginSheet(m_mainWindow, HXAlert::Informational,
            text("Cannot merge \"%@\"").replace(QStringLiteral("%@"), QFileInfo(path).fileName()), source.error,
            text("OK"), QString(), QString(), {}, this);
        return 0;
    }
    incrementProgressPanelBy(2.5);
    if (source.refusal == DatafileWriter::MergeSource::FieldCountDiffers) {
        endIndeterminateProgressPanel();
        HXAlert::beginSheet(
            m_mainWindow, HXAlert::Informational,
            text("Cannot merge \"%@\"").replace(QStringLiteral("%@"), QFileInfo(path).fileName()),
            [&] {
                // The first "%d" still present is replaced in each round, so the order of the
                // counts matters: with 5 incoming and 7 own fields the text reads 5, then 7. A
                // translation without a placeholder is left as it is.
                QString message
                    = text("The number of fields (%d) does not match\nthe number of fields in this datafile (%d).");
                for (const int count : { source.sourceFieldCount, source.ownFieldCount })
                    if (const qsizetype at = message.indexOf(QStringLiteral("%d")); at >= 0)
                        message.replace(at, 2, QString::number(count));
                return message;
            }(),
            text("OK"), QString(), QString(), {}, this);
        return 0;
    }

    // Cell editing ends and the whole datafile is selected before the writer touches the records;
    // the tables are reloaded once it is done.
    endEditing();
    selectAllRecords();
    goToLastRecord();
    // The source is moved into the writer and must not be used afterwards. The callback advances
    // the progress panel while the records go in.
    const int m = writer->mergeRecords(std::move(source), mode, [this](double share) { incrementProgressPanelBy(share); });
    reloadTables();
    endIndeterminateProgressPanel();

    startIndeterminateProgressPanel(text("Removing Duplicate Records..."));
    // Duplicates are stripped in mode 0 only; other modes keep what the writer merged.
    const int removed = mode == 0 ? stripDuplicateRecords() : 0;
    endIndeterminateProgressPanel();

    // The report counts what remains: 10 merged and 3 removed give 7 added. Only a count of at
    // least 1 marks the datafile as changed here, and the caller is never given a negative number.
    const int added = m - removed;
    QString report = text("No new records were added.");
    QString informative = text("Either there were no unique records,or there was \na problem with the format of the "
                               "incoming datafile.");
    if (added >= 1) {
        report = text("Added %d new record(s).").replace(QStringLiteral("%d"), QString::number(added));
        informative = QStringLiteral("");
        if (removed == 0)
            goToLastRecord();
        reloadStatusBar();
        setDatafileChanged();
    }
    selectAllRecords();
    goToFirstRecord();
    HXAlert::beginSheet(
        m_mainWindow, HXAlert::Informational, report, informative, text("OK"), QString(), QString(), {}, this);
    return std::max(0, added);
}

// The clone window.

void EditorWindowController::openCloneWindow()
{
    openCloneWindowAndReturnController();
}

// Returns null during a sync, from a clone, without a datafile, or when a clone is already open,
// so a datafile has at most one clone through this path. Callers must check the result.
EditorWindowController *EditorWindowController::openCloneWindowAndReturnController()
{
    DatafileDocument *datafile = datafileDocument();
    if (nowSyncing() || m_isClone || !datafile || hasClone())
        return nullptr;
    const int index = indexOfCurrentRecord();
    auto *clone = new EditorWindowController();
    // The clone flag is set before the window joins the datafile and is prepared, so that those
    // steps already run on a window known to be a clone.
    clone->setIsClone(true);
    datafile->addWindowController(clone);
    clone->synchronizeWindowTitleWithDocumentName();
    clone->prepare();
    // 20 right and 20 down from the editing window, at its size; the clone's frame is never stored.
    QStringList frame = stringWithSavedFrame().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // With the first four values "100 500 800 600" the clone gets "120 480 800 600". A shorter
    // string leaves the clone where it was prepared.
    if (frame.size() >= 4) {
        // The saved-frame form counts y upwards from the screen's bottom.
        frame[0] = QString::number(frame[0].toInt() + 20);
        frame[1] = QString::number(frame[1].toInt() - 20);
        clone->setFrameFromString(frame.join(QLatin1Char(' ')));
    }
    QPalette palette = clone->m_searchField->palette();
    // The pale blue search field tells the clone apart from the editing window.
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.8, 0.9, 1.0, 1.0));
    clone->m_searchField->setPalette(palette);
    clone->showWindow();
    clone->m_mainWindow->raise();
    clone->m_mainWindow->activateWindow();
    // Both windows take their became-main steps, the clone last, also where the window manager holds
    // the activation back.
    windowDidBecomeMain();
    clone->windowDidBecomeMain();
    // Shows the record that the editing window was on; the index was taken before the clone was
    // created.
    clone->loadRecordAtIndex(index);
    return clone;
}

// Saving the selected records, splitting.

QString EditorWindowController::proposedNameForSelectedRecords() const
{
    // "[*]" is Qt's placeholder for the modified mark in a window title and does not belong in a
    // file name.
    QString title = m_mainWindow->windowTitle().remove(QLatin1String("[*]"));
    // The extension is looked for in the last six characters only, so ".qmx" earlier in a title
    // survives. "Birds.qmx" has 9 characters: it splits into "Bir" and "ds.qmx", the tail becomes
    // "ds", and the proposal is "Birds-2".
    const qsizetype from = title.size() < 6 ? 0 : title.size() - 6;
    const QString tail = title.mid(from).remove(QLatin1String(".qmx"));
    return title.left(from) + tail + QStringLiteral("-2");
}

// True only when the file was written and checked; a cancelled panel and a failure both give
// false.
bool EditorWindowController::performSaveSelectedAs()
{
    return saveSelectedRecordsToNewFile() == SaveSelectedResult::Saved;
}

void EditorWindowController::saveSelectedAs()
{
    if (nowSyncing())
        return;
    performSaveSelectedAs();
}

// Builds an untitled datafile in memory, writes it to the chosen path, closes it and then opens
// the written file. The three results must stay distinct, because
// moveSelectedRecordsToNewDatafile() deletes records on Saved, resets the selection on Cancelled
// and leaves things alone on Failed. No failure may therefore be returned as Saved.
EditorWindowController::SaveSelectedResult EditorWindowController::saveSelectedRecordsToNewFile()
{
    DatafileDocument *datafile = datafileDocument();
    if (nowSyncing() || !datafile)
        return SaveSelectedResult::Cancelled;
    HXSavePanelRequest request;
    request.title = text("Save Selected Records to New File");
    request.requiredExtension = DatafileFile::Extension;
    request.typeDescription = DatafileFile::TypeName;
    request.directory = DatafileDocument::datafilesFolderPath();
    request.proposedFileName = proposedNameForSelectedRecords();
    request.canCreateDirectories = true;
    const QString path = HXDocumentController::runSavePanel(request);
    if (path.isEmpty())
        return SaveSelectedResult::Cancelled;
    const QString failed = text("The selected records could not be saved.");
    // Writing over an open datafile's file would lose its records (and, splitting this one, these).
    if (HXDocumentController::sharedDocumentController().documentForFileName(path)) {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, failed,
            text("\"%@\" is an open datafile. Choose another name.")
                .replace(QStringLiteral("%@"), QFileInfo(path).fileName()),
            text("OK"), QString(), QString(), {}, this);
        return SaveSelectedResult::Failed;
    }
    // Edits may still be pending in the editing window, which is the datafile's first window
    // controller. They are stored there before the datafile is saved and its records are copied.
    if (m_isClone) {
        if (auto *editing = dynamic_cast<EditorWindowController *>(datafile->windowControllers().value(0)))
            editing->saveIfDifferentRecord(nullptr);
    }
    datafile->saveDocument();

    auto *copy = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openUntitledDocumentOfType(DatafileFile::TypeName, false));
    if (!copy)
        return SaveSelectedResult::Failed;
    DatafileSettingsData *copySettings = copy->settings();
    // The field definitions are carried over and the mode is set to List; other settings stay
    // those of the untitled datafile.
    copySettings->setFields(settings()->fields());
    copySettings->setMode(QStringLiteral("List"));
    auto *copyWindow = dynamic_cast<EditorWindowController *>(copy->windowControllers().value(0));
    // The records are entered in the catalog of the copy's window when it has one. That catalog is
    // handed to the document before writing, so that both use the same one.
    SubsetSortedData *copyCatalog = copyWindow ? copyWindow->catalog() : copy->catalog();
    const QStringList selected = m_catalog->selectedIdentifiers();
    for (const QString &identifier : selected) {
        // An identifier without a record is skipped. The others get a fresh record holding only
        // the fields and the text, stored under its own identifier, so the new datafile shares no
        // identifiers by copying.
        const std::shared_ptr<RecordData> source = recordForIdentifier(identifier);
        if (!source)
            continue;
        std::shared_ptr<RecordData> record = RecordData::record();
        record->setFields(source->fields());
        record->setTextString(source->textString());
        copy->records()->setRecord(record, record->identifier());
        copyCatalog->insertIdentifierAtEnd(record->identifier());
    }
    // The selection is rebuilt once after the insertions and before the catalog is written.
    copyCatalog->rebuildSelectedIdentifiers();
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileFieldFormatChangedNotification"), copy);
    copySettings->setSyncID(QStringLiteral(""));
    if (copyWindow)
        copy->setDatafileCatalog(copyWindow->catalogPtr());

    QString error;
    const bool written = copy->writeToFile(path, DatafileFile::TypeName, &error);
    // Counted before close(), after which the copy must not be used. Counting the copy instead of
    // the selection keeps skipped identifiers from looking like lost records.
    const int expected = copy->records()->count();
    copy->close();
    // Read back, so that a split deletes nothing the new file does not hold.
    QVariantMap root;
    // Both an unreadable file and a wrong number of records end up with a text in error. The
    // reader's own message is kept, and the general one is used when there is none.
    if (written
        && (!DatafileFile::readContentsDictionary(path, &root, &error)
            || root.value(QStringLiteral("Records")).toMap().size() != expected)) {
        if (error.isEmpty())
            error = text("The new datafile does not hold every selected record.");
    } else if (written) {
        // A text left over from a successful write or read would be taken for a failure by the
        // next check.
        error.clear();
    }
    if (!written || !error.isEmpty()) {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, failed, error, text("OK"), QString(), QString(), {}, this);
        return SaveSelectedResult::Failed;
    }
    QString openError;
    HXDocumentController &documents = HXDocumentController::sharedDocumentController();
    // A failure to open is reported but the result stays Saved, since the file has already been
    // checked on disk.
    if (!documents.openDocumentWithContentsOfFile(path, true, &openError))
        documents.presentOpenError(path, openError);
    return SaveSelectedResult::Saved;
}

// Cancelling selects all records again, which also undoes the omission made by
// splitDatafileDidEnd(). After a failure the selection stays, so the command can be tried again on
// the same records.
void EditorWindowController::moveSelectedRecordsToNewDatafile()
{
    switch (saveSelectedRecordsToNewFile()) {
    case SaveSelectedResult::Cancelled:
        selectAllRecords();
        break;
    case SaveSelectedResult::Saved:
        deleteSelectedRecords();
        break;
    case SaveSelectedResult::Failed:
        break;
    }
}

void EditorWindowController::splitDatafile()
{
    if (nowSyncing())
        return;
    if (m_isClone) {
        QApplication::beep();
        return;
    }
    endEditing();
    updateCurrentRecord();
    autoSaveChanges(false);
    // With a partial selection the split starts at once with those records. Otherwise the user is
    // asked whether to halve the datafile, and the work continues in splitDatafileDidEnd().
    if (haveCurrentSelection()) {
        moveSelectedRecordsToNewDatafile();
        return;
    }
    HXAlert::beginSheet(
        m_mainWindow, HXAlert::Informational, text("All records are selected."),
        text("Do you wish to split the datafile in half?"), text("Split in half"), text("Cancel"), QString(),
        [this](int returnCode) { splitDatafileDidEnd(returnCode); }, this);
}

void EditorWindowController::splitDatafileDidEnd(int returnCode)
{
    // The state is checked again because a sync may have begun while the question was on screen.
    if (returnCode == 0 || nowSyncing() || m_isClone)
        return;
    // Omitting the first half leaves the second half selected, and that is what moves out. With 7
    // records half is 3: the first 3 stay here and the other 4 go to the new datafile.
    const int half = m_catalog->count() / 2;
    m_catalog->omitIdentifiers(m_catalog->selectedIdentifiers().mid(0, half), true);
    moveSelectedRecordsToNewDatafile();
}

void EditorWindowController::deleteSelectedRecords()
{
    DatafileDocument *datafile = datafileDocument();
    if (nowSyncing() || m_isClone || !datafile)
        return;
    // A copy of the list is needed, since the catalogs lose these identifiers below while the loop
    // over the records still needs them.
    const QStringList selected = m_catalog->selectedIdentifiers();
    // Every window's catalog loses them in one pass; the notifications then find nothing left to do.
    QList<SubsetSortedData *> catalogs;
    // Windows may share a catalog, so each one is collected once and asked to delete only once.
    for (HXWindowController *controller : datafile->windowControllers())
        if (auto *window = dynamic_cast<EditorWindowController *>(controller);
            window && window->catalog() && !catalogs.contains(window->catalog()))
            catalogs.append(window->catalog());
    for (SubsetSortedData *catalog : std::as_const(catalogs))
        catalog->deleteIdentifiers(selected);
    HXNotificationCenter &center = HXNotificationCenter::defaultCenter();
    // The notification goes out before its record is removed, so observers can still look the
    // record up by the identifier.
    for (qsizetype i = selected.size() - 1; i >= 0; --i) {
        center.post(QStringLiteral("WillDeleteRecordNotification"), datafile,
            { { QStringLiteral("Identifier"), selected.at(i) } });
        datafile->records()->removeRecordForIdentifier(selected.at(i));
    }
    // The current record may be among those deleted, so it is dropped before another is loaded.
    // The datafile is saved last, once the selection and the display no longer refer to the
    // deleted records.
    m_currentRecord.reset();
    selectAllRecords();
    setDatafileChanged();
    loadRecordAtIndex(0);
    m_lastHitField = -1;
    datafile->saveDocument();
}

// The empty duplicate, showing the file.

DatafileDocument *EditorWindowController::createEmptyDuplicateDatafile()
{
    if (nowSyncing())
        return nullptr;
    auto *duplicate = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openUntitledDocumentOfType(DatafileFile::TypeName, false));
    if (!duplicate)
        return nullptr;
    auto *window = dynamic_cast<EditorWindowController *>(duplicate->windowControllers().value(0));
    // Without field definitions there is nothing to take over, and the duplicate keeps the
    // settings it was opened with.
    if (!settings()->fields().isEmpty()) {
        // A copy of the settings: the two datafiles go their own ways from here.
        std::shared_ptr<DatafileSettingsData> copied
            = DatafileSettingsData::settingsWithDictionary(settings()->mutableDictionary());
        if (copied) {
            copied->setSyncID(QStringLiteral(""));
            // The deleted identifiers and the most recent record refer to records of this
            // datafile, which the duplicate does not contain.
            copied->setDeletedIdentifiers({});
            copied->removeObjectForKey(DatafileSettingsData::keyName(DatafileSettingsData::Key::MostRecentRecord));
            duplicate->setDatafileSettings(copied);
            // The document and its catalog must hold the same settings object; otherwise a later
            // change would reach only one of them.
            duplicate->catalog()->setSettings(copied);
        }
    }
    if (window) {
        // The duplicate starts with one new record. If the window works on a catalog of its own,
        // the document takes that one over so that the two do not diverge.
        window->addRecord();
        if (window->catalog() != duplicate->catalog())
            duplicate->setDatafileCatalog(window->catalogPtr());
    }
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileFieldFormatChangedNotification"), duplicate);
    // The Basic view and its toolbar button are set only when the copied mode asks for it and
    // there are fields to show.
    if (window && duplicate->settings()->mode() == QLatin1String("Basic")
        && !duplicate->settings()->fields().isEmpty()) {
        window->m_tableController->changeMode(QStringLiteral("Basic"));
        window->setToolbarViewButton(QStringLiteral("Basic"));
    }
    duplicate->showWindows();
    return duplicate;
}

// Asks the desktop's file manager over D-Bus to show the file selected in its folder. A datafile
// that has no file yet is ignored.
void EditorWindowController::revealInFinder()
{
    DatafileDocument *datafile = datafileDocument();
    if (!datafile || datafile->fileName().isEmpty())
        return;
    const QString path = datafile->fileName();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, not plain paths, followed by a startup ID, which is left
    // empty.
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The call blocks for up to 5 seconds. Only a proper reply counts as success; an error or a
    // timeout falls through to opening the folder.
    if (bus.isConnected() && bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
        return;
    // No file manager answers: its folder opens instead.
    HXWorkspace::openFile(QFileInfo(path).absolutePath());
}

void EditorWindowController::registerDatafileActions()
{
    // The method's type is left open because createEmptyDuplicateDatafile() returns a document
    // while the others return nothing; the handler drops that result.
    const auto add = [this](const char *name, auto method) {
        addActionHandler(QString::fromLatin1(name), [this, method](QAction *) { (this->*method)(); });
    };
    add("mergeDatafiles:", &EditorWindowController::mergeDatafiles);
    add("openCloneWindow:", &EditorWindowController::openCloneWindow);
    add("saveSelectedAs:", &EditorWindowController::saveSelectedAs);
    add("splitDatafile:", &EditorWindowController::splitDatafile);
    add("createEmptyDuplicateDatafile:", &EditorWindowController::createEmptyDuplicateDatafile);
    add("revealInFinder:", &EditorWindowController::revealInFinder);
}
