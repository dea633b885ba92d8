/*
 * Turns a browser's bookmarks file into records of category, title and URL. The file is read
 * before the options dialog opens, and its content waits in a member together with the browser's
 * tag until importBookmarksFileDidEnd() runs. The tag decides the route both times: a property
 * list is parsed into a map at once, while HTML is kept as text and scanned after the dialog is
 * confirmed. Both routes then fill either a new datafile or the front one while holding its
 * writer.
 */
#include "ImportBookmarksController.h"

#include "ImportWindow.h"

#include "ImportFrame.h"
#include "categories/HXFileManagerCategories.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"
#include "formats/BookmarkReaders.h"
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

QStringList bookmarkFieldNames()
{
    return { text("Category"), text("Title"), text("URL") };
}
} // namespace

// The folders are relative and are joined to the home folder at the end. The other browsers get an
// empty string, which leaves the open panel's directory unset.
QString ImportBookmarksController::startFolder(int tag)
{
    QString folder;
    switch (tag) {
    case Safari:
        folder = QStringLiteral("Library/Safari/");
        break;
    case Camino:
        folder = QStringLiteral("Library/Application Support/Camino/");
        break;
    case Demeter:
        folder = QStringLiteral("Library/Demeter/");
        break;
    case InternetExplorer:
        folder = QStringLiteral("Library/Preferences/Explorer/");
        break;
    default:
        return QString();
    }
    return QDir::home().filePath(folder);
}

void ImportBookmarksController::importBookmarksFile(QObject *sender, int tag)
{
    m_sender = sender;
    m_client = tag;
    HXOpenPanelRequest request;
    request.title = text("Select a Bookmarks File to Import");
    request.extensions = QStringList { readsPropertyList(tag) ? QStringLiteral("plist") : QStringLiteral("html") };
    // The original browsers' folders exist here only where their files were copied over.
    const QString folder = startFolder(tag);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        request.directory = folder;
    request.allowsMultipleSelection = false;
    const QStringList chosen = HXDocumentController::runOpenPanel(request);
    if (chosen.isEmpty())
        return;
    importBookmarksFileAtPath(sender, tag, chosen.first());
}

void ImportBookmarksController::importBookmarksFileAtPath(QObject *sender, int tag, const QString &path)
{
    m_sender = sender;
    m_client = tag;
    // Both contents are emptied first, since just one of them is filled below and the other must
    // not keep text or bookmarks of an earlier file.
    m_bookmarksDictionary.clear();
    m_bookmarksFileContent.clear();
    bool read = false;
    if (readsPropertyList(tag)) {
        HXPropertyList::ReadError readError;
        const QVariant root = HXPropertyList::readFile(path, &readError);
        if (root.typeId() == QMetaType::QVariantMap) {
            m_bookmarksDictionary = root.toMap();
            // An empty dictionary counts as unread, like a root that is no dictionary, and leads
            // to the same report unless one of the two causes below applies.
            read = !m_bookmarksDictionary.isEmpty();
        }
        // The specific causes are tested before the general one: lack of memory gets its own
        // alert, a refused permission ends the import here, and whatever is left falls through to
        // the empty report.
        if (!read && HXFileManagerCategories::isOutOfMemoryError(readError.systemError)) {
            ImportFrame::showCannotReadAlert(path, HXFileManagerCategories::readErrorText(readError.systemError));
            return;
        }
        if (!read && ImportFrame::refusedPermission(path))
            return;
    } else {
        const std::optional<QString> content = ImportFrame::readTextSource(path);
        if (!content)
            return;
        m_bookmarksFileContent = *content;
        read = true;
    }
    if (!read) {
        ImportFrame::showEmptyImportReport();
        return;
    }
    // The condition handed over holds for a window whose current record has exactly three fields,
    // as many as a bookmark fills.
    beginImportDialog(
        sender, [](ImportWindow *front) { return front->currentRecordNumberOfFields() == 3; },
        [](HXSheetController *sheet, int returnCode, const QVariant &) {
            // The cast relies on the sheet given to the callback being the controller that began
            // the dialog.
            static_cast<ImportBookmarksController *>(sheet)->importBookmarksFileDidEnd(returnCode);
        });
}

void ImportBookmarksController::importBookmarksFileDidEnd(int returnCode)
{
    if (returnCode == OkayReturn) {
        // Tags 5 to 7 go to the property-list import, 4 to OmniWeb's, and every other tag to the
        // plain HTML import.
        if (readsPropertyList(m_client))
            importPListBookmarks(m_client);
        else if (m_client == OmniWeb)
            importOmniWebBookmarks();
        else
            importHtmlBookmarks();
    }
    // Cleared after a cancel as well as after an import, so a large file's content is not held
    // until the next one.
    m_bookmarksDictionary.clear();
    m_bookmarksFileContent.clear();
}

