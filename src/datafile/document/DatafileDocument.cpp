/*
 * Holds one open datafile as three shared objects, the settings, records and catalog, and moves
 * them between memory, file and windows. The writer works on the same three, so each replacement
 * hands it the full set again. A full write first stores the record being edited, then builds one
 * dictionary and gives it to a callback that puts it on disk. Window creation, document commands
 * and the menu rebuild are functions installed from outside and kept in static storage shared by
 * all documents; where none is installed, that step is skipped.
 */
#include "DatafileDocument.h"

#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortedData.h"

#include "categories/HXStringCategories.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXRunLoop.h"
#include "platform/HXSystemLog.h"
#include "platform/HXUserDefaults.h"

#include <QCoreApplication>
#include <QHash>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

// The quit has gone through its questions: the documents close and the process ends right after, so
// the system takes back their memory whole, where freeing a big datafile's records, catalog and
// written contents one by one would hold up the end by most of a second.
bool programEnding()
{
    // With no application object the process does not count as ending, and memory is freed the
    // normal way.
    const HXApplication *application = HXApplication::sharedApplication();
    return application && application->isEnding();
}

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

DatafileDocument::WindowControllerFactory &windowControllerFactory()
{
    // A static inside the function is built on first use, so the factory can be installed from
    // other static initialisers. It stays empty until then, and makeWindowControllers tests for
    // that.
    static DatafileDocument::WindowControllerFactory factory;
    return factory;
}

std::function<void()> &datafilesMenuRebuilder()
{
    static std::function<void()> rebuild;
    return rebuild;
}

// The document commands whose enabling the document decides.
bool isDocumentCommand(const QString &action)
{
    static const QStringList commands { QStringLiteral("saveDocument:"), QStringLiteral("saveDocumentAs:"),
        QStringLiteral("revertDocumentToSaved:"), QStringLiteral("runPageLayout:"), QStringLiteral("printDocument:") };
    return commands.contains(action);
}

} // namespace

void DatafileDocument::registerDocumentType()
{
    HXDocumentController::sharedDocumentController().registerDocumentType(
        DatafileFile::TypeName, DatafileFile::Extension, [] { return new DatafileDocument; });
}

void DatafileDocument::setWindowControllerFactory(WindowControllerFactory factory)
{
    windowControllerFactory() = std::move(factory);
}

static QHash<QString, DatafileDocument::DocumentCommand> &documentCommands()
{
    static QHash<QString, DatafileDocument::DocumentCommand> commands;
    return commands;
}

void DatafileDocument::setDocumentCommand(const QString &action, DocumentCommand command)
{
    // An empty function removes the entry, so respondsToAction then answers false instead of
    // claiming an action that would do nothing.
    if (command)
        documentCommands().insert(action, std::move(command));
    else
        documentCommands().remove(action);
}

bool DatafileDocument::respondsToAction(const QString &action) const
{
    return documentCommands().contains(action);
}

bool DatafileDocument::validateUserInterfaceItem(QAction *item)
{
    return validateMenuItem(HXActionRouter::actionName(item));
}

void DatafileDocument::performAction(QAction *item)
{
    // Taken as a copy, so a command that replaces or removes its own entry while it runs does not
    // destroy the function being executed. An unknown action gives an empty function and nothing
    // happens.
    const DocumentCommand command = documentCommands().value(HXActionRouter::actionName(item));
    if (command)
        command(this, item);
}

void DatafileDocument::setDatafilesMenuRebuilder(std::function<void()> rebuild)
{
    datafilesMenuRebuilder() = std::move(rebuild);
}

namespace {
bool &datafilesMenuRebuildsHeld()
{
    static bool held = false;
    return held;
}
} // namespace

void DatafileDocument::holdDatafilesMenuRebuilds(bool hold)
{
    // One flag, not a counter: after two holds, a single release lets rebuilds start again. It is
    // tested when a write schedules a rebuild, so one scheduled before the hold still runs.
    datafilesMenuRebuildsHeld() = hold;
}

QString DatafileDocument::datafilesFolderPath()
{
    QString path = HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("DatafilesFolderPath"));
    // mid(1) drops the tilde and keeps the slash: with the home folder /home/u, "~/Data" becomes
    // "/home/u/Data". A form such as "~name" is left as it is.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // canonicalFilePath is empty for a path that does not exist, so a folder not yet created comes
    // back unresolved instead of as an empty string.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

