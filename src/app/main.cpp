#include "MainController.h"
#include "controllers/HXApplication.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"

int main(int argc, char *argv[])
{
    HXApplication app(argc, argv);
    HXApplication::setApplicationName(QStringLiteral("Quarl Desk"));
    HXApplication::setApplicationDisplayName(QStringLiteral("Quarl Desk"));
    HXApplication::setOrganizationDomain(QStringLiteral("quarl.com"));
    HXApplication::setDesktopFileName(QStringLiteral("quarl-desk"));

    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    MainController controller;
    controller.init();
    app.setDelegate(&controller);
    app.finishLaunching(HXApplication::filesFromArguments(app.arguments()));
    return app.exec();
}
