#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class HXDocument;
struct HXSavePanelRequest;

/// The controller of one window of a document.
///
/// It owns its window and deletes it with itself. Closing the window (the title-bar button, `close()`,
/// `performClose()`) runs the document's closing steps: `windowShouldClose()`, then the document's save
/// question when this is its last window (or `shouldCloseDocument()`), then `windowWillClose()`; the
/// controller then leaves its document, which closes when its last window controller has gone.
class HXWindowController : public QObject
{
    Q_OBJECT

public:
    explicit HXWindowController(QObject *parent = nullptr);
    ~HXWindowController() override;

    QWidget *window() const { return m_window; }
    /// Makes `window` this controller's window; the controller takes ownership.
    void setWindow(QWidget *window);
    HXDocument *document() const { return m_document; }

    /// The title shown for the document's display name; the name unchanged by default.
    virtual QString windowTitleForDocumentDisplayName(const QString &displayName) const;
    void synchronizeWindowTitleWithDocumentName();
    void showWindow();
    /// Asks the window to close as the user's close button does (questions included). Queued, so it
    /// may be called from inside another window's close steps.
    void performClose();

    /// When true, closing this window closes the whole document (and its other windows).
    bool shouldCloseDocument() const { return m_shouldCloseDocument; }
    void setShouldCloseDocument(bool value) { m_shouldCloseDocument = value; }

protected:
    /// The window's delegate question; false keeps the window open.
    virtual bool windowShouldClose() { return true; }
    /// The window is about to close for good (after the save question was answered).
    virtual void windowWillClose() { }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class HXDocument;
    void setDocument(HXDocument *document) { m_document = document; }
    /// Closes the window without questions: `windowWillClose()`, leave the document, delete later.
    void closeWithoutQuestions();
    void finishClosing();

    QPointer<QWidget> m_window;
    HXDocument *m_document = nullptr;
    bool m_shouldCloseDocument = false;
    bool m_closed = false;
    bool m_closingUnasked = false;
};

/// A document: the contents of one file (or an untitled one), its windows and its unsaved-changes state.
///
/// Subclasses read and write their type (`readFromFile`, `writeToFile`) and make their windows
/// (`makeWindowControllers`). The document controller (`HXDocumentController`) creates, tracks and
/// closes documents. Save, Save As, Revert and the close question are here with the usual panels and
/// questions, which tests replace through the controller's hooks.
class HXDocument : public QObject
{
    Q_OBJECT

public:
    enum ChangeType { ChangeDone, ChangeUndone, ChangeCleared };
    enum SaveOperationType { SaveOperation, SaveAsOperation, SaveToOperation };

    explicit HXDocument(QObject *parent = nullptr);
    ~HXDocument() override;

    /// The document's file, an absolute path; empty for an untitled document.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &path);
    QString fileType() const { return m_fileType; }
    void setFileType(const QString &type) { m_fileType = type; }
    /// The file's name, or "Untitled" (numbered from the second one) for an untitled document.
    QString displayName() const;
    int untitledNumber() const { return m_untitledNumber; }
    void setUntitledNumber(int number) { m_untitledNumber = number; }

    /// Whether the document has unsaved changes.
    bool isDocumentEdited() const { return m_changeCount != 0; }
    /// ChangeDone marks an edit, ChangeUndone takes one back, ChangeCleared marks the document saved.
    void updateChangeCount(ChangeType change);

    /// Reads the document's contents from `path`; false with the reason in `error` when it cannot.
    virtual bool readFromFile(const QString &path, const QString &type, QString *error) = 0;
    /// Writes the document's contents to `path`; false with the reason in `error` when it cannot.
    virtual bool writeToFile(const QString &path, const QString &type, QString *error) = 0;

    /// Makes the document's window controllers; none by default.
    virtual void makeWindowControllers() { }
    /// Adds a window controller; the document takes ownership.
    void addWindowController(HXWindowController *controller);
    /// Detaches a window controller (the caller takes ownership back).
    void removeWindowController(HXWindowController *controller);
    const QList<HXWindowController *> &windowControllers() const { return m_windowControllers; }
    void showWindows();
    /// The window on which the document's questions and panels open: its first window controller's.
    QWidget *windowForSheet() const;

    /// Save: writes to the document's file, or runs Save As for an untitled document. When another
    /// program changed the file since it was read or written, asks first (Save Anyway / Cancel). On
    /// failure the reason is reported in an alert. Returns whether the document was saved.
    virtual bool saveDocument();
    /// Save As: runs the save panel and writes to the chosen file, which becomes the document's file.
    /// The file of another open document is refused.
    virtual bool saveDocumentAs();
    /// Revert: asks, then reads the document's file again. Returns whether the document was reverted.
    virtual bool revertDocumentToSaved();
    /// Reads the file again and marks the document saved on success.
    virtual bool revertToContentsOfFile(const QString &path, const QString &type, QString *error);
    /// Writes the document to `path`; with SaveOperation or SaveAsOperation a successful write makes
    /// `path` the document's file and marks the document saved.
    bool saveToFile(const QString &path, const QString &type, SaveOperationType operation, QString *error);
    /// The close question: true when the document may close. With unsaved changes it asks
    /// Save / Don't Save / Cancel; Save that fails or is cancelled keeps the document open.
    virtual bool canCloseDocument();
    /// Lets the document set up the Save As panel (folder, proposed name).
    virtual void prepareSavePanel(HXSavePanelRequest &request) const;
    /// The extension a saved file must carry ("" for none).
    virtual QString requiredFileExtension() const { return QString(); }
    /// Enabling of the document's commands, by action name: "saveDocument:", "saveDocumentAs:",
    /// "revertDocumentToSaved:"; any other action is enabled.
    virtual bool validateMenuItem(const QString &action) const;

    /// Closes every window of the document without questions and removes it from the document
    /// controller; the document is deleted later (so only for documents the controller made).
    void close();
    bool isClosing() const { return m_closing; }

    /// After the quit review the user has answered for this document: its close asks no more.
    void setSkipCloseQuestion(bool skip) { m_skipCloseQuestion = skip; }

    /// Notes the state of the document's file (its identity, size and modification time) as just read
    /// or written, to tell later whether another program has changed it meanwhile.
    void noteFileOnDisk();
    /// Whether the document's file exists and was changed, replaced or rewritten by another program
    /// since the document last read or wrote it.
    bool fileChangedOnDisk() const;

signals:
    void documentEditedChanged(bool edited);
    void fileNameChanged(const QString &path);

protected:
    /// Reports a failed save in an alert on the document's window.
    void presentSaveError(const QString &error) const;
    /// True, after an alert saying so, when `path` is the file of another open document: saving over
    /// it would leave two documents on one file, each writing over the other's contents.
    bool refuseSaveOverOpenDocument(const QString &path) const;

private:
    void updateWindowsEditedState();

    QString m_fileName;
    QString m_fileType;
    int m_untitledNumber = 1;
    int m_changeCount = 0;
    QByteArray m_fileOnDisk; // device, inode, size and modification time of the file last read or written
    bool m_closing = false;
    bool m_skipCloseQuestion = false;
    QList<HXWindowController *> m_windowControllers;
};
