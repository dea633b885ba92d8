/*
 * Ties a document to its window controllers and its unsaved-changes state, and carries out saving,
 * reverting and closing. Closing starts in one of two ways: a window's Close event, caught by its
 * controller's event filter, asks the questions first, while HXDocument::close() asks none. Both
 * end each window in finishClosing(), which detaches the controller and closes the document once
 * no controller is left. The change count decides the modified mark and the close question; the
 * file state noted at the last read or write decides whether saving asks before overwriting.
 */
#include "HXDocument.h"

#include "HXDocumentController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>

namespace {
// What tells one version of a file from another: a replacement gives a new inode, a rewrite in place a
// new modification time or size. Empty for a missing file.
QByteArray fileState(const QString &path)
{
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray();
    // The result has the form device:inode:size:seconds.nanoseconds and is meant to be compared
    // for equality only. The nanoseconds tell apart two writes of the same size within one second,
    // where the file system records them.
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':'
        + QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

// Qt shows the modified mark only where the title has a "[*]" placeholder (and warns otherwise).
void markWindowModified(QWidget *window, bool modified)
{
    if (window && window->windowTitle().contains(QLatin1String("[*]")))
        window->setWindowModified(modified);
}
} // namespace

// --- HXWindowController ---

HXWindowController::HXWindowController(QObject *parent)
    : QObject(parent)
{
}

HXWindowController::~HXWindowController()
{
    // Leaving the document first keeps its list free of a dangling pointer. When the document
    // itself is being destroyed it has already cleared m_document, so this step is skipped.
    if (m_document)
        m_document->removeWindowController(this);
    // The guarded pointer is null if the window was destroyed earlier, which makes this a harmless
    // delete of null.
    delete m_window.data();
}

void HXWindowController::setWindow(QWidget *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        synchronizeWindowTitleWithDocumentName();
    }
}

QString HXWindowController::windowTitleForDocumentDisplayName(const QString &displayName) const
{
    return displayName;
}

void HXWindowController::synchronizeWindowTitleWithDocumentName()
{
    // Does nothing until both the window and the document are set. setWindow() and
    // HXDocument::addWindowController() each call this, so they may come in either order.
    if (!m_window || !m_document)
        return;
    m_window->setWindowTitle(windowTitleForDocumentDisplayName(m_document->displayName()));
    m_window->setWindowFilePath(m_document->fileName());
    // Comes after the title is set, because the mark is applied only if the current title holds
    // the placeholder. The default title is the bare display name, so a subclass has to add "[*]"
    // to get a mark.
    markWindowModified(m_window, m_document->isDocumentEdited());
}

void HXWindowController::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void HXWindowController::performClose()
{
    // With this controller as the context, Qt drops the queued call if the controller is destroyed
    // first. The window and m_closed are tested when the call runs, since either may have changed
    // by then.
    QTimer::singleShot(0, this, [this] {
        if (m_window && !m_closed)
            m_window->close();
    });
}

bool HXWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // For a Close event of its window the filter returns true on every path, so the window's own
    // closeEvent() is not reached and the accepted or ignored state set here decides whether it
    // closes.
    if (watched != m_window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    auto *closeEvent = static_cast<QCloseEvent *>(event);
    if (m_closed || m_closingUnasked) {
        closeEvent->accept();
        return true;
    }
    if (!windowShouldClose()) {
        closeEvent->ignore();
        return true;
    }
    HXDocument *document = m_document;
    // The save question belongs to the document, so it is asked only if this close ends the
    // document. With two windows and shouldCloseDocument() false, 2 <= 1 fails and just this
    // window goes; closing the remaining one gives 1 <= 1 and asks.
    const bool closesDocument = document && (m_shouldCloseDocument || document->windowControllers().size() <= 1);
    if (closesDocument && !document->canCloseDocument()) {
        closeEvent->ignore();
        return true;
    }
    closeEvent->accept();
    if (closesDocument)
        document->close(); // closes this window too, through closeWithoutQuestions()
    else
        finishClosing();
    return true;
}

