/*
 * Runs the application around its datafiles: routes menu commands to handlers, builds the Dial and
 * Windows menus, shows a menu window while no datafile is open, and imports Quarl 2 folders. The
 * constructor sets up menus, routing and the event filter; the defaults are registered next, and
 * finishLaunchingStuff then builds menus and opens datafiles in an order that matters. The
 * open-datafile count decides both the menu window and the find-and-replace command. An import
 * passes from the alert through a folder walk to single files, with m_directoryName carrying the
 * target subfolder between them.
 */
#include "MainController.h"

#include "controllers/HXProgressPump.h"

#include "ApplicationWindow.h"
#include "HotKeySheetController.h"
#include "MainMenu.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocument.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileFile.h"
#include "datafile/document/DatafileDocument.h"
#include "dialing/DialingSet.h"
#include "editor/EditorPhoneNumbers.h"
#include "platform/HXBundle.h"
#include "import/formats/FolderWalk.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXRunLoop.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"
#include "platform/HXWorkspace.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {
const QString dialingSetListKey = QStringLiteral("DialingSetList");
} // namespace

MainController::MainController(QObject *parent)
    : HXSharedController(parent)
    , m_menu(std::make_unique<MainMenu>())
{
    // The window is built around the menu, so m_menu has to exist first; the initializer list sees
    // to that.
    m_applicationWindow = std::make_unique<ApplicationWindow>(m_menu.get());
    if (HXApplication *app = HXApplication::sharedApplication()) {
        app->setMenuWindow(m_applicationWindow.get());
        app->installEventFilter(this);
    }
    HXActionRouter::sharedRouter().setApplicationResponder(this);
    // 0.1 s after each full write of a datafile.
    DatafileDocument::setDatafilesMenuRebuilder([] {
        // Looked up at each call rather than captured, as the hook is not tied to the lifetime of
        // this object.
        if (MainController *controller = MainController::mainController())
            controller->setupDatafilesMenu();
    });

    addActionHandler(QStringLiteral("quit:"), [this](QAction *sender) { quit(sender); });
    addActionHandler(QStringLiteral("openDocument:"),
        [](QAction *) { HXDocumentController::sharedDocumentController().openDocument(); });
    addActionHandler(
        QStringLiteral("convertAllOldDatafiles:"), [this](QAction *sender) { convertAllOldDatafiles(sender); });
    addActionHandler(QStringLiteral("arrangeInFront:"), [this](QAction *) { arrangeInFront(); });
    addCommandHandlers();
    addActionHandler(QStringLiteral("editDatafileHotKeys:"),
        [](QAction *) { HXSheetController::controller<HotKeySheetController>()->show(); });
    registerImportActions();
    registerMailImportActions();
    registerOldDatafileActions();
    // The Windows menu is filled just before it shows, so nothing has to follow windows as they
    // open, close or change title.
    connect(m_menu->windowMenu(), &QMenu::aboutToShow, this, [this] { updateWindowsMenu(); });
}

// Gives back only what still points here: the responder and the menu window are cleared after a
// comparison, so another controller that has taken over keeps its own. This runs before the
// members are destroyed, so the application is not left holding a pointer to the deleted menu
// window.
MainController::~MainController()
{
    HXNotificationCenter::defaultCenter().removeObserver(this);
    if (HXActionRouter::sharedRouter().applicationResponder() == this)
        HXActionRouter::sharedRouter().setApplicationResponder(nullptr);
    if (HXApplication *app = HXApplication::sharedApplication(); app && app->menuWindow() == m_applicationWindow.get())
        app->setMenuWindow(nullptr);
}

// Null when there is no shared controller yet or when it is of another class, so callers test the
// result.
MainController *MainController::mainController()
{
    return qobject_cast<MainController *>(HXSharedController::mainController());
}

