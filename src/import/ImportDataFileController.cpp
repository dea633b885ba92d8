/*
 * Imports datafiles of older formats by two routes. Quarl 3 and Quarl 2 files are property lists,
 * which are written under a new name and opened as documents; Plus and Tandrix files are decoded
 * from their data fork and rebuilt record by record in a newly created datafile. importDatafile()
 * asks for the file and picks the route by kind. The Plus route ends through a notification:
 * convertQuarlPlusFile() registers for it, processQuarlPlusFile() posts the number of records
 * made, and importFinished() shows and saves the result, with s_target carrying the new window
 * between them.
 */
#include "ImportDataFileController.h"

#include "ImportWindow.h"

#include "ImportFrame.h"
#include "ImportStopKeys.h"
#include "categories/HXFileManagerCategories.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXProgressPump.h"
#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "import/formats/FolderWalk.h"
#include "import/formats/PlusFormat.h"
#include "import/formats/ResourceFork.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMainWindow>
#include <QSortFilterProxyModel>

#include <cerrno>
#include <new>
#include <optional>

namespace {

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

const QString ImportFinished = QStringLiteral("ImportFinished");
// A guarded pointer: it turns null when the window is destroyed, so importFinished() can test it.
QPointer<ImportWindow> s_target; // the new datafile of a Plus import
const QString ImportedRecordsKey = QStringLiteral("ImportedRecords");

/// Shows folders, and files whose extension is one of the types exactly (case counts); the empty type
/// admits names without an extension. A name filter would compare ignoring case.
class FileTypeFilter : public QSortFilterProxyModel
{
public:
    FileTypeFilter(QStringList types, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_types(std::move(types))
    {
    }

protected:
    // With a source other than a file system model there is nothing to judge by, and the row is
    // shown.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        auto *model = qobject_cast<QFileSystemModel *>(sourceModel());
        if (!model)
            return true;
        const QModelIndex index = model->index(row, 0, parent);
        // Folders pass whatever their names, or the user could not move through them to the file.
        if (model->isDir(index))
            return true;
        // The list is compared with case: "zQ" and "ZQ" are both among the Plus types and are
        // shown, while "zq" is in neither spelling and stays hidden.
        return m_types.contains(FolderWalk::extension(model->fileName(index)));
    }

private:
    QStringList m_types;
};

/// The records of a Plus text into `target`: each record made, stored and appended to the catalog, its
/// values by position, its text, then stamped modified. Answers how many were made.
int readPlusRecords(const QString &text, ImportWindow *target)
{
    const QVariantList fields = target->settings()->fields();
    QStringList identifiers;
    for (const QVariant &field : fields)
        identifiers.append(field.toMap().value(QStringLiteral("Identifier")).toString());
    // The reader is told how many fields there are because the values are matched to identifiers
    // by position below. A record with more values than identifiers would index past the end of
    // the list.
    PlusFormat::RecordReader reader(text, int(identifiers.size()));
    DatafileDocument *document = target->datafileDocument();
    // A stop request left from an earlier import would otherwise end this one after its first
    // record.
    ImportStopKeys::reset();
    QElapsedTimer sincePaint;
    sincePaint.start();
    PlusFormat::Record read;
    int made = 0;
    while (reader.next(&read)) {
        std::shared_ptr<RecordData> record = RecordData::record();
        document->records()->setRecord(record, record->identifier());
        target->catalog()->insertIdentifierAtEnd(record->identifier());
        // Empty values are passed over, so the record gets no entry for them, but they keep their
        // place: with values "a", "" and "c", the third still goes to the third field.
        for (qsizetype i = 0; i < read.values.size(); ++i)
            if (!read.values.at(i).isEmpty())
                record->setFieldText(identifiers.at(i), read.values.at(i));
        if (!read.text.isEmpty())
            record->setTextString(read.text);
        record->modified();
        ++made;
        // Tested after the record is complete and counted, so a stop keeps all that was made up to
        // then and leaves no half-filled record.
        if (reader.atEnd() || ImportStopKeys::stopRequested())
            break;
        // The loop keeps the main thread: the progress sheet is painted from here, without user input.
        if (sincePaint.elapsed() >= 100) {
            HXProgressPump::repaintNow();
            // Restarting after the repaint limits painting to about ten times a second, however
            // fast records are read.
            sincePaint.restart();
        }
    }
    return made;
}

void showAndFront(ImportWindow *target)
{
    if (QMainWindow *window = target->mainWindow()) {
        window->raise();
        window->activateWindow();
    }
}

} // namespace