void HXWindowController::closeWithoutQuestions()
{
    if (m_closed)
        return;
    // A window that is not visible skips the close event and goes straight to finishClosing(), so
    // windowWillClose() still runs for it.
    if (m_window && m_window->isVisible()) {
        // The close event this sends passes the filter unasked. Inside the window's own close event
        // (the user closed the last window) Qt sends none, and the window hides as that event ends.
        m_closingUnasked = true;
        m_window->close();
        m_closingUnasked = false;
    }
    finishClosing();
}

void HXWindowController::finishClosing()
{
    if (m_closed)
        return;
    // Set before the steps below, so that a close started from windowWillClose() finds the work
    // already taken and returns.
    m_closed = true;
    windowWillClose();
    if (m_window)
        m_window->hide();
    // Kept in a local because removeWindowController() resets m_document, and the document is
    // needed again at the end.
    HXDocument *document = m_document;
    if (document)
        document->removeWindowController(this);
    // Deferred because this may run inside the event filter, handling a Close event of the very
    // window that the destructor deletes.
    deleteLater();
    // A document lives as long as its windows: the last one gone, it closes.
    if (document && document->windowControllers().isEmpty() && !document->isClosing())
        document->close();
}

// --- HXDocument ---

HXDocument::HXDocument(QObject *parent)
    : QObject(parent)
{
}

HXDocument::~HXDocument()
{
    // The list is copied and emptied, and each controller loses its document before it is deleted.
    // Otherwise the controller's destructor would call back into removeWindowController() and
    // change the list during the loop.
    const auto controllers = m_windowControllers;
    m_windowControllers.clear();
    for (HXWindowController *controller : controllers) {
        controller->setDocument(nullptr);
        delete controller;
    }
}

void HXDocument::setFileName(const QString &path)
{
    if (m_fileName == path)
        return;
    m_fileName = path;
    for (HXWindowController *controller : std::as_const(m_windowControllers))
        controller->synchronizeWindowTitleWithDocumentName();
    emit fileNameChanged(path);
}

QString HXDocument::displayName() const
{
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).fileName();
    // The first untitled document has number 1 and shows no number; the next shows "Untitled 2".
    if (m_untitledNumber <= 1)
        return QCoreApplication::translate("Shared", "Untitled");
    return QCoreApplication::translate("Shared", "Untitled %1").arg(m_untitledNumber);
}

void HXDocument::updateChangeCount(ChangeType change)
{
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case ChangeDone:
        ++m_changeCount;
        break;
    case ChangeUndone:
        --m_changeCount;
        break;
    case ChangeCleared:
        m_changeCount = 0;
        break;
    }
    // Windows and listeners hear only of a switch between edited and unedited. Two edits and one
    // undo take the count through 1, 2 and 1, and only the first step is announced. Undoing right
    // after a save gives -1, which also counts as edited because the contents no longer match the
    // file.
    if (wasEdited != isDocumentEdited()) {
        updateWindowsEditedState();
        emit documentEditedChanged(isDocumentEdited());
    }
}

void HXDocument::updateWindowsEditedState()
{
    for (HXWindowController *controller : std::as_const(m_windowControllers))
        markWindowModified(controller->window(), isDocumentEdited());
}

void HXDocument::addWindowController(HXWindowController *controller)
{
    if (!controller || m_windowControllers.contains(controller))
        return;
    // Taking the controller from its former document first keeps it in one document's list at a
    // time. It has to precede setParent() below, since removal clears the parent.
    if (controller->document() && controller->document() != this)
        controller->document()->removeWindowController(controller);
    m_windowControllers.append(controller);
    controller->setParent(this);
    controller->setDocument(this);
    // Needs the document set above; without it the title update returns early.
    controller->synchronizeWindowTitleWithDocumentName();
}

void HXDocument::removeWindowController(HXWindowController *controller)
{
    // A controller that is not in the list is left alone, so removing one twice has no effect.
    if (!m_windowControllers.removeOne(controller))
        return;
    controller->setDocument(nullptr);
    // Without a parent the controller is no longer deleted along with the document;
    // finishClosing() schedules its deletion itself.
    controller->setParent(nullptr);
}

