#pragma once

#include "controllers/HXSharedController.h"
#include "editor/EditorApplication.h"
#include "import/ImportWindow.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QProgressBar>
#include <QVariantMap>

#include <functional>
#include <memory>

class ApplicationWindow;
class EditorWindowController;
class MainMenu;
class HXProgressPump;
class HXSheetController;
class QActionGroup;
class QDialog;
class QLabel;
class QMimeData;
class QProgressBar;
class QMenu;
#include <QWidget>

/// The application controller: the application's launch steps and defaults, the menus, the
/// quit-after-last-datafile rule, what happens on activation, the count of open datafile windows,
/// and the Dial menu. Reach it through `MainController::mainController()`; the editor windows reach it as
/// their `EditorApplication`.
class MainController : public HXSharedController, public EditorApplication, public ImportApplication
{
    Q_OBJECT

public:
    explicit MainController(QObject *parent = nullptr);
    ~MainController() override;

    static MainController *mainController();

    /// The 36 defaults of the application's launch.
    static QVariantMap applicationDefaults();

    void applicationWillFinishLaunching() override;
    void finishLaunchingStuff() override;
    void finishQuittingStuff() override { }
    bool applicationShouldTerminateAfterLastWindowClosed() override;
    bool applicationShouldOpenUntitledFile() override { return false; }
    bool applicationShouldHandleReopen(bool) override { return false; }
    void applicationDidBecomeActive() override;
    bool validateMenuItem(QAction *item) override;

    /// The Quit command.
    void quit(QObject *sender = nullptr);
    /// Registers the help book; 0, or -43 when the book cannot be found (the launch ignores it).
    int RegisterMyHelpBook();

    int openDatafileCount() const override { return m_openDatafileCount; }
    /// Kept by the editor windows: +1 as a datafile window is prepared, -1 as it closes. The window
    /// that carries the menus shows exactly while the count is 0.
    void setOpenDatafileCount(int count) override;
    bool lastDatafileClosing() const { return m_lastDatafileClosing; }
    void setLastDatafileClosing(bool closing) override { m_lastDatafileClosing = closing; }
    bool needToConvertOldDatafiles() const { return m_needToConvertOldDatafiles; }
    void setNeedToConvertOldDatafiles(bool need) { m_needToConvertOldDatafiles = need; }

    MainMenu *mainMenu() const { return m_menu.get(); }
    QMenu *datafilesMenu() const;
    QMenu *dialMenu() const override;
    /// The window that carries the menus while no datafile window is open.
    QWidget *applicationWindow() const;
    /// Puts the application's menus into a top-level window (done for every shown QMainWindow).
    void installMenus(QWidget *window);

    /// Rebuilds the Datafiles menu from the datafiles folder (filled by the Datafiles-menu code).
    virtual void setupDatafilesMenu();
    /// Opens the datafiles of AutoOpenDatafilePaths when no document is open yet.
    virtual void autoOpenDatafiles();
    /// Scans one folder into one menu (every item after the menu's first two is replaced); answers
    /// how many items it added. `array` receives one dictionary per item, in menu order.
    int scanDirectory(const QString &path, QMenu *menu, QVariantList &array);
    /// The key equivalent HotKeySettings gives the datafile at `path` ("" for none).
    QString findHotKeysEquivalentForPath(const QString &path) const;
    void openFromDatafileMenu(QAction *item);
    /// Whether `path` names a folder that is shown as one file (an application, a bundle…).
    static bool isPackagePath(const QString &path);
    /// Rebuilds the Dial menu from DialingSetList, storing the two default sets when none are stored.
    void setupDialMenu();
    void dialingSetChanged();
    /// Offers to import the previous version's datafiles folder when one exists.
    void convertAllOldDatafiles(QObject *sender = nullptr);
    /// The offer's end: for 1 every version-2 datafile is copied into the datafiles folder.
    void convertAllOldDatafilesDidEnd(int returnCode);
    /// The version-2 folder: the datafiles folder with "Quarl 3 Datafiles" (any case) made
    /// "Quarl 2 Datafiles".
    static QString quarl2FolderPath();
    /// Walks a version-2 folder, copying its ".quarl" files into the datafiles folder and its mirrors.
    void convertData2Directory(const QString &path);
    /// Copies one version-2 datafile into the current mirror folder, unless a file is there already.
    void convertSingleQuarl2Datafile(const QString &path);
    /// The mirror folder of the folder being walked ("" for the datafiles folder itself).
    const QString &directoryName() const { return m_directoryName; }
    // The Import menu (src/import/MainController+Import.cpp).
    /// One field definition per name: a new "Identifier", the "Name", "Width" 150.0, no "Show".
    static QVariantList arrayForFieldNames(const QStringList &names);
    /// A new untitled datafile for an import, shown with its one empty record: the fields named by
    /// `names` (none: no fields), the free-form text named `textName` when given. Its window's
    /// controller, the import's target.
    static EditorWindowController *createNewImportedDatafile(const QStringList &names, const QString &textName);