const void *ImportDataFileController::classObject()
{
    // The address of this static is unique in the process and stays the same, so it can stand as
    // observer and as sender where no controller object is at hand. Its value is not used.
    static const char identity = 0;
    return &identity;
}

QString ImportDataFileController::startFolder(int kind)
{
    // The older folders are sought beside the current one by exchanging the folder's name within
    // the path. chooseFile() uses the result if such a folder exists.
    const QString folder = DatafileDocument::datafilesFolderPath();
    const QString current = QStringLiteral("Quarl 3 Datafiles");
    switch (kind) {
    case Quarl2:
        return FolderWalk::replacedIgnoringCase(folder, current, QStringLiteral("Quarl 2 Datafiles"));
    case QuarlPlus:
    case Tandrix:
        return FolderWalk::replacedIgnoringCase(folder, current, QStringLiteral("Quarl Datafiles"));
    default:
        return folder;
    }
}

QStringList ImportDataFileController::fileTypes(int kind)
{
    switch (kind) {
    case Quarl3:
        return { QStringLiteral("qu3") };
    case Quarl2:
        return { QStringLiteral("quarl") };
    case QuarlPlus:
        return { QStringLiteral("zQ"), QStringLiteral("ZQ"), QStringLiteral("ZQ1"), QStringLiteral("zQ1"),
            QStringLiteral("FF"), QStringLiteral("fields"), QStringLiteral("XJ"), QStringLiteral("XJ2"),
            QStringLiteral("XJ3"), QString() };
    case Tandrix:
        return { QStringLiteral("YV"), QStringLiteral("YV2"), QStringLiteral("yvmo"), QString() };
    default:
        // No types means that chooseFile() installs no filter.
        return {};
    }
}

QString ImportDataFileController::panelMessage(int kind)
{
    switch (kind) {
    case Quarl3:
        return text("Select an Quarl 3 Datafile to Import");
    case Quarl2:
        return text("Select an Quarl 2 Datafile to Import");
    case QuarlPlus:
        return text("Select a Datafile to Import");
    case Tandrix:
        return text("Select a Card Deck to Import");
    default:
        return text("Select a File to Import");
    }
}

QString ImportDataFileController::proposedName(const QString &path, int kind)
{
    // For Quarl 3, "Clients.qu3" is proposed as "Clients.qmx". Any other kind looks for ".quarl",
    // which suits Quarl 2, the one other kind that is copied.
    const QString old = kind == Quarl3 ? QStringLiteral(".qu3") : QStringLiteral(".quarl");
    return FolderWalk::replacedIgnoringCase(QFileInfo(path).fileName(), old, QStringLiteral(".qmx"));
}

QString ImportDataFileController::chooseFile(int kind)
{
    QFileDialog panel(nullptr, panelMessage(kind));
    panel.setObjectName(QStringLiteral("ImportDatafilePanel"));
    // A proxy model has no effect on the system's own file dialog, so the type filter needs Qt's.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setAccessibleName(panel.windowTitle());
    const QStringList types = fileTypes(kind);
    // The panel is the filter's parent and deletes it when it goes.
    if (!types.isEmpty())
        panel.setProxyModel(new FileTypeFilter(types, &panel));
    if (const QString folder = startFolder(kind); QFileInfo(folder).isDir())
        panel.setDirectory(folder);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    const QString chosen = panel.selectedFiles().first();
    // Follows symbolic links to the real file. The canonical path is empty for a file that does
    // not exist, and then the path is returned as chosen.
    const QString resolved = QFileInfo(chosen).canonicalFilePath();
    return resolved.isEmpty() ? chosen : resolved;
}

void ImportDataFileController::importDatafile(int kind, QObject *sender)
{
    s_sender = sender;
    const QString path = chooseFile(kind);
    if (path.isEmpty())
        return;
    switch (kind) {
    case Quarl3:
        convertQuarl3File(path);
        break;
    case Quarl2:
        convertQuarl2File(path);
        break;
    case QuarlPlus:
        convertQuarlPlusFile(path);
        break;
    case Tandrix:
        convertTandrix2File(path);
        break;
    default:
        break;
    }
}

void ImportDataFileController::convertQuarl3File(const QString &path)
{
    copyDatafile(path, Quarl3);
}

void ImportDataFileController::convertQuarl2File(const QString &path)
{
    copyDatafile(path, Quarl2);
}

