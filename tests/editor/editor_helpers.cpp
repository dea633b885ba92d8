#include "editor_helpers.h"

#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"

#include <QCoreApplication>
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace EditorTestSupport
