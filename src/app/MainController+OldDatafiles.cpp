// The Import menu's commands for the older datafiles and their folders.

#include "MainController.h"
#include "import/ImportDataFileController.h"
#include "import/ImportFolderOfQuarl3Datafiles.h"
#include "import/ImportQuarlDatafilesFolder.h"

void MainController::registerOldDatafileActions()
{
    // Registers one action for one kind of datafile. The kind is copied into the handler, since
    // the command runs after this method has returned.
    const auto importKind = [this](const char *action, int kind) {
        addActionHandler(QLatin1String(action), [this, kind](QAction *) {
            ImportDataFileController::importDatafile(kind, this);
        });
    };
    importKind("importQuarl3Datafile:", ImportDataFileController::Quarl3);
    importKind("importQuarl2Datafile:", ImportDataFileController::Quarl2);
    importKind("importQuarlPlus:", ImportDataFileController::QuarlPlus);
    // Shares its kind with the action above, so both commands run the same import.
    importKind("importVelmora:", ImportDataFileController::QuarlPlus);
    importKind("importTandrix:", ImportDataFileController::Tandrix);
    addActionHandler(QStringLiteral("convertAllPlusDatafiles:"),
        [](QAction *) { ImportQuarlDatafilesFolder::controller()->importQuarlDatafilesFolder(); });
    addActionHandler(QStringLiteral("convertFolderOfQuarl3Datafiles:"), [](QAction *) {
        // The folder is asked for first; on an empty answer the importer is not even fetched.
        const QString folder = ImportFolderOfQuarl3Datafiles::chooseFolder();
        if (!folder.isEmpty())
            ImportFolderOfQuarl3Datafiles::controller()->importFolderOfQuarl3Datafiles(folder);
    });
}
