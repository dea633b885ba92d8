/*
 * Converts a whole tree of older datafiles into the datafiles folder, keeping its subfolders. For
 * each file the walk reads the text and field names, fills a new untitled document record by
 * record, writes it to its target and closes it before the next file. Two pieces of state tie the
 * steps together: `m_writes`, the batch that collects the written files until they are committed
 * together, and `g_abort`, which carries a stop request from the record loop back up to the walk.
 */
#include "ImportQuarlDatafilesFolder.h"

#include "ImportWindow.h"

#include "ImportStopKeys.h"
#include "categories/HXTextReading.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "import/formats/DurableWriteBatch.h"
#include "import/formats/FolderWalk.h"
#include "import/formats/PlusFormat.h"
#include "import/formats/ResourceFork.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

std::unique_ptr<ImportQuarlDatafilesFolder> ImportQuarlDatafilesFolder::controller()
{
    return std::make_unique<ImportQuarlDatafilesFolder>();
}

QString ImportQuarlDatafilesFolder::plusFolderPath()
{
    // A path ending in "Quarl 3 Datafiles" gives its neighbour "Quarl Datafiles". A path without
    // that name comes back unchanged, which convertFolder takes as the sign to do nothing.
    return FolderWalk::replacedIgnoringCase(DatafileDocument::datafilesFolderPath(), QStringLiteral("Quarl 3 Datafiles"),
        QStringLiteral("Quarl Datafiles"));
}

QVariantList ImportQuarlDatafilesFolder::arrayForFieldNames(const QStringList &names)
{
    return DatafileDocument::arrayForFieldNames(names);
}

void ImportQuarlDatafilesFolder::importQuarlDatafilesFolder()
{
    // A stop requested in an earlier run would otherwise end this one as well.
    g_abort = false;
    convertFolder();
}

void ImportQuarlDatafilesFolder::convertAllPlusDatafilesDidEnd(int returnCode)
{
    if (returnCode == 1)
        convertFolder();
}

void ImportQuarlDatafilesFolder::convertFolder()
{
    const QString folder = plusFolderPath();
    // Without "Quarl 3 Datafiles" in its path the datafiles folder would be converted into itself.
    if (folder == DatafileDocument::datafilesFolderPath() || !QFileInfo::exists(folder))
        return;
    ImportApplication *application = ImportApplication::shared();
    if (application)
        application->startIndeterminateProgressPanel(text("Importing..."));
    // The hold must be paired with the release below, so no early return may be put between them.
    DatafileDocument::holdDatafilesMenuRebuilds(true);
    DurableWriteBatch writes;
    // The pointer refers to a local and is valid only during the walk. It is reset before the
    // batch goes out of scope; while it is null, a single file is written directly instead.
    m_writes = &writes;
    convertDataPlusDirectory(folder);
    m_writes = nullptr;
    // Every converted datafile is on the disk under its name before the conversion is over.
    writes.commit();
    // Released only after the commit and before the menu is set up, so that the menu finds the
    // converted datafiles under their final names.
    DatafileDocument::holdDatafilesMenuRebuilds(false);
    if (application) {
        application->endIndeterminateProgressPanel();
        application->setupDatafilesMenu();
    }
}

void ImportQuarlDatafilesFolder::convertDataPlusDirectory(const QString &folder)
{
    ImportApplication *application = ImportApplication::shared();
    FolderWalk walk(FolderWalk::Kind::PlusFolder, DatafileDocument::datafilesFolderPath());
    walk.onFile = [&](const FolderWalk::File &file) {
        if (application)
            application->incrementProgressPanel(text("Importing Datafile...  %1").arg(file.count));
        convertSingleQuarlPlusDatafile(file.path, file.mirrorFolder);
    };
    // The walk cannot see the stop keys itself. The record loop inside onFile sets the flag, and
    // the walk learns of it here.
    walk.stopRequested = [this] { return g_abort; };
    // Clears what was pressed before the walk, so that only a key pressed during it counts.
    ImportStopKeys::reset();
    walk.walk(folder);
}

void ImportQuarlDatafilesFolder::convertSingleQuarlPlusDatafile(const QString &path, const QString &mirrorFolder)
{
    QString target = DatafileDocument::datafilesFolderPath() + QLatin1Char('/');
    if (!mirrorFolder.isEmpty())
        target += mirrorFolder + QLatin1Char('/');
    // The extension is added to the whole old name and replaces nothing: "Clients.old" in the
    // mirror folder "Work" becomes "Work/Clients.old" followed by a dot and the extension. The
    // batch is asked as well as the disk below, because a file it holds may not be there under its
    // name yet.
    target += QFileInfo(path).fileName() + QLatin1Char('.') + DatafileFile::Extension;
    // A datafile converted by an earlier run may have been edited since: it stays.
    if (QFileInfo::exists(target) || (m_writes && m_writes->holds(target)))
        return;
    // A file without a readable, non-empty data fork gives no datafile at all, whereas text
    // without any records still gives one with a single empty record.
    const ResourceFork::Forks forks = ResourceFork::read(path);
    if (!forks.readable || forks.dataFork.isEmpty())
        return;
    const std::optional<QString> contents = HXTextReading::decodeUtf8OrMacRoman(forks.dataFork);
    if (!contents || contents->isEmpty())
        return;
    createNewImportedDatafile(PlusFormat::fieldNamesOfForks(forks), *contents, target);
}