    void multifileFIndClosed();
    /// Find and Replace: the panel is made once, then only brought forward.
    void startFindAndReplace();
    /// Multi-File Find: a new window when none is up, else the one there is brought forward.
    void startMultiFileFind();
    /// New Datafile: the field-list sheet in a window of its own, then an untitled datafile with
    /// those fields, one empty record and the save panel.
    void newDatafile();
    void newDatafileDidEnd(HXSheetController *sheet, int returnCode);
    /// The Services: add the pasteboard's text, or the handed web page (`address` must parse strictly
    /// and have a scheme), as a new record of the preferred datafile. False with the datafile and the
    /// reason in `error` when nothing was added.
    bool addToPreferred(const QMimeData *pasteboard, QString *error = nullptr);
    bool addToPreferredWithURL(const QString &address, const QString &title, QString *error = nullptr);
    /// Opens and shows the datafile at `path` ("~" allowed); "" opens the Services preferences instead.
    /// A datafile that cannot be opened puts up no alert: the reason goes to `error`.
    bool openPreferredServicesDatafile(const QString &path, QString *error = nullptr);
    void playSuccessSound();
    void playFailureSound();
    /// The application's progress sheet, a window of its own. The caller's loop keeps the main thread
    /// busy meanwhile: an increment, and `keepProgressPanelPainted` between increments, repaint the
    /// panel about every 100 ms (the user's input waits, and is dropped when the panel ends).
    void startIndeterminateProgressPanel(const QString &message);
    void incrementProgressPanel(const QString &message);
    void keepProgressPanelPainted();
    /// Runs `work` on a thread of its own and waits for it, the progress panel painted meanwhile (at
    /// once, on this thread, when no panel is up). The work must be pure: it changes no document, record
    /// or widget, and the main thread touches nothing it uses until it is done.
    void runKeepingProgressPanelPainted(const std::function<void()> &work);
    void endIndeterminateProgressPanel();
    QDialog *progressPanel() const { return m_progressPanel; }
    QLabel *progressMessage() const { return m_progressMessage; }
    void didEnterHelpMode();
    /// Brings every datafile window to the front.
    void arrangeInFront();
    /// Lists the documents' shown windows at the end of the Window menu, the main one checked;
    /// choosing one brings it to the front (restored when minimised). Run as the menu opens.
    void updateWindowsMenu();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    static bool isDatafileWindow(const QWidget *window);

private:
    void updateApplicationWindow();
    void addCommandHandlers();
    bool runService(const QString &preferenceKey, const QMimeData *pasteboard,
        const std::function<bool(class EditorWindowController *, const QMimeData *)> &operation, QString *error);
    void registerServices();
    QPointer<QDialog> m_progressPanel;
    QPointer<QLabel> m_progressMessage;
    QPointer<QProgressBar> m_progressBar;
    std::unique_ptr<HXProgressPump> m_progressPump;
    int scanDirectory(const QString &path, QMenu *menu, QVariantList &array, const QStringList &ancestors);
    QString askForDatafilesFolder();

    /// HotKeySettings resolved once for the build under way: (resolved path, key equivalent).
    QList<QPair<QString, QString>> m_hotKeysOfBuild;
    bool m_buildingDatafilesMenu = false;
    void registerImportActions();
    void registerMailImportActions();
    void registerOldDatafileActions();
    QString m_directoryName; // `_directoryName`

    int m_openDatafileCount = 0;
    bool m_lastDatafileClosing = false;
    bool m_needToConvertOldDatafiles = false;
    QPointer<QWidget> m_mffWindow;
    QPointer<QWidget> m_frWindow;
    std::unique_ptr<MainMenu> m_menu;
    std::unique_ptr<ApplicationWindow> m_applicationWindow;
    QPointer<QActionGroup> m_windowItems;
};