void ImportBookmarksController::importPListBookmarks(int tag)
{
    // Safari's dictionary has a reader of its own; Camino and Demeter, the other two property-list
    // tags, share one.
    const QList<BookmarkReaders::Bookmark> bookmarks = tag == Safari
        ? BookmarkReaders::processSafariBookmarks(m_bookmarksDictionary)
        : BookmarkReaders::processCaminoDemeterBookmarks(m_bookmarksDictionary);
    // Tested before a target is chosen, so an empty list neither creates a datafile nor touches
    // the front one. The HTML import makes its target first.
    if (bookmarks.isEmpty()) {
        ImportFrame::showEmptyImportReport(); // nothing is made
        return;
    }
    // Kept for the end of the import, so that the choice that made the datafile is also the one
    // that has it brought forward and saved.
    const bool createNew = createNewIsOn();
    ImportWindow *target
        = createNew ? ImportFrame::createNewImportedDatafile(bookmarkFieldNames(), QString()) : frontDatafile();
    if (!target)
        return;
    // The import holds the writer: no exchange starts while it runs.
    const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);
    target->startIndeterminateProgressPanel(text("Importing..."));
    ImportFrame::resetFreeformTextView(target);
    const QVariantList fields = target->settings()->fields();
    for (const BookmarkReaders::Bookmark &bookmark : bookmarks) {
        std::shared_ptr<RecordData> record = ImportFrame::addImportedRecord(target);
        ImportFrame::storeValues(*record, fields, { bookmark.category, bookmark.title, bookmark.url });
        record->modified();
    }
    target->endIndeterminateProgressPanel();
    ImportFrame::finishImport(target, mergeIntoCurrentIsOn());
    if (createNew)
        ImportFrame::bringToFrontAndSave(target);
}

void ImportBookmarksController::importHtmlBookmarks()
{
    importHtml(false);
}

void ImportBookmarksController::importOmniWebBookmarks()
{
    importHtml(true);
}

// Both HTML imports run through here; the flag selects the way of scanning and whether records are
// stamped as modified.
void ImportBookmarksController::importHtml(bool omniWeb)
{
    const bool createNew = createNewIsOn();
    ImportWindow *target
        = createNew ? ImportFrame::createNewImportedDatafile(bookmarkFieldNames(), QString()) : frontDatafile();
    if (!target)
        return;
    // The import holds the writer: no exchange starts while it runs.
    const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);
    target->startIndeterminateProgressPanel(text("Importing..."));
    const QVariantList fields = target->settings()->fields();
    QStringList identifiers;
    for (const QVariant &field : fields)
        identifiers.append(field.toMap().value(QStringLiteral("Identifier")).toString());
    // Gives exactly three entries, so the fixed positions below are valid. A datafile with two
    // fields gets an empty third identifier, and the URL is then skipped; fields after the third
    // are left alone. Position decides, not the field's name.
    identifiers.resize(3);

    const QList<BookmarkReaders::Bookmark> bookmarks
        = BookmarkReaders::scanHtmlBookmarks(m_bookmarksFileContent, omniWeb);
    for (const BookmarkReaders::Bookmark &bookmark : bookmarks) {
        std::shared_ptr<RecordData> record = ImportFrame::addImportedRecord(target);
        // Outside any folder the category field is left out, not stored empty.
        if (bookmark.hasCategory && !identifiers.at(0).isEmpty())
            record->setFieldText(identifiers.at(0), bookmark.category);
        if (!identifiers.at(1).isEmpty())
            record->setFieldText(identifiers.at(1), bookmark.title);
        if (!identifiers.at(2).isEmpty())
            record->setFieldText(identifiers.at(2), bookmark.url);
        // OmniWeb's records keep the stamps of their making and are not marked for synchronisation.
        if (!omniWeb)
            record->modified();
    }
    target->endIndeterminateProgressPanel();
    // By now the target exists, perhaps newly made, so an empty scan reports, adds a record to it
    // and leaves without the finishing and saving steps.
    if (bookmarks.isEmpty()) {
        ImportFrame::showEmptyImportReport();
        target->addRecord();
        return;
    }
    ImportFrame::finishImport(target, mergeIntoCurrentIsOn());
    if (createNew)
        ImportFrame::bringToFrontAndSave(target);
}