// Fallback values for settings the user has not stored. Keys are matched by their exact text, so
// one changed here alone would cut its readers off from the default. The datafiles path keeps its
// tilde, which resolvedPath expands when the menu is built.
QVariantMap MainController::applicationDefaults()
{
    return {
        { QStringLiteral("DatafilesFolderPath"), QStringLiteral("~/Documents/Quarl/Quarl 3 Datafiles") },
        { QStringLiteral("ModemStartCallsString"), QStringLiteral("atdt") },
        { QStringLiteral("ModemEndCallsString"), QStringLiteral("ath") },
        { QStringLiteral("PhoneNumberBracket"), QStringLiteral("\\") },
        // In force from the first launch; the dialing pane stores its own copy when it first shows.
        { EditorPhoneNumbers::templatesKey, EditorPhoneNumbers::builtInTemplates() },
        { QStringLiteral("PreferredServicesDatafilePath"), QStringLiteral("") },
        { QStringLiteral("PreferredServicesDatafilePathForURLs"), QStringLiteral("") },
        { QStringLiteral("SevicesSuccessSound"), QStringLiteral("") },
        { QStringLiteral("SevicesFaliureSound"), QStringLiteral("") },
        { QStringLiteral("ModemPreferredName"), QStringLiteral("") },
        { QStringLiteral("ModemPreferredPath"), QStringLiteral("") },
        { QStringLiteral("MobileMeUserName"), QStringLiteral("") },
        { QStringLiteral("MobileMePassword"), QStringLiteral("") },
        { QStringLiteral("SaveMobileMePassword"), false },
        { QStringLiteral("OnlineDiskHost"), QStringLiteral("") },
        { QStringLiteral("OnlineDiskCAFiles"), QVariantList() },
        { QStringLiteral("UsePhoneNumberBracket"), false },
        { QStringLiteral("ShowNowDialing"), false },
        { QStringLiteral("ModemDialingDelayTicks"), qint64(125) },
        { QStringLiteral("AutoOpenDatafilePaths"), QVariantList() },
        { QStringLiteral("EditorSplitHeight"), qint64(150) },
        { QStringLiteral("EditorMode"), QStringLiteral("List") },
        { QStringLiteral("GeneralCaseSensitiveSearch"), false },
        { QStringLiteral("GeneralHighlightFindField"), true },
        { QStringLiteral("GeneralHighlightFieldText"), true },
        { QStringLiteral("GeneralUseAlternatingColors"), false },
        { QStringLiteral("GeneralQuitAfterLastFile"), false },
        { QStringLiteral("GeneralTimeInDateStamp"), true },
        { QStringLiteral("GeneralShowSecondsInTimeStamp"), false },
        { QStringLiteral("GeneralSpellCheckerOff"), false },
        { QStringLiteral("GeneralLeaveTextSelected"), false },
        { QStringLiteral("GeneralDateTimeFormat"), qint64(1) },
        { QStringLiteral("DefaultSynchMethod"), qint64(1) },
        { QStringLiteral("DefaultFieldsFontSize"), qint64(12) },
        { QStringLiteral("DefaultFieldsFontName"), QStringLiteral("Helvetica") },
        { QStringLiteral("DefaultFindBoxFontSize"), qint64(12) },
        { QStringLiteral("DefaultFindBoxFontName"), QStringLiteral("Helvetica") },
        { QStringLiteral("DefaultTextFontSize"), qint64(12) },
        { QStringLiteral("DefaultTextFontName"), QStringLiteral("Helvetica") },
    };
}

void MainController::applicationWillFinishLaunching()
{
    // Windows opened from the command line are prepared before the launch steps run; they read these
    // defaults (find-field highlighting, spell checking), so they are registered first.
    HXUserDefaults::standardUserDefaults().registerDefaults(applicationDefaults());
}