void ImportQuarlDatafilesFolder::createNewImportedDatafile(
    const QStringList &names, const QString &contents, const QString &target)
{
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openUntitledDocumentOfType(DatafileFile::TypeName, false));
    if (!document)
        return;
    ImportWindow *window = ImportWindow::of(document->windowControllers().value(0));
    // The document is already open at this point, so it is closed again before giving up.
    if (!document->settings() || !window) {
        document->close();
        return;
    }
    // The fields come first: the empty record is made with them, and processQuarlPlusFile reads
    // their identifiers back from the settings.
    document->settings()->setFields(arrayForFieldNames(names));
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileFieldFormatChangedNotification"), document);
    window->addRecord();
    processQuarlPlusFile(contents, window);
    QString error;
    if (m_writes) {
        // The document prepares its contents and hands them to this function, which passes them to
        // the batch in place of a direct write.
        document->writeToFile(target, DatafileFile::TypeName, &error,
            [this](const QString &path, const QVariantMap &root, QString *writeError) {
                // Writing a large datafile takes a while: on a thread of its own, the panel painted.
                bool written = false;
                const auto write = [&] {
                    const QByteArray xml = HXPropertyList::writeXml(root, writeError);
                    // Empty XML counts as a failed write and never reaches the batch, so no empty
                    // file can take the target's name.
                    written = !xml.isEmpty() && m_writes->write(path, xml, writeError);
                };
                if (ImportApplication *application = ImportApplication::shared())
                    application->runKeepingProgressPanelPainted(write);
                else
                    write();
                return written;
            });
    } else {
        document->writeToFile(target, DatafileFile::TypeName, &error);
    }
    // Closed documents go at once, not when the walk is over: a thousand hidden windows left waiting
    // would slow every notification and window lookup that follows.
    QList<QPointer<QObject>> closing { document };
    // Controllers and windows are collected before close(), since they may not be reachable
    // through the document afterwards.
    for (HXWindowController *controller : document->windowControllers()) {
        closing.append(controller);
        closing.append(controller->window());
    }
    document->close();
    // Runs the deletions that close() has queued for these objects. Deleting one may take others
    // with it, so each weak pointer is tested just before its turn.
    for (const QPointer<QObject> &object : std::as_const(closing))
        if (object)
            QCoreApplication::sendPostedEvents(object, QEvent::DeferredDelete);
}

void ImportQuarlDatafilesFolder::processQuarlPlusFile(const QString &contents, ImportWindow *controller)
{
    const QVariantList fields = controller->settings()->fields();
    QStringList identifiers;
    for (const QVariant &field : fields)
        identifiers.append(field.toMap().value(QStringLiteral("Identifier")).toString());
    // The reader is given the number of fields. The loop below looks up identifiers by position
    // without a check of its own, so a record must not carry more values than that.
    PlusFormat::RecordReader reader(contents, int(identifiers.size()));
    if (!reader.hasRecords())
        return; // the datafile keeps the one empty record it was made with
    DatafileDocument *document = controller->datafileDocument();
    ImportApplication *application = ImportApplication::shared();
    PlusFormat::Record read;
    while (reader.next(&read)) {
        if (application)
            application->keepProgressPanelPainted();
        std::shared_ptr<RecordData> record = RecordData::record();
        // Both steps are needed: the first stores the record under its identifier, the second
        // gives it a place at the end of the catalog.
        document->records()->setRecord(record, record->identifier());
        controller->catalog()->insertIdentifierAtEnd(record->identifier());
        record->modified();
        // Empty values are skipped, so those fields stay as they are in a new record.
        for (qsizetype i = 0; i < read.values.size(); ++i)
            if (!read.values.at(i).isEmpty())
                record->setFieldText(identifiers.at(i), read.values.at(i));
        if (!read.text.isEmpty())
            record->setTextString(read.text);
        // Tested before the stop keys, so `g_abort` is set here only when records of this file are
        // still unread.
        if (reader.atEnd())
            break;
        // Stopping keeps the records read so far: the steps after the loop still run and the
        // caller still writes this datafile, then the walk ends.
        if (ImportStopKeys::stopRequested()) {
            g_abort = true;
            break;
        }
    }
    // Done once after the loop, when the catalog has every identifier, instead of once for each
    // record.
    controller->catalog()->rebuildSelectedIdentifiers();
    controller->selectAllRecords();
    controller->goToNextRecord();
    controller->goToFirstRecord();
    controller->setDatafileChanged();
    controller->setLastHitField(-1);
}