// The source is checked and parsed in full before the save panel appears, so nobody is asked to
// name a copy of a file that cannot be used. Changes are made to the dictionary in memory and
// reach the disk in one write.
void ImportDataFileController::copyDatafile(const QString &path, int kind)
{
    // A file there that cannot be read says why: the system's reason, or the reader's. A missing one is
    // passed over, and so is a property list that is not a dictionary.
    if (const int error = HXFileManagerCategories::regularFileReadError(path); error != 0) {
        if (error != ENOENT)
            ImportFrame::showCannotReadAlert(path, HXFileManagerCategories::readErrorText(error));
        return;
    }
    HXPropertyList::ReadError readError;
    const QVariant contents = HXPropertyList::readFile(path, &readError);
    if (!contents.isValid()) {
        ImportFrame::showCannotReadAlert(path, readError.message);
        return;
    }
    if (contents.typeId() != QMetaType::QVariantMap)
        return;
    QVariantMap root = contents.toMap();
    HXSavePanelRequest request;
    request.title = text("Import Quarl Desk Datafile");
    request.directory = DatafileDocument::datafilesFolderPath();
    request.proposedFileName = proposedName(path, kind);
    request.requiredExtension = DatafileFile::Extension;
    request.typeDescription = DatafileFile::TypeName;
    request.canCreateDirectories = true;
    const QString target = HXDocumentController::runSavePanel(request);
    if (target.isEmpty())
        return;
    if (kind == Quarl3) {
        // The copy is not paired with the phone the original was synchronised with.
        const QString settingsKey = DatafileFile::SettingsKey;
        if (root.value(settingsKey).typeId() == QMetaType::QVariantMap) {
            // Maps are values, so this is a copy of the nested settings. It has to be put back
            // under its key, or the emptied "SyncID" would not reach the written file.
            QVariantMap settings = root.value(settingsKey).toMap();
            settings.insert(QStringLiteral("SyncID"), QString());
            root.insert(settingsKey, settings);
        }
    }
    DatafileFile::makeStorable(root);
    QString error;
    // A failed write ends the import here: the menu is not rebuilt and no document is opened.
    if (!HXPropertyList::writeFile(target, root, &error)) {
        HXAlert::runModal(HXAlert::Warning,
            text("The datafile “%1” could not be written.").arg(QFileInfo(target).fileName()), error, text("OK"));
        return;
    }
    if (ImportApplication *controller = ImportApplication::shared())
        controller->setupDatafilesMenu();
    HXDocumentController &documents = HXDocumentController::sharedDocumentController();
    if (!documents.openDocumentWithContentsOfFile(target, true, &error))
        documents.presentOpenError(target, error);
}

void ImportDataFileController::convertQuarlPlusFile(const QString &path)
{
    const ResourceFork::Forks forks = ResourceFork::read(path);
    // Checked before the datafile is created, so an unreadable or empty file leaves no new window
    // behind. A resource fork alone is not enough, since the records are in the data fork.
    if (!forks.readable || forks.dataFork.isEmpty()) {
        ImportFrame::showEmptyImportReport();
        return;
    }
    // The field names come from the forks and are needed first, because the new datafile is made
    // with them.
    const QStringList names = PlusFormat::fieldNamesOfForks(forks);
    ImportWindow *target = ImportFrame::createNewImportedDatafile(names, QString());
    if (!target)
        return;
    s_target = target;
    // The observer must be in place before the call below, which posts the notification as its
    // last step.
    HXNotificationCenter::defaultCenter().addObserver(
        classObject(), ImportFinished, classObject(), [](const HXNotification &note) { importFinished(note); });
    // Handing over the forks saves a second reading of the file. They are a local of this method,
    // valid for the length of the call.
    processQuarlPlusFile(path, target, &forks);
}

