#pragma once

#include "controllers/HXActionRouter.h"
#include "controllers/HXDocument.h"
#include "datafile/DatafileFile.h"
#include "datafile/DatafileWriter.h"

#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class DatafileSettingsData;
class DatafileRecordsData;
class RecordData;
class SubsetSortedData;

/// What a datafile document needs of the windows it shows (the editor window controller provides it).
/// The first window controller is the editing window; any other is a read-only clone.
class DatafileWindow
{
public:
    virtual ~DatafileWindow() = default;

    /// Marks the window as the editing window (false) or a clone (true); set before `prepare`.
    virtual void setIsClone(bool clone) = 0;
    /// Builds the window once it belongs to its document.
    virtual void prepare() = 0;
    /// The syncing state of the window of a synchronisation's downloaded copy.
    virtual bool nowSyncing() const = 0;
    /// When a field cell is being edited in the window's table: ends the edit and focuses the find box.
    virtual void endFieldEditing() = 0;
    /// Writes the record being edited back into the records, staying on it (`saveIfDifferentRecord`
    /// with none).
    virtual void storeEditedRecord() = 0;
    /// The shown record's dirty mark (`setCurrentRecordDirty`).
    virtual void setCurrentRecordDirty(bool dirty) = 0;
    /// Reloads the window's tables.
    virtual void reloadTables() = 0;
};

/// The document of one open datafile: its settings, records and catalog, read from and written to a
/// datafile file (see DatafileFile), with the datafile's own rules for Save, Save As, Revert and
/// closing.
///
/// For the editor window: `settings()`, `records()`, `catalog()` and their setters; `openedReadOnly()`;
/// `windowControllers()` (the first is the editing window); `saveDocument()`, `saveDocumentAs()`,
/// `revertDocumentToSaved()`; `isDocumentEdited()` and `updateChangeCount()` for the unsaved-changes
/// mark; `updateSettingsOnly()` as the editing window closes.
class DatafileDocument : public HXDocument, public HXResponder
{
    Q_OBJECT

public:
    /// Makes the editing window's controller for a document (the editor installs it). Without one the
    /// document shows no window.
    using WindowControllerFactory = std::function<HXWindowController *(DatafileDocument *)>;

    /// Registers the datafile type ("Quarl Mobile Datafile", "qmx") with the shared document controller.
    static void registerDocumentType();
    static void setWindowControllerFactory(WindowControllerFactory factory);
    /// Called 0.1 s after each full write: the application controller rebuilds its Datafiles menu there.
    static void setDatafilesMenuRebuilder(std::function<void()> rebuild);
    /// While held, full writes start no rebuild: a conversion writing many files rebuilds once itself.
    static void holdDatafilesMenuRebuilds(bool hold);
    /// The datafiles folder: the user default `DatafilesFolderPath`, "~" expanded, links resolved.
    static QString datafilesFolderPath();
    /// A document command ("printDocument:", "runPageLayout:") that a later subsystem carries out for
    /// every datafile document; enabled as `validateMenuItem` says.
    using DocumentCommand = std::function<void(DatafileDocument *document, QAction *sender)>;
    static void setDocumentCommand(const QString &action, DocumentCommand command);
    bool respondsToAction(const QString &action) const override;
    bool validateUserInterfaceItem(QAction *item) override;
    void performAction(QAction *item) override;

    /// An untitled datafile: default settings, no records, a catalog over them.
    explicit DatafileDocument(QObject *parent = nullptr);
    ~DatafileDocument() override;

    const std::shared_ptr<DatafileSettingsData> &datafileSettings() const { return m_settings; }
    void setDatafileSettings(std::shared_ptr<DatafileSettingsData> settings);
    const std::shared_ptr<DatafileRecordsData> &datafileRecords() const { return m_records; }
    void setDatafileRecords(std::shared_ptr<DatafileRecordsData> records);
    const std::shared_ptr<SubsetSortedData> &datafileCatalog() const { return m_catalog; }
    void setDatafileCatalog(std::shared_ptr<SubsetSortedData> catalog);
    // Short forms of the three accessors.
    DatafileSettingsData *settings() const { return m_settings.get(); }
    DatafileRecordsData *records() const { return m_records.get(); }
    SubsetSortedData *catalog() const { return m_catalog.get(); }
    /// The writer of records on the three objects: imports, merges and the exchange write through it.
    DatafileWriter *writer() { return &m_writer; }
    const DatafileWriter *writer() const { return &m_writer; }