void MainController::finishLaunchingStuff()
{
    HXUserDefaults::standardUserDefaults().registerDefaults(applicationDefaults());
    HXSharedController::finishLaunchingStuff();
    // Must come before setupDatafilesMenu, which sets the flag again when the user places a new
    // folder; the test further down then offers the import.
    m_needToConvertOldDatafiles = false;
    RegisterMyHelpBook();
    HXApplication *app = HXApplication::sharedApplication();
    // Comparing the count before and after shows a quit request made inside the modal question,
    // once that question has returned: 0 before and 1 after ends the launch here.
    const int quitsBefore = app ? app->terminationCount() : 0;
    setupDatafilesMenu();
    // Asked to quit while the datafiles-folder question showed: nothing more is started.
    if (app && app->terminationCount() != quitsBefore)
        return;
    setupDialMenu();
    m_lastDatafileClosing = false;
    // Comes after the menu is built, because a missing datafiles folder is settled there first,
    // and before updateApplicationWindow, which looks at the number of open datafiles.
    autoOpenDatafiles();

    auto &center = HXNotificationCenter::defaultCenter();
    center.addObserver(
        this, QStringLiteral("DialingSetChanged"), nullptr, [this](const HXNotification &) { dialingSetChanged(); });
    center.addObserver(this, QStringLiteral("MultifileFIndClosed"), nullptr,
        [this](const HXNotification &) { multifileFIndClosed(); });
    center.addObserver(this, HXApplication::ContextHelpModeDidActivateNotification, nullptr,
        [this](const HXNotification &) { didEnterHelpMode(); });
    m_mffWindow = nullptr;
    m_frWindow = nullptr;
    // Date formatters: Qt's are the only behaviour there is. The Services provider is the D-Bus
    // service of the Services code.
    registerServices();
    if (m_needToConvertOldDatafiles)
        convertAllOldDatafiles(nullptr);
    updateApplicationWindow();
    HXActionRouter::sharedRouter().setNeedsValidation();
}

// Gives 0 when the help book has its index page and -43 otherwise. finishLaunchingStuff passes
// over the result, so a missing book does not hold up the launch.
int MainController::RegisterMyHelpBook()
{
    const QString book = HXBundle::helpBookPath();
    if (book.isEmpty() || !QFileInfo::exists(book + QStringLiteral("/index.html")))
        return -43;
    return 0;
}

void MainController::quit(QObject *sender)
{
    if (HXApplication *app = HXApplication::sharedApplication())
        app->terminate(sender);
}

// Quits only when the setting is on, no modal window is up and the window that closed belonged to
// the last datafile as m_lastDatafileClosing records it. The setting is off by default.
bool MainController::applicationShouldTerminateAfterLastWindowClosed()
{
    return HXUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("GeneralQuitAfterLastFile"))
        && !HXRunLoop::applicationModalWindowIsUp() && m_lastDatafileClosing;
}

// Rebuilds the Datafiles menu on each activation, so files added or removed in the meantime show
// up. If no datafile window is on screen, the first minimised one is then brought back; just the
// first window of each document is looked at, and a window that is hidden without being minimised
// is left alone.
void MainController::applicationDidBecomeActive()
{
    setupDatafilesMenu();
    const auto &documents = HXDocumentController::sharedDocumentController().documents();
    if (documents.isEmpty())
        return;
    QWidget *firstMinimised = nullptr;
    for (HXDocument *document : documents) {
        if (document->windowControllers().isEmpty())
            continue;
        QWidget *window = document->windowControllers().first()->window();
        if (!window)
            continue;
        if (window->isVisible() && !window->isMinimized())
            return; // one is on screen: nothing changes
        if (!firstMinimised && window->isMinimized())
            firstMinimised = window;
    }
    if (firstMinimised) {
        firstMinimised->showNormal();
        firstMinimised->raise();
        firstMinimised->activateWindow();
    }
}

// Find and replace needs an open datafile; other items are left to the base class.
// setOpenDatafileCount asks for a new validation, which keeps this answer current.
bool MainController::validateMenuItem(QAction *item)
{
    const QString name = HXActionRouter::actionName(item);
    if (name == QLatin1String("startFindAndReplace:"))
        return m_openDatafileCount > 0;
    return HXSharedController::validateMenuItem(item);
}