DatafileDocument::DatafileDocument(QObject *parent)
    : HXDocument(parent)
    , m_settings(DatafileSettingsData::settings())
    , m_records(DatafileRecordsData::makeCollection())
{
    setFileType(DatafileFile::TypeName);
    // The catalog is built over the records and settings, so both must exist first; the member
    // initialisers see to that. The changed flag is cleared last, so that none of this setup
    // counts as a change.
    m_catalog = SubsetSortedData::catalogWithSortedArray(QVariantList(), m_records, nullptr, m_settings);
    m_writer.setModel(m_settings, m_records, m_catalog);
    m_settings->setDatafileSettingsDidChange(false);
}

DatafileDocument::~DatafileDocument()
{
    if (programEnding()) {
        struct Kept
        {
            std::shared_ptr<DatafileRecordsData> records;
            std::shared_ptr<SubsetSortedData> catalog;
            DatafileFile::WrittenContents lastWrite;
        };
        // Moving leaves the shared pointers of the document empty, so the member destructors that
        // follow release nothing through them.
        new Kept { std::move(m_records), std::move(m_catalog), std::move(m_lastWrite) }; // never deleted
    }
}

void DatafileDocument::setDatafileSettings(std::shared_ptr<DatafileSettingsData> settings)
{
    m_settings = std::move(settings);
    m_writer.setModel(m_settings, m_records, m_catalog);
}

void DatafileDocument::setDatafileRecords(std::shared_ptr<DatafileRecordsData> records)
{
    // Only the records are swapped here. The catalog in hand was made over the earlier ones and is
    // not rebuilt, so a caller that changes the records must supply a matching catalog as well.
    m_records = std::move(records);
    m_writer.setModel(m_settings, m_records, m_catalog);
}

void DatafileDocument::setDatafileCatalog(std::shared_ptr<SubsetSortedData> catalog)
{
    m_catalog = std::move(catalog);
    m_writer.setModel(m_settings, m_records, m_catalog);
}

DatafileWindow *DatafileDocument::editingWindow() const
{
    if (windowControllers().isEmpty())
        return nullptr;
    // Null when the first controller is not a datafile window, so callers have to test the result
    // even when the document has windows.
    return dynamic_cast<DatafileWindow *>(windowControllers().first());
}

bool DatafileDocument::readFromFile(const QString &path, const QString &type, QString *error)
{
    if (type != DatafileFile::TypeName) {
        if (error)
            *error = text("“%1” is not a Quarl Mobile Datafile.").arg(QFileInfo(path).fileName());
        return false;
    }
    DatafileFile::Contents contents;
    if (!DatafileFile::read(path, &contents, error))
        return false; // the objects held so far stay in place
    // The swap may release the last share of the old objects, so raw pointers taken earlier from
    // settings(), records() or catalog() must not be used after a read.
    m_settings = std::move(contents.settings);
    m_records = std::move(contents.records);
    m_catalog = std::move(contents.catalog);
    m_writer.setModel(m_settings, m_records, m_catalog);
    return true;
}

bool DatafileDocument::writeToFile(const QString &path, const QString &type, QString *error)
{
    // Writing the file this document wrote last takes the bytes that have not changed from it.
    return writeToFile(path, type, error, [this](const QString &path, const QVariantMap &root, QString *error) {
        const QString target = QFileInfo(path).absoluteFilePath();
        // The exchange empties m_lastWrite, so the old contents are input and the member is free
        // to receive the new ones. Two saves to /d/a.qmx let the second reuse the first; a
        // following write to /d/b.qmx starts from empty contents.
        DatafileFile::WrittenContents previous
            = target == m_lastWritePath ? std::exchange(m_lastWrite, {}) : DatafileFile::WrittenContents();
        const bool written = DatafileFile::rewriteContentsDictionary(path, root, previous, error, &m_lastWrite);
        // After a failure the path is empty and matches no absolute target, so the next write does
        // not build on contents that may not be on disk.
        m_lastWritePath = written ? target : QString();
        if (programEnding()) // the close-time write of the quit
            new DatafileFile::WrittenContents(std::move(previous)); // never deleted
        return written;
    });
}

bool DatafileDocument::writeToFile(
    const QString &path, const QString &type, QString *error, const ContentsWriter &write)
{
    if (type != DatafileFile::TypeName) {
        if (error)
            *error = text("Datafiles are written only as Quarl Mobile Datafiles.");
        return false;
    }
    // The edited record goes back into the records before the dictionary is built; otherwise its
    // latest text would be missing from the file. Without unsaved changes the window is left
    // alone.
    if (isDocumentEdited())
        if (DatafileWindow *window = editingWindow())
            window->storeEditedRecord();
    const QVariantMap root = DatafileFile::contentsDictionary(*m_settings, *m_records, *m_catalog);
    m_settings->setDatafileSettingsDidChange(false);
    m_settingsConfirmed = false;
    if (const auto &rebuild = datafilesMenuRebuilder(); rebuild && !datafilesMenuRebuildsHeld())
        HXRunLoop::afterDelay(0.1, rebuild);
    return write(path, root, error);
}

