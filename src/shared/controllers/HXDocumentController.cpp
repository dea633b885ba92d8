/*
 * Creates, finds and closes the application's documents, and runs the panels and alerts they use.
 * Opening a file leads from its path to a registered type, that type's factory and the document's
 * own reader; only a document that was read joins m_documents and gets windows. That list is the
 * shared state behind lookup by file, untitled numbering, the quit review and closing everything.
 * Panels and alerts return a path or a button index, and an installed hook answers in place of the
 * dialog.
 */
#include "HXDocumentController.h"

#include "HXAlert.h"
#include "HXDocument.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <optional>
#include <utility>

#include <sys/stat.h>

namespace {

HXDocumentController::SavePanelHook &savePanelHook()
{
    // A static inside the function is built on first use, so a hook can be set at any point of
    // start-up. The setter and the panel code share it through the returned reference; the next
    // two functions work the same way.
    static HXDocumentController::SavePanelHook hook;
    return hook;
}

HXDocumentController::OpenPanelHook &openPanelHook()
{
    static HXDocumentController::OpenPanelHook hook;
    return hook;
}

HXDocumentController::AlertHook &alertHook()
{
    static HXDocumentController::AlertHook hook;
    return hook;
}

/// Keeps a save panel's proposed name selected until the user edits it, so that typing replaces it:
/// the panel sets its name field's text again as its folder is read (on a thread, so sooner or later than
/// the panel's window becomes active), which drops a selection made before.
class ProposedNameSelection : public QObject
{
public:
    // The helper is a child of the field, so it is destroyed with it and m_field needs no null
    // test.
    explicit ProposedNameSelection(QLineEdit *field)
        : QObject(field)
        , m_field(field)
    {
        field->installEventFilter(this);
        // Qt emits textEdited for the user's typing but not for setText(), which is how a change
        // made by the panel is told from one made by the user. Once the flag is set select() does
        // nothing; otherwise each typed letter would be selected and replaced by the next.
        connect(field, &QLineEdit::textEdited, this, [this] { m_edited = true; });
        connect(field, &QLineEdit::textChanged, this, [this] { select(); });
        select();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // After the field's own handling of the focus, which may place the caret.
        if (event->type() == QEvent::FocusIn)
            QMetaObject::invokeMethod(this, [this] { select(); }, Qt::QueuedConnection);
        // The event is only observed; the field still handles it.
        return false;
    }

private:
    void select()
    {
        if (!m_edited && !m_field->text().isEmpty())
            m_field->selectAll();
    }

