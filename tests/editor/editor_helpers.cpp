/*
 * Drives the application's shared objects for tests that open real windows. setUpEditorTests comes
 * first, as opening a document relies on the registered type and window; its alert hook answers 1.
 * launchApplication stores the folder setting before the controller starts, then hands the
 * delegate role to a controller the caller owns and must keep alive.
 */
#include "editor_helpers.h"

#include "app/MainController.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>

namespace EditorTestSupport {

void setUpEditorTests()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
}

void closeAllDocuments()
{
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // A deferred delete otherwise waits for an event loop, which may not run between tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<MainController> launchApplication(const QString &datafilesFolder, const QStringList &files)
{
    QDir().mkpath(datafilesFolder);
    HXUserDefaults::standardUserDefaults().setString(datafilesFolder, QStringLiteral("DatafilesFolderPath"));
    auto controller = std::make_unique<MainController>();
    controller->init();
    HXApplication::sharedApplication()->setDelegate(controller.get());
    HXApplication::sharedApplication()->finishLaunching(files);
    return controller;
}

} // namespace EditorTestSupport