void DatafileDocument::makeWindowControllers()
{
    if (const auto &factory = windowControllerFactory()) {
        if (HXWindowController *controller = factory(this)) {
            addWindowController(controller);
            // The controller is added before prepare(), which expects a window that belongs to its
            // document, and the clone mark is set before it too.
            if (auto *window = dynamic_cast<DatafileWindow *>(controller)) {
                window->setIsClone(false);
                window->prepare();
            }
        }
    }
    // Cleared after the window is built, so settings touched while it was set up do not make a
    // freshly opened datafile look changed.
    m_settings->setDatafileSettingsDidChange(false);
}

bool DatafileDocument::saveDocument()
{
    // A datafile opened read-only is never written in place: Save turns into Save As.
    if (m_openedReadOnly)
        return saveDocumentAs();
    // Settings confirmed in the settings sheet are a change to save as well, without record changes.
    if (!isDocumentEdited() && !m_settingsConfirmed)
        return true;
    DatafileWindow *window = editingWindow();
    if (window && window->nowSyncing())
        return false;
    // An open cell edit is ended before the base class saves, so that its text can reach the
    // written records.
    if (window)
        window->endFieldEditing();
    if (!HXDocument::saveDocument())
        return false;
    // Only a save that happened makes the shown record clean.
    if (DatafileWindow *current = editingWindow())
        current->setCurrentRecordDirty(false);
    return true;
}

bool DatafileDocument::saveDocumentAs()
{
    if (m_settings->syncID().isEmpty())
        return HXDocument::saveDocumentAs();

    // A datafile paired for synchronisation: the copy saved is unpaired (saveAsPanelDidEnd).
    HXSavePanelRequest request;
    request.window = windowForSheet();
    request.title = text("Save As");
    request.prompt = text("Save As");
    request.requiredExtension = DatafileFile::Extension;
    request.typeDescription = DatafileFile::TypeName;
    request.canCreateDirectories = true;
    request.directory = datafilesFolderPath();
    request.proposedFileName = windowTitleForPanel();
    const QString path = HXDocumentController::runSavePanel(request);
    // An empty path means the panel was cancelled; it is passed on as code 0 and the method
    // returns false with nothing changed.
    return saveAsPanelDidEnd(path, path.isEmpty() ? 0 : 1);
}

QString DatafileDocument::windowTitleForPanel() const
{
    if (QWidget *window = windowForSheet())
        if (QString title = window->windowTitle().remove(QLatin1String("[*]")); !title.isEmpty())
            return title;
    return displayName();
}

bool DatafileDocument::saveAsPanelDidEnd(const QString &path, int returnCode)
{
    // All refusals come before the first change, so leaving here needs no restoring.
    if (returnCode != 1 || path.isEmpty() || refuseSaveOverOpenDocument(path))
        return false;

    // What a failed write must give back: the document stays paired on the file it came from.
    QVariantMap &dictionary = m_settings->mutableDictionary();
    const QString syncKey = QStringLiteral("SyncID");
    const QString deletedKey = QStringLiteral("DeletedRecords");
    // value() gives an invalid QVariant for a missing key, which lets the restore below tell
    // "absent" from "stored empty".
    const QVariant previousSyncID = dictionary.value(syncKey);
    const QVariant previousDeleted = dictionary.value(deletedKey);
    const QString previousFileName = fileName();
    const bool previousReadOnly = m_openedReadOnly;
    const bool previousSettingsChanged = m_settings->datafileSettingsDidChange();

    m_settings->setSyncID(QStringLiteral("")); // stored empty: "not paired"
    if (!m_settings->deletedIdentifiers().isEmpty())
        m_settings->setDeletedIdentifiers(QStringList());
    const QString target = QFileInfo(path).absoluteFilePath();
    setFileName(target);
    m_openedReadOnly = false;
    if (DatafileWindow *window = editingWindow())
        window->endFieldEditing();

    QString error;
    if (writeToFile(target, DatafileFile::TypeName, &error)) {
        noteFileOnDisk(); // the closing window's own write-back is no other program's change
        if (DatafileWindow *window = editingWindow())
            window->setCurrentRecordDirty(false);
        // This path calls writeToFile directly, so it does the bookkeeping of a save itself. The
        // change count is cleared before close() so that closing finds nothing unsaved. After
        // close() only the local target is used, since the document may be gone by then.
        updateChangeCount(ChangeCleared);
        close();
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(target, true);
        return true;
    }

    auto restore = [&dictionary](const QString &key, const QVariant &value) {
        // A key that was absent is removed again, not stored with an invalid value, so the
        // dictionary gets back its earlier entries.
        if (value.isValid())
            dictionary.insert(key, value);
        else
            dictionary.remove(key);
    };
    restore(syncKey, previousSyncID);
    restore(deletedKey, previousDeleted);
    setFileName(previousFileName);
    m_openedReadOnly = previousReadOnly;
    // Put back last: writeToFile clears this flag before it tries the write, and the failed
    // attempt must not hide settings that still need saving.
    m_settings->setDatafileSettingsDidChange(previousSettingsChanged);

    HXAlertRequest alert;
    alert.critical = true;
    alert.messageText = text("The datafile could not be saved as “%1”: %2").arg(QFileInfo(target).fileName(), error);
    alert.informativeText = text("Datafile cannot be saved, because you do not have permission.");
    alert.buttons = QStringList { text("OK") };
    HXDocumentController::runAlert(alert);
    return false;
}