// The queued update reads the count when it runs, not when it was queued. If one datafile closes
// and another opens in the same pass, 1 to 0 to 1, both updates see 1 and the menu window does not
// flash up.
void MainController::setOpenDatafileCount(int count)
{
    m_openDatafileCount = count;
    // Queued: the count changes inside window set-up and teardown.
    QTimer::singleShot(0, this, [this] { updateApplicationWindow(); });
    HXActionRouter::sharedRouter().setNeedsValidation();
}

void MainController::updateApplicationWindow()
{
    if (!m_applicationWindow)
        return;
    HXApplication *app = HXApplication::sharedApplication();
    // Datafile windows close during a quit and take the count to 0; without this test the menu
    // window would appear on the way out.
    if (app && app->isTerminating())
        return;
    if (m_openDatafileCount > 0)
        m_applicationWindow->hide();
    else if (!m_applicationWindow->isVisible())
        m_applicationWindow->show();
}

QMenu *MainController::datafilesMenu() const
{
    return m_menu->datafilesMenu();
}

QMenu *MainController::dialMenu() const
{
    return m_menu->dialMenu();
}

QWidget *MainController::applicationWindow() const
{
    return m_applicationWindow.get();
}

// Other kinds of window are passed over, since the shared menus go into a QMainWindow.
void MainController::installMenus(QWidget *window)
{
    if (auto *main = qobject_cast<QMainWindow *>(window))
        m_menu->installInto(main);
}

// Compares pointers across the window controllers of the open documents, so a window counts as a
// datafile window only once its document is in that list.
bool MainController::isDatafileWindow(const QWidget *window)
{
    for (const HXDocument *document : HXDocumentController::sharedDocumentController().documents())
        for (const HXWindowController *controller : document->windowControllers())
            if (controller->window() == window)
                return true;
    return false;
}

// Watches the whole application, as the constructor installs it on the application object. It acts
// on Show events and then hands the event to the base class, so windows still receive it.
bool MainController::eventFilter(QObject *watched, QEvent *event)
{
    // Every top-level main window gets the shared menus the first time it shows.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // A window can opt out of the shared menus by setting the HXNoSharedMenus property before
        // it first shows. The menu window is left out here because it was built with the menu.
        if (widget->isWindow() && widget != m_applicationWindow.get() && !widget->property("HXNoSharedMenus").toBool())
            installMenus(widget);
        // The menu window goes before a datafile window maps: the window manager would otherwise place
        // the new window clear of it, in a corner of the screen.
        if (widget->isWindow() && m_applicationWindow && m_applicationWindow->isVisible() && isDatafileWindow(widget))
            m_applicationWindow->hide();
    }
    return HXSharedController::eventFilter(watched, event);
}

void MainController::setupDialMenu()
{
    QMenu *menu = dialMenu();
    // Taken before clear(), which deletes only actions the menu itself owns. Those whose parent is
    // m_menu would stay alive and pile up with each rebuild, so the loop disposes of them.
    const auto old = menu->actions();
    menu->clear();
    for (QAction *action : old)
        if (action->parent() == m_menu.get())
            action->deleteLater();

    auto &defaults = HXUserDefaults::standardUserDefaults();
    // On first use the built-in sets are written to the settings, so the list read below and the
    // positions used as tags refer to stored data.
    if (!defaults.objectForKey(dialingSetListKey).isValid())
        defaults.setObject(DialingSet::builtInSets(), dialingSetListKey);
    const QVariantList sets = defaults.arrayForKey(dialingSetListKey);
    // Two actions bound to one key would both stay silent: Ctrl+D dials with the first default set,
    // and further default sets only show the key.
    const QKeySequence dialKey(int(Qt::CTRL) | Qt::Key_D);
    bool keyBound = false;
    // Tags follow the index in the list, not the number of items made: with three entries of which
    // the second is no set, the two items carry 0 and 2.
    for (qsizetype i = 0; i < sets.size(); ++i) {
        DialingSet set;
        if (!DialingSet::fromVariant(sets.at(i), &set))
            continue; // an entry that is no set gets no item; the others keep their positions
        // With the sets A (default), B and C (default), A is bound to Ctrl+D, B gets no key, and C
        // gets the key as text after a tab, which a menu draws in its shortcut column.
        const bool binds = set.isDefault && !keyBound;
        keyBound = keyBound || binds;
        QString title = set.setName;
        if (set.isDefault && !binds)
            title += QLatin1Char('\t') + dialKey.toString(QKeySequence::NativeText);
        QAction *item = m_menu->makeAction(title, QStringLiteral("dialPhone:"),
            binds ? QList<QKeySequence> { dialKey } : QList<QKeySequence> {});
        item->setData(int(i)); // the tag: the set's position in the list
        // Ctrl+D dials the number selected in a field or in the text, so a focused field leaves it to
        // the command; the field deletes forward with the Delete key.
        item->setProperty(HXActionRouter::KeepsShortcutInTextFields, true);
        menu->addAction(item);
    }
}