void HXDocument::showWindows()
{
    for (HXWindowController *controller : std::as_const(m_windowControllers))
        controller->showWindow();
}

QWidget *HXDocument::windowForSheet() const
{
    return m_windowControllers.isEmpty() ? nullptr : m_windowControllers.first()->window();
}

bool HXDocument::saveToFile(const QString &path, const QString &type, SaveOperationType operation, QString *error)
{
    // A failed write returns before anything is changed: the file name, the noted state and the
    // change count stay as they were, so the document still counts as edited.
    if (!writeToFile(path, type, error))
        return false;
    if (operation != SaveToOperation) {
        // The name is set before noteFileOnDisk(), which examines the file that m_fileName names.
        // SaveToOperation skips this block: it writes a copy, and the document keeps its own file
        // and its unsaved state.
        setFileName(QFileInfo(path).absoluteFilePath());
        setFileType(type);
        noteFileOnDisk();
        updateChangeCount(ChangeCleared);
    }
    return true;
}

void HXDocument::noteFileOnDisk()
{
    m_fileOnDisk = fileState(m_fileName);
}

bool HXDocument::fileChangedOnDisk() const
{
    const QByteArray now = fileState(m_fileName);
    // An empty state on either side counts as unchanged. A file deleted meanwhile, or one whose
    // state was never noted, is therefore saved without a question.
    return !now.isEmpty() && !m_fileOnDisk.isEmpty() && now != m_fileOnDisk;
}

bool HXDocument::saveDocument()
{
    if (m_fileName.isEmpty())
        return saveDocumentAs();
    if (fileChangedOnDisk()) {
        // Saving would replace what the other program wrote; the user decides.
        HXAlertRequest question;
        question.window = windowForSheet();
        question.messageText = QCoreApplication::translate("Shared",
            "The file of the document “%1” has been changed by another application since you opened or saved it.")
                                   .arg(displayName());
        question.informativeText = QCoreApplication::translate(
            "Shared", "The changes made by the other application will be lost if you save. Save anyway?");
        question.buttons = QStringList { QCoreApplication::translate("Shared", "Save Anyway"),
            QCoreApplication::translate("Shared", "Cancel") };
        // Makes Cancel the default button, so that pressing Return does not overwrite the other
        // program's work.
        question.lastButtonIsDefault = true;
        // runAlert() returns the index of the chosen button; anything but 0, "Save Anyway", leaves
        // the file alone.
        if (HXDocumentController::runAlert(question) != 0)
            return false;
    }
    QString error;
    if (!saveToFile(m_fileName, m_fileType, SaveOperation, &error)) {
        presentSaveError(error);
        return false;
    }
    return true;
}

bool HXDocument::saveDocumentAs()
{
    HXSavePanelRequest request;
    request.window = windowForSheet();
    request.title = QCoreApplication::translate("Shared", "Save As");
    request.proposedFileName = displayName();
    request.requiredExtension = requiredFileExtension();
    request.typeDescription = m_fileType;
    prepareSavePanel(request);
    const QString path = HXDocumentController::runSavePanel(request);
    // An empty path means the panel was cancelled. Returning false matters to canCloseDocument(),
    // which then keeps the document open.
    if (path.isEmpty() || refuseSaveOverOpenDocument(path))
        return false;
    QString error;
    if (!saveToFile(path, m_fileType, SaveAsOperation, &error)) {
        presentSaveError(error);
        return false;
    }
    return true;
}

void HXDocument::prepareSavePanel(HXSavePanelRequest &) const { }

void HXDocument::presentSaveError(const QString &error) const
{
    HXAlertRequest alert;
    alert.window = windowForSheet();
    alert.critical = true;
    alert.messageText
        = QCoreApplication::translate("Shared", "The document “%1” could not be saved.").arg(displayName());
    alert.informativeText = error;
    alert.buttons = QStringList { QCoreApplication::translate("Shared", "OK") };
    HXDocumentController::runAlert(alert);
}