bool DatafileDocument::revertToContentsOfFile(const QString &path, const QString &type, QString *error)
{
    // Commit a field edit in place: moving to another record first would auto-save the very changes
    // that the revert discards.
    if (DatafileWindow *window = editingWindow())
        window->endFieldEditing();
    if (!HXDocument::revertToContentsOfFile(path, type, error))
        return false;
    // The settings now come from the file, so an earlier confirmation no longer applies. The
    // notification follows the successful read, so observers find the new objects in place.
    m_settingsConfirmed = false;
    HXNotificationCenter::defaultCenter().post(QStringLiteral("RevertedDatafileWindow"), this);
    return true;
}

bool DatafileDocument::canCloseDocument()
{
    if (m_openedReadOnly || m_settings->readOnly())
        return true;
    return HXDocument::canCloseDocument();
}

void DatafileDocument::prepareSavePanel(HXSavePanelRequest &request) const
{
    request.directory = datafilesFolderPath();
}

QString DatafileDocument::requiredFileExtension() const
{
    return DatafileFile::Extension;
}

bool DatafileDocument::validateMenuItem(const QString &action) const
{
    if (!isDocumentCommand(action))
        return HXDocument::validateMenuItem(action);
    // While the window is syncing, all five document commands are disabled, printing included;
    // other actions have already gone to the base class.
    if (DatafileWindow *window = editingWindow(); window && window->nowSyncing())
        return false;
    if (action == QLatin1String("revertDocumentToSaved:"))
        return isDocumentEdited() && !fileName().isEmpty(); // a datafile never saved has nothing to go back to
    return true;
}

bool DatafileDocument::updateSettingsOnly()
{
    if (!m_settings->datafileSettingsDidChange() || m_lockedByAnotherCopy)
        return false;
    // A datafile never saved, or whose file has been removed, is not created by the close-time
    // write.
    if (fileName().isEmpty() || !QFileInfo::exists(fileName()))
        return false;
    QString error;
    bool written = false;
    if (!isDocumentEdited() && fileChangedOnDisk()) {
        // Another program wrote the file since it was read: writing the records held here over it
        // would drop whatever that program added.
        error = text("The file was changed by another application.");
    } else if (isDocumentEdited()) {
        // The user's record changes are still in memory, and a full write would save them, so only
        // the settings go to the file. This branch clears the changed flag itself; the full write
        // below does so inside writeToFile.
        written = DatafileFile::writeSettingsOnly(fileName(), *m_settings, &error);
        if (written)
            m_settings->setDatafileSettingsDidChange(false);
    } else {
        written = writeToFile(fileName(), DatafileFile::TypeName, &error);
    }
    if (written)
        noteFileOnDisk();
    else
        HXSystemLog::log(QStringLiteral("The settings of \"%1\" were not saved: %2").arg(fileName(), error));
    return written;
}

void DatafileDocument::updateAllWindows()
{
    // With a single window there is no clone to keep in step.
    if (windowControllers().size() < 2)
        return;
    for (HXWindowController *controller : windowControllers())
        if (auto *window = dynamic_cast<DatafileWindow *>(controller))
            window->reloadTables();
}

QVariantList DatafileDocument::arrayForFieldNames(const QStringList &names)
{
    return DatafileWriter::fieldDefinitions(names);
}

void DatafileDocument::addFieldNamesToDocument(const QStringList &names)
{
    if (!m_settings)
        return;
    m_settings->setFields(arrayForFieldNames(names));
    // Flag and notification come after the new list is set, so observers read the new fields.
    // Calling this with "Name" and then with "Phone" leaves only "Phone".
    m_settings->setDatafileSettingsDidChange(true);
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileFieldFormatChangedNotification"), this);
}