// Both pointers may be null: without a target the front datafile takes the records, and without
// forks the file is read here.
void ImportDataFileController::processQuarlPlusFile(
    const QString &path, ImportWindow *target, const ResourceFork::Forks *forks)
{
    if (!target)
        target = ImportFrame::frontDatafile();
    if (!target)
        return;
    // The import holds the writer: no exchange starts while it runs.
    const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);
    target->startIndeterminateProgressPanel(text("Importing..."));
    std::optional<ResourceFork::Forks> read;
    // The optional owns the forks read here and the pointer refers into it, so the code below need
    // not know whose they are.
    if (!forks)
        forks = &read.emplace(ResourceFork::read(path));
    // Every byte is a character in Mac OS Roman, 0x06 the separator: a data fork without one is reported
    // before it is decoded. A text larger than the memory left is a file that cannot be read.
    QString contents;
    if (forks->dataFork.contains(char(PlusFormat::RecordSeparator))) {
        try {
            contents = PlusFormat::fromMacRoman(forks->dataFork);
        } catch (const std::bad_alloc &) {
            // The empty text has no separator, so running out of memory ends in the same report as
            // a file without records.
            contents = QString();
        }
    }
    // Frees the raw bytes once the text is decoded, before the records take their share of memory.
    // When the file was read here, forks points at nothing from now on and must not be used.
    read.reset();
    int made = 0;
    // Asked of the decoded text, so it catches both a data fork without a separator and a failed
    // decoding.
    if (!contents.contains(QChar(PlusFormat::RecordSeparator))) {
        target->endIndeterminateProgressPanel();
        ImportFrame::showEmptyImportReport();
    } else {
        made = readPlusRecords(contents, target);
        target->catalog()->rebuildSelectedIdentifiers();
        target->selectAllRecords();
        target->endIndeterminateProgressPanel();
        // Away from the empty record the datafile was made with, which goes, and back to the first.
        target->goToNextRecord();
        target->goToFirstRecord();
        target->setDatafileChanged();
        target->setLastHitField(-1);
    }
    // Posted on both paths, with 0 after an empty report, so that the observer gets its call and
    // can be removed.
    HXNotificationCenter::defaultCenter().post(ImportFinished, classObject(), { { ImportedRecordsKey, made } });
}

void ImportDataFileController::importFinished(const HXNotification &notification)
{
    if (notification.object != classObject())
        return;
    // The registration serves one import. Left in place, it would still be there when the next
    // import adds its own.
    HXNotificationCenter::defaultCenter().removeObserver(classObject());
    // A file without records was reported; its new datafile stays open, unsaved.
    if (notification.userInfo.value(ImportedRecordsKey).toInt() == 0)
        return;
    // Half a second for the window to settle, painting but taking no input.
    HXProgressPump::waitTicks(30);
    ImportWindow *target = ImportFrame::frontDatafile();
    if (!target)
        target = s_target; // no datafile window is main (none has been activated yet)
    if (!target)
        return;
    // With nothing selected there is no record to go to, so one is added and the datafile is not
    // saved.
    if (target->catalog()->countSelected() > 0) {
        target->goToFirstRecord();
        target->goToNextRecord();
        target->goToFirstRecord();
        showAndFront(target);
        if (DatafileDocument *document = target->datafileDocument())
            document->saveDocument();
    } else {
        target->addRecord();
    }
}

// The datafile is made before the file is read, without field names, since a card is plain text
// and fills no fields. Each exit after the progress panel has started has to end it.
void ImportDataFileController::convertTandrix2File(const QString &path)
{
    ImportWindow *target = ImportFrame::createNewImportedDatafile({}, QString());
    if (!target)
        return;
    // The import holds the writer: no exchange starts while it runs.
    const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);
    target->startIndeterminateProgressPanel(text("Importing..."));
    const ResourceFork::Forks forks = ResourceFork::read(path);
    if (!forks.readable || forks.dataFork.isEmpty()) {
        target->endIndeterminateProgressPanel();
        ImportFrame::showEmptyImportReport();
        return;
    }
    // No value means that the text could not be split as a deck, which is told apart from a list
    // of cards.
    const std::optional<QStringList> cards = CardDeck::split(PlusFormat::fromMacRoman(forks.dataFork));
    if (!cards) {
        target->endIndeterminateProgressPanel();
        target->addRecord();
        ImportFrame::showEmptyImportReport();
        return;
    }
    DatafileDocument *document = target->datafileDocument();
    for (const QString &card : *cards) {
        std::shared_ptr<RecordData> record = RecordData::record();
        document->records()->setRecord(record, record->identifier());
        target->catalog()->insertIdentifierAtEnd(record->identifier());
        record->modified();
        // An empty card still becomes a record, just without text, so the number of records equals
        // the number of cards.
        if (!card.isEmpty())
            record->setTextString(card);
    }
    target->setDatafileChanged();
    target->setLastHitField(-1);
    // The records were appended to the catalog directly, so the selection is rebuilt from it
    // before all of them are selected.
    target->catalog()->rebuildSelectedIdentifiers();
    target->selectAllRecords();
    // The empty record the datafile was made with.
    target->deleteRecordWithoutWarning();
    // The progress panel is ended before the window comes to the front and the new datafile is
    // saved.
    target->endIndeterminateProgressPanel();
    showAndFront(target);
    document->saveDocument();
}
