// The Import menu's commands and the new datafile an import fills.

#include "MainController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportAddressBookController.h"
#include "import/ImportBookmarksController.h"
#include "import/ImportCustomDelimitedController.h"
#include "import/ImportEntourageContactsController.h"
#include "import/ImportFrame.h"
#include "import/ImportTabDelimitedSheetController.h"
#include "import/ImportTextFilesController.h"

// Binds action names to handlers that fetch their import controller when the command runs, so none
// is asked for at launch. This controller is handed on to each import.
void MainController::registerImportActions()
{
    addActionHandler(QStringLiteral("importTabDelimited:"), [this](QAction *) {
        HXSheetController::controller<ImportTabDelimitedSheetController>()->importTabDelimitedFile(this);
    });
    addActionHandler(QStringLiteral("importCustomDelimited:"), [this](QAction *) {
        HXSheetController::controller<ImportCustomDelimitedController>()->importCustomDelimitedFile(this);
    });
    addActionHandler(QStringLiteral("importFolderOfTextFiles:"), [this](QAction *) {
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
        // The item's data tells the browsers apart; a call without an item, or with data that is
        // no number, uses 0.
        const int tag = item ? item->data().toInt() : 0; // the browser
        HXSheetController::controller<ImportBookmarksController>()->importBookmarksFile(this, tag);
    });
}

// Passes straight on to DatafileDocument, so the field list is built in one place whichever of the
// two is called.
QVariantList MainController::arrayForFieldNames(const QStringList &names)
{
    return DatafileDocument::arrayForFieldNames(names);
}

// The editor controller is found as the QObject parent of the new import window. The result is
// null when no window was made or when its parent is of another class, so callers must test it
// before use.
EditorWindowController *MainController::createNewImportedDatafile(const QStringList &names, const QString &textName)
{
    ImportWindow *window = ImportFrame::createNewImportedDatafile(names, textName);
    return window ? qobject_cast<EditorWindowController *>(window->parent()) : nullptr;
}