void MainController::dialingSetChanged()
{
    setupDialMenu();
}

// Derives the older folder from the current one: "/home/me/Documents/Quarl/Quarl 3 Datafiles"
// gives "/home/me/Documents/Quarl/Quarl 2 Datafiles". A path without that name comes back
// unchanged, a case convertAllOldDatafilesDidEnd has to test for.
QString MainController::quarl2FolderPath()
{
    return DatafileDocument::datafilesFolderPath().replace(
        QStringLiteral("Quarl 3 Datafiles"), QStringLiteral("Quarl 2 Datafiles"), Qt::CaseInsensitive);
}

// Reached from the menu command and from a launch that placed a new datafiles folder. Without an
// older folder it ends silently; otherwise the answer arrives in convertAllOldDatafilesDidEnd.
void MainController::convertAllOldDatafiles(QObject *)
{
    if (!QFileInfo::exists(quarl2FolderPath()))
        return;
    // The two button titles stand as written, untranslated.
    HXAlert::beginSheet(nullptr, HXAlert::Informational,
        QCoreApplication::translate(
            "Localizable", "If you have not yet done so, Quarl Desk can import all of your Quarl 2 datafiles."),
        QCoreApplication::translate(
            "Localizable", "Quarl will place the converted datafiles into the new \"Quarl 3 Datafiles\" folder."),
        QStringLiteral("Import Quarl 2 Files"), QStringLiteral("Don't Import"), QString(),
        [this](int returnCode) { convertAllOldDatafilesDidEnd(returnCode); }, this);
}

// An answer other than DefaultReturn changes nothing. The progress panel has to be closed on the
// path that skips the copy as well, so the end call stands outside the test; the menu is rebuilt
// last to pick up the converted files.
void MainController::convertAllOldDatafilesDidEnd(int returnCode)
{
    if (returnCode != HXAlert::DefaultReturn)
        return;
    const QString folder = quarl2FolderPath();
    startIndeterminateProgressPanel(QCoreApplication::translate("Localizable", "Importing..."));
    m_directoryName.clear();
    // Without "Quarl 3 Datafiles" in its path the datafiles folder would be copied into itself.
    if (folder != DatafileDocument::datafilesFolderPath())
        convertData2Directory(folder);
    endIndeterminateProgressPanel();
    setupDatafilesMenu();
}

void MainController::convertData2Directory(const QString &path)
{
    FolderWalk walk(FolderWalk::Kind::Quarl2Folder, DatafileDocument::datafilesFolderPath());
    // The subfolder goes into m_directoryName because convertSingleQuarl2Datafile builds its
    // target from it, so it must be set before that call. The conversion runs off the main thread
    // and must not touch widgets; it borrows the file by reference, so the call has to last until
    // the work is done.
    walk.onFile = [this](const FolderWalk::File &file) {
        m_directoryName = file.mirrorFolder;
        incrementProgressPanel(
            QCoreApplication::translate("Localizable", "Importing Datafile...  %1").arg(file.count));
        // A large datafile takes a while to read and write: on a thread of its own, the panel painted.
        runKeepingProgressPanelPainted([&] { convertSingleQuarl2Datafile(file.path); });
    };
    walk.walk(path);
    m_directoryName.clear();
}

