// The Import menu's commands and the new datafile an import fills.

#include "ImportAddressBookController.h"
#include "ImportBookmarksController.h"
#include "ImportCustomDelimitedController.h"
#include "ImportEntourageContactsController.h"
#include "ImportTabDelimitedSheetController.h"
#include "ImportTextFilesController.h"
#include "app/MainController.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileFile.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXNotificationCenter.h"

#include <QMainWindow>

// Each handler looks up its controller when the command is chosen, not at registration, and passes
// this object as the sender of the import.
void MainController::registerImportActions()
{
    addActionHandler(QStringLiteral("importTabDelimited:"), [this](QAction *) {
        HXSheetController::controller<ImportTabDelimitedSheetController>()->importTabDelimitedFile(this);
    });
    addActionHandler(QStringLiteral("importCustomDelimited:"), [this](QAction *) {
        HXSheetController::controller<ImportCustomDelimitedController>()->importCustomDelimitedFile(this);
    });
    addActionHandler(QStringLiteral("importFolderOfTextFiles:"), [this](QAction *) {
        // The flag is `iPodNotes`, which the import ignores.
        HXSheetController::controller<ImportTextFilesController>()->importFolderOfTextFiles(this, false);
    });
    addActionHandler(QStringLiteral("importFolderOfTextFilesWithFileNames:"), [this](QAction *) {
        HXSheetController::controller<ImportTextFilesController>()->importFolderOfTextFilesWithFileNames(this);
    });
    addActionHandler(QStringLiteral("importEntourageContacts:"), [this](QAction *) {
        HXSheetController::controller<ImportEntourageContactsController>()->importEntourageContactsFile(this);
    });
    addActionHandler(QStringLiteral("importAddressBook:"),
        [this](QAction *) { ImportAddressBookController::controller()->importAddressBookFile(this); });
    addActionHandler(QStringLiteral("importBookmarks:"), [this](QAction *item) {
        // A call without a menu item gives 0, the same as an item that carries no data.
        const int tag = item ? item->data().toInt() : 0; // the browser
        HXSheetController::controller<ImportBookmarksController>()->importBookmarksFile(this, tag);
    });
}

QVariantList MainController::arrayForFieldNames(const QStringList &names)
{
    return DatafileDocument::arrayForFieldNames(names);
}

// Builds the datafile before showing it: fields, default font, text name and a first record are
// set, and only then are the windows shown and activated. The result is null when no document
// could be opened or when its first window controller is not an editor window.
EditorWindowController *MainController::createNewImportedDatafile(const QStringList &names, const QString &textName)
{
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openUntitledDocumentOfType(DatafileFile::TypeName, false));
    if (!document)
        return nullptr;
    DatafileSettingsData *settings = document->settings();
    // An empty list of names keeps the fields the untitled document came with.
    if (!names.isEmpty())
        settings->setFields(arrayForFieldNames(names));
    HXNotificationCenter &center = HXNotificationCenter::defaultCenter();
    const QString formatChanged = QStringLiteral("DatafileFieldFormatChangedNotification");
    // Posted after the fields are set and before the font and the first record, so that observers
    // know the new fields by the time a record is added.
    center.post(formatChanged, document);
    // value(0) yields null for a document without window controllers, so each later use of
    // `window` is guarded.
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    if (window)
        window->setTextFontToDefault();
    if (!textName.isEmpty())
        settings->setTextName(textName);
    if (window)
        window->addRecord();
    // Posted a second time because the text name and the first record came after the first notice.
    center.post(formatChanged, document);
    document->showWindows();
    document->setOpenedReadOnly(false);
    if (window && window->mainWindow())
        window->mainWindow()->activateWindow();
    return window;
}