bool HXDocument::refuseSaveOverOpenDocument(const QString &path) const
{
    HXDocument *other = HXDocumentController::sharedDocumentController().documentForFileName(path);
    // Saving over the document's own file is allowed, so choosing the same name in Save As is not
    // refused.
    if (!other || other == this)
        return false;
    HXAlertRequest alert;
    alert.window = windowForSheet();
    alert.critical = true;
    alert.messageText = QCoreApplication::translate("Shared", "The document “%1” could not be saved as “%2”.")
                            .arg(displayName(), QFileInfo(path).fileName());
    alert.informativeText = QCoreApplication::translate(
        "Shared", "That file is open in another window. Close that window first, or choose another name.");
    alert.buttons = QStringList { QCoreApplication::translate("Shared", "OK") };
    HXDocumentController::runAlert(alert);
    return true;
}

bool HXDocument::revertDocumentToSaved()
{
    if (m_fileName.isEmpty())
        return false;
    HXAlertRequest question;
    question.window = windowForSheet();
    question.messageText = QCoreApplication::translate(
        "Shared", "Do you want to revert to the most recently saved version of the document “%1”?")
                               .arg(displayName());
    question.informativeText = QCoreApplication::translate("Shared", "Your current changes will be lost.");
    question.buttons = QStringList { QCoreApplication::translate("Shared", "Revert"),
        QCoreApplication::translate("Shared", "Cancel") };
    // Cancelling and a failed read both return false; a cancel shows no further alert.
    if (HXDocumentController::runAlert(question) != 0)
        return false;
    QString error;
    if (!revertToContentsOfFile(m_fileName, m_fileType, &error)) {
        HXAlertRequest alert;
        alert.window = windowForSheet();
        alert.critical = true;
        alert.messageText
            = QCoreApplication::translate("Shared", "The document “%1” could not be reverted.").arg(displayName());
        alert.informativeText = error;
        alert.buttons = QStringList { QCoreApplication::translate("Shared", "OK") };
        HXDocumentController::runAlert(alert);
        return false;
    }
    return true;
}

bool HXDocument::revertToContentsOfFile(const QString &path, const QString &type, QString *error)
{
    if (!readFromFile(path, type, error))
        return false;
    // The noted state describes the document's own file, so reading from another path must not
    // replace it. The paths are compared as text.
    if (path == m_fileName)
        noteFileOnDisk();
    updateChangeCount(ChangeCleared);
    return true;
}

bool HXDocument::canCloseDocument()
{
    if (!isDocumentEdited() || m_skipCloseQuestion)
        return true;
    HXAlertRequest question;
    question.window = windowForSheet();
    question.messageText
        = QCoreApplication::translate("Shared", "Do you want to save the changes made to the document “%1”?")
              .arg(displayName());
    question.informativeText
        = QCoreApplication::translate("Shared", "Your changes will be lost if you don't save them.");
    question.buttons = QStringList { QCoreApplication::translate("Shared", "Save"),
        QCoreApplication::translate("Shared", "Don't Save"), QCoreApplication::translate("Shared", "Cancel") };
    // The cases are button positions in the list above: 0 saves, and closing then depends on the
    // save; 1 drops the changes; 2, or anything else, keeps the document open. "Don't Save" leaves
    // the change count alone, so the document still reports itself edited until it is gone.
    switch (HXDocumentController::runAlert(question)) {
    case 0:
        return saveDocument();
    case 1:
        return true;
    default:
        return false;
    }
}

bool HXDocument::validateMenuItem(const QString &action) const
{
    if (action == QLatin1String("revertDocumentToSaved:"))
        return isDocumentEdited() && !m_fileName.isEmpty();
    return true;
}

void HXDocument::close()
{
    if (m_closing)
        return;
    // Set before the windows close, so that finishClosing() of the last one does not start the
    // close again.
    m_closing = true;
    // Closing from the last window first keeps the editing window (the first) the last to go.
    const auto controllers = m_windowControllers;
    // The loop runs over a copy because each window controller takes itself off
    // m_windowControllers as it closes.
    for (auto it = controllers.crbegin(); it != controllers.crend(); ++it)
        (*it)->closeWithoutQuestions();
    HXDocumentController::sharedDocumentController().removeDocument(this);
    // Deferred because close() can be called from the event filter of one of this document's
    // windows, which is still on the stack.
    deleteLater();
}