    /// Opened read-only: by its "ReadOnly" setting, by another copy's lock file, or as a
    /// synchronisation's downloaded copy.
    bool openedReadOnly() const { return m_openedReadOnly; }
    void setOpenedReadOnly(bool readOnly) { m_openedReadOnly = readOnly; }
    /// The editing window found the datafile locked by another copy as it opened it: the close-time
    /// write leaves the file alone.
    bool lockedByAnotherCopy() const { return m_lockedByAnotherCopy; }
    void setLockedByAnotherCopy(bool locked) { m_lockedByAnotherCopy = locked; }

    /// Settings were confirmed in the settings sheet since the last write: Save writes them even
    /// without record changes (the view geometry alone does not count).
    bool settingsConfirmed() const { return m_settingsConfirmed; }
    void setSettingsConfirmed(bool confirmed) { m_settingsConfirmed = confirmed; }

    /// The editing window (the first window controller), when it is a datafile window.
    DatafileWindow *editingWindow() const;

    bool readFromFile(const QString &path, const QString &type, QString *error) override;
    /// The full write. Stores the record being edited first when the datafile has unsaved changes.
    bool writeToFile(const QString &path, const QString &type, QString *error) override;
    /// The same full write with the finished contents handed to `write` (a batch that syncs many
    /// files at once) instead of written atomically in place.
    using ContentsWriter = std::function<bool(const QString &path, const QVariantMap &root, QString *error)>;
    bool writeToFile(const QString &path, const QString &type, QString *error, const ContentsWriter &write);
    void makeWindowControllers() override;

    bool saveDocument() override;
    bool saveDocumentAs() override;
    /// End of the Save As panel of a datafile paired for synchronisation (`returnCode` 1: Save).
    bool saveAsPanelDidEnd(const QString &path, int returnCode);
    bool revertToContentsOfFile(const QString &path, const QString &type, QString *error) override;
    /// Read-only datafiles close without the save question (their unsaved changes are discarded).
    bool canCloseDocument() override;
    void prepareSavePanel(HXSavePanelRequest &request) const override;
    QString requiredFileExtension() const override;
    bool validateMenuItem(const QString &action) const override;

    /// The close-time write, as the editing window closes: the settings alone when record changes were
    /// declined, else the whole datafile. Returns whether it wrote.
    bool updateSettingsOnly();
    /// With more than one window, every window reloads its tables.
    void updateAllWindows();

    // Address blocks (DatafileDocument+AddressBlock.cpp). Positions are indexes into the selection.
    /// The block of the record at `index`, from its free-form text or from the field layout by the
    /// settings' "AddressInText"; "" when there is no record there.
    QString addressBlockAtIndex(int index) const;
    QString freeformAddressBlockForRecord(const RecordData *record) const;
    QString fieldBasedAddressBlockForRecord(int index) const;
    /// The value of the first field named `name` in the record at `index`; none when no field has
    /// that name or the value is missing or empty.
    std::optional<QString> contentOfField(const QString &name, int index) const;
    static int lineFollowingLineWithString(const QString &marker, const QString &text);

    /// One new field definition per name: a new "Identifier", the "Name" and "Width" 150.0.
    static QVariantList arrayForFieldNames(const QStringList &names);
    /// Replaces the settings' "Fields" with definitions for `names`, marks the settings changed and posts
    /// "DatafileFieldFormatChangedNotification".
    void addFieldNamesToDocument(const QStringList &names);

private:
    QString windowTitleForPanel() const;

    std::shared_ptr<DatafileSettingsData> m_settings;
    std::shared_ptr<DatafileRecordsData> m_records;
    std::shared_ptr<SubsetSortedData> m_catalog;
    DatafileWriter m_writer;
    bool m_openedReadOnly = false;
    bool m_lockedByAnotherCopy = false;
    bool m_settingsConfirmed = false;
    // The last full write and its file, so that the close-time write after a save encodes only the settings.
    DatafileFile::WrittenContents m_lastWrite;
    QString m_lastWritePath;
};