// Reads one property list and writes it under the new name: "Clients.quarl" with the subfolder
// "Work" becomes "Work/Clients.qmx" in the datafiles folder. Contents that are not a map are
// skipped without a message, and the source file is only read.
void MainController::convertSingleQuarl2Datafile(const QString &path)
{
    const QVariant contents = HXPropertyList::readFile(path);
    if (contents.typeId() != QMetaType::QVariantMap)
        return;
    const QString name = QFileInfo(path).fileName().replace(
        QStringLiteral(".quarl"), QStringLiteral(".qmx"), Qt::CaseInsensitive);
    QString target = DatafileDocument::datafilesFolderPath() + QLatin1Char('/');
    if (!m_directoryName.isEmpty())
        target += m_directoryName + QLatin1Char('/');
    target += name;
    // An existing target is kept, so a repeated import adds just what is absent. The link test
    // catches a broken link, for which exists() says false although the name is taken.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return;
    QVariantMap root = contents.toMap();
    // Works on the map in place, so it has to come before the write.
    DatafileFile::makeStorable(root);
    HXPropertyList::writeFile(target, root);
}

void MainController::multifileFIndClosed()
{
    // Deletion waits for the event loop, so a window that is still handling its own closing stays
    // valid until then. The pointer is cleared at once, and a second notification finds nothing to
    // delete.
    if (m_mffWindow)
        m_mffWindow->deleteLater();
    m_mffWindow = nullptr;
}

void MainController::didEnterHelpMode()
{
    showHelpPage();
}

void MainController::updateWindowsMenu()
{
    // Rebuilt each time: deleting the group takes its items and the separator out of the menu.
    delete m_windowItems;
    QMenu *menu = m_menu->windowMenu();

    // Qt counts a minimised window as visible, so those are listed too, while hidden ones are not.
    // The contains test keeps a window shared by two controllers from appearing twice.
    QList<QWidget *> windows;
    for (HXDocument *document : HXDocumentController::sharedDocumentController().documents())
        for (HXWindowController *controller : document->windowControllers())
            if (QWidget *window = controller->window(); window && window->isVisible() && !windows.contains(window))
                windows.append(window);
    if (windows.isEmpty())
        return;

    QWidget *current = QApplication::activeWindow();
    // The active window may be a panel or none at all; the router's main window is tried then. If
    // that is not in the list either, no item is checked.
    if (!windows.contains(current))
        current = HXActionRouter::sharedRouter().mainWindow();
    // One of them is the front one: shown as a choice, not as boxes to tick.
    m_windowItems = new QActionGroup(menu);
    auto *separator = new QAction(m_windowItems);
    separator->setSeparator(true);
    menu->addAction(separator);
    for (QWidget *window : std::as_const(windows)) {
        QString title = window->windowTitle();
        // "[*]" is Qt's placeholder for the modified mark, and windowTitle() returns it
        // unreplaced.
        title.remove(QLatin1String("[*]"));
        auto *item = new QAction(title, m_windowItems);
        item->setCheckable(true);
        item->setChecked(window == current);
        // Items live until the menu is next opened, and their window can be destroyed before that;
        // the guard then turns null and the handler does nothing.
        QPointer<QWidget> guard(window);
        connect(item, &QAction::triggered, this, [guard] {
            if (!guard)
                return;
            if (guard->isMinimized())
                guard->showNormal();
            guard->raise();
            guard->activateWindow();
        });
        menu->addAction(item);
    }
}

// Raises the visible windows in document order without activating them, so the last one raised
// ends up on top.
void MainController::arrangeInFront()
{
    for (HXDocument *document : HXDocumentController::sharedDocumentController().documents())
        for (HXWindowController *controller : document->windowControllers())
            if (QWidget *window = controller->window(); window && window->isVisible())
                window->raise();
}
