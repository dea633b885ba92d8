#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class HXDocument;
class QWidget;

/// What a save panel is asked for. The panel's answer is an absolute path carrying
/// `requiredExtension` (appended when the user typed another one or none), or "" when cancelled.
struct HXSavePanelRequest
{
    QWidget *window = nullptr; ///< the window the panel belongs to; none: application-modal
    QString title;
    QString prompt; ///< the accept button's text; "" for the default
    QString directory; ///< the folder the panel starts in; "" for the default
    QString proposedFileName; ///< the name filled in
    QString requiredExtension; ///< without the dot, e.g. "qmx"; "" for none
    QString typeDescription; ///< the file type's name for the panel's filter
    bool canCreateDirectories = true;
};

/// What an open panel is asked for. The answer is the chosen absolute paths; none when cancelled.
struct HXOpenPanelRequest
{
    QWidget *window = nullptr;
    QString title; ///< the panel's message; "" for the default
    QString directory;
    QStringList extensions; ///< without the dot; empty: every file
    bool allowsMultipleSelection = true;
};

/// A question or alert. The answer is the index of the chosen button in `buttons` (the first is the
/// default button; the last is the escape button when there are several).
struct HXAlertRequest
{
    QWidget *window = nullptr; ///< window-modal on it; none: application-modal
    QString messageText;
    QString informativeText;
    QStringList buttons;
    bool critical = false;
    /// Return answers the last button (the one Escape answers) instead of the first: for questions
    /// whose first answer destroys something.
    bool lastButtonIsDefault = false;
};

/// Creates, opens, tracks and closes documents; the one instance is `sharedDocumentController()`.
///
/// Document types are registered by their name, file extension and a factory. Each file is open at
/// most once (by canonical path, or as the same file on disk): opening it again brings its window
/// forward. The panels and questions run as window-modal Qt dialogs; tests install hooks that answer
/// them instead.
class HXDocumentController : public QObject
{
    Q_OBJECT

public:
    using DocumentFactory = std::function<HXDocument *()>;
    using SavePanelHook = std::function<QString(const HXSavePanelRequest &)>;
    using OpenPanelHook = std::function<QStringList(const HXOpenPanelRequest &)>;
    using AlertHook = std::function<int(const HXAlertRequest &)>;

    static HXDocumentController &sharedDocumentController();

    /// Registers a document type; the first one registered is the default type.
    void registerDocumentType(const QString &typeName, const QString &extension, DocumentFactory factory);
    QString defaultType() const;
    /// The type whose extension `path` carries, else the default type.
    QString typeForFile(const QString &path) const;
    QString extensionForType(const QString &typeName) const;

    /// Opens the document at `path`, or finds it when it is open already (then its windows come to the
    /// front when `display`). Returns none with the reason in `error` when the file cannot be opened;
    /// nothing is shown to the user then (the caller decides).
    HXDocument *openDocumentWithContentsOfFile(const QString &path, bool display, QString *error = nullptr);
    /// Makes a new untitled document of `typeName` (the default type when empty), adds it and makes
    /// its windows.
    HXDocument *openUntitledDocumentOfType(const QString &typeName, bool display);

    /// The New command.
    HXDocument *newDocument();
    /// The Open command: an open panel for the registered types, then each chosen file opened; a file
    /// that cannot be opened is reported in an alert.
    void openDocument();
    /// Tells the user that the file at `path` was not opened, and why (the error of
    /// `openDocumentWithContentsOfFile`): an application-modal alert.
    void presentOpenError(const QString &path, const QString &error);

    const QList<HXDocument *> &documents() const { return m_documents; }
    /// The open document whose file is `path` (compared by canonical path, then as the same file on
    /// disk, as through a hard link); none when not open.
    HXDocument *documentForFileName(const QString &path) const;
    /// The document of the active window; none when the active window belongs to no document.
    HXDocument *currentDocument() const;
    bool hasEditedDocuments() const;

    void addDocument(HXDocument *document);
    /// Takes the document out of the list; called by `HXDocument::close()`.
    void removeDocument(HXDocument *document);

    /// Before the application quits: asks Save / Don't Save / Cancel for each document with unsaved
    /// changes, in order, saving where asked. Returns false when the user cancelled (or a save failed
    /// or its panel was cancelled): the quit must stop. On true, closing the documents afterwards asks
    /// nothing more.
    bool reviewUnsavedDocumentsForQuit();
    /// Closes every document and its windows without questions (each window's closing steps run).
    void closeAllDocuments();

    /// Runs a save panel (or its hook). Returns the chosen path with the required extension, or "".
    static QString runSavePanel(const HXSavePanelRequest &request);
    /// Runs an open panel (or its hook).
    static QStringList runOpenPanel(const HXOpenPanelRequest &request);
    /// Runs a question or alert (or its hook) and returns the index of the chosen button.
    static int runAlert(const HXAlertRequest &request);

    /// Test plumbing: answer the panels and questions without showing them. An empty function
    /// restores the real dialogs.
    static void setSavePanelHook(SavePanelHook hook);
    static void setOpenPanelHook(OpenPanelHook hook);
    static void setAlertHook(AlertHook hook);

signals:
    void documentAdded(HXDocument *document);
    /// The document left the list (it is being closed and is deleted later).
    void documentRemoved(HXDocument *document);

private:
    HXDocumentController() = default;

    struct DocumentType
    {
        QString name;
        QString extension;
        DocumentFactory factory;
    };
    const DocumentType *documentType(const QString &typeName) const;
    int nextUntitledNumber() const;

    QList<DocumentType> m_types;
    QList<HXDocument *> m_documents;
};