    QLineEdit *m_field;
    bool m_edited = false;
};

QString canonicalPath(const QString &path)
{
    // canonicalFilePath() resolves symbolic links but is empty for a file that does not exist,
    // such as a new save target. The absolute path stands in then, with its links unresolved.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// The device and inode of an existing file; none for a missing one.
using FileIdentity = std::optional<std::pair<dev_t, ino_t>>;

FileIdentity fileIdentity(const QString &path)
{
    struct stat info = {};
    // stat() follows symbolic links, so a link and its target give the same identity.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

QString withRequiredExtension(const QString &path, const QString &extension)
{
    if (path.isEmpty() || extension.isEmpty())
        return path;
    // The suffix is what follows the last dot, compared without regard to case. With "qmx"
    // required, "Plan.QMX" stays as it is, while "Plan.v2" has the suffix "v2" and becomes
    // "Plan.v2.qmx".
    if (QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    return path + QLatin1Char('.') + extension;
}
} // namespace

HXDocumentController &HXDocumentController::sharedDocumentController()
{
    // The controller is allocated once and not deleted, so a document that closes late during exit
    // can still reach it.
    static HXDocumentController *controller = new HXDocumentController;
    return *controller;
}

void HXDocumentController::registerDocumentType(
    const QString &typeName, const QString &extension, DocumentFactory factory)
{
    // Registering a known name again replaces its entry in place. The order matters, because the
    // first registered type is the default and typeForFile() takes the first matching extension.
    for (DocumentType &type : m_types) {
        if (type.name == typeName) {
            type.extension = extension;
            type.factory = std::move(factory);
            return;
        }
    }
    m_types.append(DocumentType { typeName, extension, std::move(factory) });
}

QString HXDocumentController::defaultType() const
{
    return m_types.isEmpty() ? QString() : m_types.first().name;
}

QString HXDocumentController::typeForFile(const QString &path) const
{
    const QString suffix = QFileInfo(path).suffix();
    for (const DocumentType &type : m_types)
        if (suffix.compare(type.extension, Qt::CaseInsensitive) == 0)
            return type.name;
    // The document's reader decides whether the contents are of its type.
    return defaultType();
}

QString HXDocumentController::extensionForType(const QString &typeName) const
{
    const DocumentType *type = documentType(typeName);
    return type ? type->extension : QString();
}

const HXDocumentController::DocumentType *HXDocumentController::documentType(const QString &typeName) const
{
    // The pointer returned leads into m_types. A later registration may move the entries, so use
    // it at once and do not keep it.
    for (const DocumentType &type : m_types)
        if (type.name == typeName)
            return &type;
    return nullptr;
}

HXDocument *HXDocumentController::openDocumentWithContentsOfFile(const QString &path, bool display, QString *error)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        if (error)
            *error = QCoreApplication::translate(
                "Shared", "The file “%1” couldn’t be opened because there is no such file.")
                         .arg(info.fileName());
        return nullptr;
    }
    if (info.isDir()) {
        if (error)
            *error = QCoreApplication::translate("Shared", "The file “%1” couldn’t be opened because it is a folder.")
                         .arg(info.fileName());
        return nullptr;
    }
    const QString canonical = canonicalPath(path);
    // A file that is already open is not read again, so unsaved edits in its document survive.
    // With display false its windows are left as they are.
    if (HXDocument *open = documentForFileName(canonical)) {
        if (display)
            open->showWindows();
        return open;
    }
    const QString typeName = typeForFile(canonical);
    const DocumentType *type = documentType(typeName);
    if (!type || !type->factory) {
        if (error)
            *error = QCoreApplication::translate(
                "Shared", "The file “%1” couldn’t be opened because its type is not known.")
                         .arg(info.fileName());
        return nullptr;
    }
    HXDocument *document = type->factory();
    QString readError;
    // On failure the document has not been added and has no place in m_documents, so deleting it
    // is enough. Deleting null is harmless if the factory made nothing.
    if (!document || !document->readFromFile(canonical, typeName, &readError)) {
        delete document;
        if (error)
            *error = readError.isEmpty()
                ? QCoreApplication::translate("Shared", "The file “%1” couldn’t be opened.").arg(info.fileName())
                : readError;
        return nullptr;
    }
    // The order counts: noteFileOnDisk() examines the file named here, listeners of documentAdded
    // see a document with its name and type, and the windows made last take their title from that
    // name.
    document->setFileName(canonical);
    document->setFileType(typeName);
    document->noteFileOnDisk();
    addDocument(document);
    document->makeWindowControllers();
    if (display)
        document->showWindows();
    return document;
}

int HXDocumentController::nextUntitledNumber() const
{
    int highest = 0;
    for (const HXDocument *document : m_documents)
        if (document->fileName().isEmpty())
            highest = qMax(highest, document->untitledNumber());
    // The number follows the highest one in use and gaps are not filled: with 1 and 3 open the
    // next is 4. A document that has been saved has a file name and no longer counts, and with no
    // untitled document open the numbering restarts at 1.
    return highest + 1;
}

HXDocument *HXDocumentController::openUntitledDocumentOfType(const QString &typeName, bool display)
{
    const QString name = typeName.isEmpty() ? defaultType() : typeName;
    const DocumentType *type = documentType(name);
    if (!type || !type->factory)
        return nullptr;
    HXDocument *document = type->factory();
    if (!document)
        return nullptr;
    // Taken before the document joins the list. A new document has number 1 by default, so it
    // would otherwise count itself and the first untitled document would get 2.
    const int number = nextUntitledNumber();
    document->setUntitledNumber(number);
    document->setFileType(name);
    addDocument(document);
    document->makeWindowControllers();
    if (display)
        document->showWindows();
    return document;
}

HXDocument *HXDocumentController::newDocument()
{
    return openUntitledDocumentOfType(QString(), true);
}

void HXDocumentController::openDocument()
{
    HXOpenPanelRequest request;
    request.window = QApplication::activeWindow();
    for (const DocumentType &type : std::as_const(m_types))
        request.extensions.append(type.extension);
    const QStringList paths = runOpenPanel(request);
    // A file that fails gets its own alert, and the loop goes on with the remaining files. A
    // cancelled panel gives an empty list, so nothing happens.
    for (const QString &path : paths) {
        QString error;
        if (!openDocumentWithContentsOfFile(path, true, &error))
            presentOpenError(path, error);
    }
}

void HXDocumentController::presentOpenError(const QString &path, const QString &error)
{
    HXAlertRequest alert;
    alert.critical = true;
    alert.messageText = QCoreApplication::translate("Shared", "The document “%1” could not be opened.")
                            .arg(QFileInfo(path).fileName());
    alert.informativeText = error;
    alert.buttons = QStringList { QCoreApplication::translate("Shared", "OK") };
    runAlert(alert);
}

HXDocument *HXDocumentController::documentForFileName(const QString &path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString canonical = canonicalPath(path);
    // A hard link or a second mount of the folder names the same file by another path.
    const FileIdentity identity = fileIdentity(path);
    // Both tests look at the disk on each call, so links are compared as they stand now. A path
    // with no file behind it has no identity and can match by path alone.
    for (HXDocument *document : m_documents) {
        if (document->fileName().isEmpty())
            continue;
        if (canonicalPath(document->fileName()) == canonical
            || (identity && fileIdentity(document->fileName()) == identity))
            return document;
    }
    return nullptr;
}

HXDocument *HXDocumentController::currentDocument() const
{
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    // The comparison is between top-level windows, so a controller whose widget sits inside a
    // larger window is found too. While a separate dialog is active, no document is current.
    for (HXDocument *document : m_documents)
        for (HXWindowController *controller : document->windowControllers())
            if (controller->window() && controller->window()->window() == active)
                return document;
    return nullptr;
}

bool HXDocumentController::hasEditedDocuments() const
{
    for (const HXDocument *document : m_documents)
        if (document->isDocumentEdited())
            return true;
    return false;
}

void HXDocumentController::addDocument(HXDocument *document)
{
    // A document already in the list is not added again, so documentAdded is emitted once for it.
    if (!document || m_documents.contains(document))
        return;
    m_documents.append(document);
    emit documentAdded(document);
}

void HXDocumentController::removeDocument(HXDocument *document)
{
    // The signal goes out only if the document was in the list. HXDocument::close() calls this
    // before it schedules the deletion, so listeners can still use the object.
    if (m_documents.removeOne(document))
        emit documentRemoved(document);
}

bool HXDocumentController::reviewUnsavedDocumentsForQuit()
{
    // The loop runs over a copy because the questions below run dialogs, during which documents
    // can be added or closed. Testing membership in m_documents before touching a pointer skips
    // those that have gone.
    const QList<HXDocument *> documents = m_documents;
    QList<HXDocument *> answered;
    for (HXDocument *document : documents) {
        if (!m_documents.contains(document) || !document->isDocumentEdited())
            continue;
        if (!document->canCloseDocument()) {
            // One refusal calls off the whole quit, so the answers given so far are withdrawn. If
            // the first document was answered "Don't Save" and the second is cancelled, the first
            // must ask again when it is closed later.
            for (HXDocument *done : std::as_const(answered))
                if (m_documents.contains(done))
                    done->setSkipCloseQuestion(false);
            return false;
        }
        // Needed because an answer of "Don't Save" leaves the document edited; without the flag
        // its window would ask a second time when it closes.
        document->setSkipCloseQuestion(true);
        answered.append(document);
    }
    return true;
}

void HXDocumentController::closeAllDocuments()
{
    // close() asks nothing, so unsaved changes are dropped unless reviewUnsavedDocumentsForQuit()
    // has run first. The copy and the membership test allow for one close taking other documents
    // with it.
    const QList<HXDocument *> documents = m_documents;
    for (HXDocument *document : documents)
        if (m_documents.contains(document))
            document->close();
}

QString HXDocumentController::runSavePanel(const HXSavePanelRequest &request)
{
    QString path;
    // The hook replaces only the dialog. Its path still goes through the extension and replacement
    // steps below, as one from the panel does.
    if (savePanelHook()) {
        path = savePanelHook()(request);
    } else {
        QFileDialog dialog(request.window, request.title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
        if (!request.directory.isEmpty())
            dialog.setDirectory(request.directory);
        if (!request.proposedFileName.isEmpty())
            dialog.selectFile(request.proposedFileName);
        if (!request.prompt.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, request.prompt);
        if (!request.requiredExtension.isEmpty()) {
            // Qt adds the default suffix only to a name that has none: "Notes" becomes "Notes.qmx"
            // inside the panel. A name with some other suffix is left for withRequiredExtension()
            // to complete.
            dialog.setDefaultSuffix(request.requiredExtension);
            const QString description
                = request.typeDescription.isEmpty() ? request.requiredExtension : request.typeDescription;
            dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(description, request.requiredExtension));
        }
        dialog.setOption(QFileDialog::ShowDirsOnly, false);
        // A read-only panel offers no way to create folders, and none to rename or delete files
        // either.
        if (!request.canCreateDirectories)
            dialog.setOption(QFileDialog::ReadOnly, true);
        // Made after selectFile(), so the proposed name is already in the field when it is first
        // selected. A panel without a field of this name simply goes without the helper.
        if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            new ProposedNameSelection(name);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    if (path.isEmpty())
        return QString();
    const QString chosen = QFileInfo(path).absoluteFilePath();
    const QString target = withRequiredExtension(chosen, request.requiredExtension);
    // The panel asks before replacing the file it was given ("Notes 2.0"); the extension added names
    // another file ("Notes 2.0.qmx"), which must not be replaced unasked either.
    const QFileInfo existing(target);
    if (target != chosen && existing.exists() && !existing.isDir()) {
        HXAlertRequest question;
        question.window = request.window;
        question.messageText = QCoreApplication::translate("Shared", "“%1” already exists. Do you want to replace it?")
                                   .arg(QFileInfo(target).fileName());
        question.informativeText = QCoreApplication::translate(
            "Shared", "A file with the same name already exists. Replacing it will overwrite its current contents.");
        question.buttons = QStringList { QCoreApplication::translate("Shared", "Replace"),
            QCoreApplication::translate("Shared", "Cancel") };
        // Cancel is the default button, so pressing Return keeps the existing file.
        question.lastButtonIsDefault = true;
        // Declining gives the same empty path as cancelling the panel, so callers have one case to
        // handle.
        if (runAlert(question) != 0)
            return QString();
    }
    return target;
}

QStringList HXDocumentController::runOpenPanel(const HXOpenPanelRequest &request)
{
    // The hook's list is returned unchanged, without a check against the requested extensions.
    if (openPanelHook())
        return openPanelHook()(request);
    QFileDialog dialog(
        request.window, request.title.isEmpty() ? QCoreApplication::translate("Shared", "Open") : request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (!request.extensions.isEmpty()) {
        QStringList patterns;
        // Qt reads the patterns between the parentheses of the filter, separated by spaces: "txt"
        // and "md" give "Documents (*.txt *.md)".
        for (const QString &extension : request.extensions)
            patterns.append(QStringLiteral("*.") + extension);
        dialog.setNameFilter(
            QCoreApplication::translate("Shared", "Documents (%1)").arg(patterns.join(QLatin1Char(' '))));
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

int HXDocumentController::runAlert(const HXAlertRequest &request)
{
    if (alertHook())
        return alertHook()(request);
    // The first button is the default, the last the escape button, a middle one the other button.
    const QStringList &buttons = request.buttons;
    // The three roles are filled by position. "Save", "Don't Save", "Cancel" gives Save as
    // default, Cancel as alternate and Don't Save as other; with two buttons the last is the
    // alternate and there is no other; a single button is just the default.
    const int count = int(buttons.size());
    const QString defaultButton = buttons.value(0);
    const QString alternateButton = count > 1 ? buttons.last() : QString();
    const QString otherButton = count > 2 ? buttons.at(1) : QString();
    QMessageBox *box = HXAlert::make(request.window, request.critical ? HXAlert::Critical : HXAlert::Warning,
        request.messageText, request.informativeText, defaultButton, alternateButton, otherButton);
    // The box has to outlive exec(), because its return code is read afterwards; it is deleted by
    // hand below.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    if (request.lastButtonIsDefault && count > 1) {
        // The button is found by its text, so this runs before the mnemonics are given: Qt marks a
        // mnemonic with an ampersand inside the text, and the comparison would then fail.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == alternateButton)
                box->setDefaultButton(qobject_cast<QPushButton *>(button));
        }
    }
    // A question is answered from the keyboard: each of its buttons has a key.
    HXAlert::giveMnemonics(box);
    box->exec();
    const int code = HXAlert::returnCode(box);
    delete box;
    // Turns the role back into a position in request.buttons. A result that is neither default nor
    // other counts as the last button: 2 of three, 1 of two. The qMax() keeps the result at 0 for
    // an empty list. Callers should therefore put the choice that changes nothing last.
    switch (code) {
    case HXAlert::DefaultReturn:
        return 0;
    case HXAlert::OtherReturn:
        return 1;
    default:
        return qMax(0, count - 1);
    }
}

void HXDocumentController::setSavePanelHook(SavePanelHook hook)
{
    // Setting an empty hook brings the real panel back, since the hook is tested before it is
    // called. The same holds for the two setters below.
    savePanelHook() = std::move(hook);
}

void HXDocumentController::setOpenPanelHook(OpenPanelHook hook)
{
    openPanelHook() = std::move(hook);
}

void HXDocumentController::setAlertHook(AlertHook hook)
{
    alertHook() = std::move(hook);
}
