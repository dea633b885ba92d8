/*
 * Runs the preferences window: it finds the pane bundles, offers them as icons and toolbar items,
 * and switches between the icon view and one pane at a time. The constructor reads the bundles and
 * makes window and menu; setUp then adds the toolbar and the first view. Toolbar clicks, Previous
 * and Next lead to selectPreferencePaneByIdentifier, which asks the current pane through
 * shouldUnselect before swapping views. A switch that must wait is kept in m_pendingPane, a close
 * in m_closeWhenPaneIsReady, and _doUnselect repeats it once the pane agrees. An empty
 * m_currentPaneIdentifier means that no pane is selected.
 */
#include "HXPreferencesController.h"

#include "HXAlert.h"
#include "HXSharedController.h"
#include "categories/HXToolbarCategories.h"
#include "platform/HXBundle.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXSystemLog.h"
#include "platform/HXUserDefaults.h"
#include "views/HXPreferencesGroupedIconView.h"
#include "views/HXPreferencesMultipleIconView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPluginLoader>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// This key and the next two name the entries of a pane's cache in m_paneInfo.
const QString imageKey = QStringLiteral("PreferencePaneImage");
const QString paletteLabelKey = QStringLiteral("PreferencePanePaletteLabel");
const QString labelKey = QStringLiteral("PreferencePaneLabel");
// The user default that saveFrame writes and restoreFrame reads.
const QString frameKey = QStringLiteral("NSWindow Frame HXPreferences");
constexpr int windowWidth = 668;
constexpr int loadingHeight = 120;

// Returns a reference to the pointer, so that sharedInstance can fill it and resetSharedInstance
// can empty it.
HXPreferencesController *&sharedController()
{
    static HXPreferencesController *controller = nullptr;
    return controller;
}

std::function<void(const QString &, const QString &)> &loadErrorHandler()
{
    static std::function<void(const QString &, const QString &)> handler;
    return handler;
}

QString shared(const char *text)
{
    return QCoreApplication::translate("Shared", text);
}

// The height a view asks for: its fitted or laid-out height, within its own limits.
int frameHeightOfView(const QWidget *view)
{
    // A plain widget without a layout hints -1, which the bound lifts to its minimum height, 0 by
    // default. The loading view has a fixed height, so it gives 120 whatever its layout hints.
    return qMax(0, qBound(view->minimumHeight(), view->sizeHint().height(), view->maximumHeight()));
}

/// The preferences window hands its close to the controller, which may keep it open.
class HXPreferencesWindow : public QMainWindow
{
public:
    // The window keeps a bare pointer to the controller; that holds because the controller deletes
    // the window in its own destructor.
    explicit HXPreferencesWindow(HXPreferencesController *controller)
        : m_controller(controller)
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The shared menus come in as the window shows; the window's own menu then takes its place.
        m_controller->placeViewMenu();
        QMainWindow::showEvent(event);
    }

    void closeEvent(QCloseEvent *event) override
    {
        // The pane on show may still need an answer from the user. Ignoring the event keeps the
        // window open until _doUnselect closes it again.
        if (!m_controller->windowShouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        // Runs while the window is still visible, which saveFrame depends on.
        m_controller->windowWillClose();
    }

private:
    HXPreferencesController *m_controller;
};
} // namespace

// Construction and setUp are separate steps. Were setUp part of the constructor, an observer
// calling sharedInstance during the first switch would find no pointer yet and start a second
// controller.
HXPreferencesController &HXPreferencesController::sharedInstance()
{
    if (!sharedController()) {
        // Known before its window shows a pane, so that observers of the first switch can reach it.
        sharedController() = new HXPreferencesController;
        sharedController()->setUp();
    }
    return *sharedController();
}

bool HXPreferencesController::hasSharedInstance()
{
    return sharedController() != nullptr;
}

void HXPreferencesController::install()
{
    // The instance is looked up when the handler runs, so installing creates no window and the
    // handler still works after resetSharedInstance.
    HXSharedController::setShowPreferencesHandler([] { sharedInstance().showPreferences(); });
}

void HXPreferencesController::resetSharedInstance()
{
    delete sharedController();
    sharedController() = nullptr;
}

// An empty function brings the real alert back, since showLoadError tests the handler before
// calling it.
void HXPreferencesController::setLoadErrorAlertHandler(std::function<void(const QString &, const QString &)> handler)
{
    loadErrorHandler() = std::move(handler);
}

HXPreferencesController::HXPreferencesController()
{
    loadPaneBundles();

    auto *window = new HXPreferencesWindow(this);
    m_window = window;
    window->setObjectName(QStringLiteral("HXPreferences"));
    // Closing just hides the window; the same one is shown again later and is deleted with the
    // controller.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_stack = new QStackedWidget(window);
    m_stack->setMinimumSize(0, 0);
    window->setCentralWidget(m_stack);

    m_loadingView = new QWidget;
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    auto *loadingLayout = new QHBoxLayout(m_loadingView);
    loadingLayout->setContentsMargins(20, 20, 20, 20);
    m_loadingImageView = new QLabel(m_loadingView);
    m_loadingImageView->setFixedSize(32, 32);
    m_loadingImageView->setScaledContents(true);
    m_loadingTextFeld = new QLabel(m_loadingView);
    m_loadingTextFeld->setTextFormat(Qt::PlainText);
    loadingLayout->addStretch();
    loadingLayout->addWidget(m_loadingImageView);
    loadingLayout->addWidget(m_loadingTextFeld);
    loadingLayout->addStretch();
    m_loadingView->setFixedHeight(loadingHeight);

    m_blankView = new QWidget;
    m_blankView->setObjectName(QStringLiteral("blankView"));

    m_multiView = new HXPreferencesMultipleIconView;
    m_multiView->setObjectName(QStringLiteral("multiView"));
    m_multiView->resize(windowWidth, m_multiView->height());
    m_groupView = new HXPreferencesGroupedIconView;
    m_groupView->setObjectName(QStringLiteral("groupView"));
    m_groupView->resize(windowWidth, m_groupView->height());
    for (QWidget *view : { m_loadingView, m_blankView, static_cast<QWidget *>(m_multiView),
             static_cast<QWidget *>(m_groupView) }) {
        // With ignored policies the pages' size hints do not count in the stack's own hint.
        // Otherwise the largest page would influence the window's size, which
        // _resizeWindowForContentView sets for the page on show.
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        // The first widget added becomes the stack's current page, so contentView() is the loading
        // view until awakeFromNib calls showAll.
        m_stack->addWidget(view);
    }

    makeViewMenu();
    window->resize(windowWidth, 300);
    // Takes over the saved position but not the saved size.
    restoreFrame();
}

void HXPreferencesController::setUp()
{
    awakeFromNib();
    HXNotificationCenter::defaultCenter().addObserver(
        this, HXPreferencePane::DoUnselectNotification, nullptr, [this](const HXNotification &) { _doUnselect(); });
}

HXPreferencesController::~HXPreferencesController()
{
    // The observer goes first, so that a notification posted during the teardown no longer reaches
    // _doUnselect. A pane whose view has a parent leaves that view alone, and the window deletes
    // it afterwards with the stack.
    HXNotificationCenter::defaultCenter().removeObserver(this);
    // The panes' views live in the window; the panes go first so that none outlives its view.
    qDeleteAll(m_loadedPanes);
    m_loadedPanes.clear();
    delete m_window.data();
}

// Fills m_panes, whose order is also the order of Previous and Next. A bundle that cannot be read
// or repeats an identifier is logged and passed over, while one whose plugin fails to load stays
// in the list.
void HXPreferencesController::loadPaneBundles()
{
    const QString folder = HXBundle::preferencePanesPath();
    if (folder.isEmpty())
        return;
    // By name, as the user sees the folder (ext4 lists in hash order).
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir())
            continue; // a plain file is not a bundle
        HXPreferencePaneBundle bundle;
        QString error;
        if (!HXPreferencePaneBundle::read(entry.absoluteFilePath(), &bundle, &error)) {
            HXSystemLog::log(QStringLiteral("Preference pane %1 skipped: %2").arg(entry.absoluteFilePath(), error));
            continue;
        }
        // Identifiers must be unique because m_loadedPanes, m_paneInfo and the toolbar items are
        // found by them. The first folder by name wins: if A and B carry the same identifier, A is
        // kept and B is logged.
        bool duplicate = false;
        for (const HXPreferencePaneBundle &known : std::as_const(m_panes))
            duplicate = duplicate || known.identifier == bundle.identifier;
        if (duplicate) {
            HXSystemLog::log(QStringLiteral("Preference pane %1 skipped: its identifier %2 is taken")
                                 .arg(entry.absoluteFilePath(), bundle.identifier));
            continue;
        }
        // Its code is loaded now; a failure shows when the pane is selected.
        const QString executable = bundle.executablePath();
        if (!executable.isEmpty()) {
            // Destroying a QPluginLoader does not unload the library, so the code stays in memory
            // for the loader that makePane creates later.
            QPluginLoader loader(executable);
            if (!loader.load())
                HXSystemLog::log(QStringLiteral("Preference pane %1: %2").arg(bundle.identifier, loader.errorString()));
        }
        m_panes.append(bundle);
    }
}

// Chooses the icon view, shows it and fills the toolbar. It needs m_panes and the window from the
// constructor.
void HXPreferencesController::awakeFromNib()
{
    m_toolbar = new QToolBar(m_window);
    m_toolbar->setObjectName(QStringLiteral("preferences.toolbar"));
    m_toolbar->setWindowTitle(shared("Preferences"));

    const QVariant groups = HXPropertyList::readFile(HXBundle::resourcesPath() + QStringLiteral("/HXPreferencePaneGroups.plist"));
    // A list of groups selects the grouped view; anything else, such as a dictionary, falls back
    // to the flat one.
    if (groups.typeId() == QMetaType::QVariantList) {
        m_groupView->setPreferencesController(this);
        m_groupView->setPreferencePanes(m_panes);
        m_groupView->setPreferencePaneGroups(groups.toList());
        m_mainView = m_groupView;
    } else {
        m_multiView->setPreferencesController(this);
        m_multiView->setPreferencePanes(m_panes);
        m_mainView = m_multiView;
    }

    // The toolbar's action group does not exist yet, so setToolbarSelection returns early in here.
    // The selection is therefore set again once the items are made.
    showAll();

    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    HXToolbarCategories::setAlwaysCustomizableByDrag(m_toolbar, false);
    HXToolbarCategories::setShowsContextMenu(m_toolbar, false);
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    m_toolbarGroup = new QActionGroup(m_toolbar);
    // At most one item is checked, and none while the icon view shows. Clicking the checked item
    // unchecks it under this policy; _selectPreferencePane then checks it again.
    m_toolbarGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const QString &identifier : toolbarDefaultItemIdentifiers()) {
        const HXPreferencePaneBundle *bundle = bundleForIdentifier(identifier);
        if (!bundle)
            continue; // no item for a pane that is not installed
        auto *item = new QAction(QIcon(QPixmap::fromImage(_imageForPaneBundle(*bundle))),
            _labelForPaneBundle(*bundle), m_toolbarGroup);
        // The object name carries the pane's identifier, which _selectPreferencePane and
        // setToolbarSelection read back.
        item->setObjectName(identifier);
        item->setCheckable(true);
        item->setToolTip(_paletteLabelForPaneBundle(*bundle));
        connect(item, &QAction::triggered, this, [this, item] { _selectPreferencePane(item); });
        m_toolbar->addAction(item);
    }
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
    setToolbarSelection(m_currentPaneIdentifier);
    // The first show sizes the window for what it shows.
    _resizeWindowForContentView(contentView());
}

void HXPreferencesController::makeViewMenu()
{
    // On keys that no text field takes (Alt with Home and the arrows); Ctrl+[ and Ctrl+] stay the
    // datafile windows' Back and Forward, which are in force in every window.
    m_viewMenu = new QMenu(shared("&View"), m_window);
    m_viewMenu->setObjectName(QStringLiteral("preferencesViewMenu"));
    // Makes an item that calls one of the controller's methods and answers to its keys anywhere in
    // this window.
    const auto add = [this](const char *title, const char *name, const QList<QKeySequence> &keys,
                         void (HXPreferencesController::*action)()) {
        QAction *item = m_viewMenu->addAction(shared(title));
        item->setObjectName(QString::fromLatin1(name));
        item->setShortcuts(keys);
        item->setShortcutContext(Qt::WindowShortcut);
        connect(item, &QAction::triggered, this, action);
        m_window->addAction(item); // the keys work while the menu bar is hidden too
        return item;
    };
    m_showAllItem
        = add("Show &All", "showAll:", { QKeySequence(Qt::ALT | Qt::Key_Home) }, &HXPreferencesController::showAll);
    m_viewMenu->addSeparator();
    m_previousItem = add("&Previous Pane", "previous:", QKeySequence::keyBindings(QKeySequence::Back),
        &HXPreferencesController::previous);
    m_nextItem
        = add("&Next Pane", "next:", QKeySequence::keyBindings(QKeySequence::Forward), &HXPreferencesController::next);
    // The keys work without the menu being opened, and a disabled action ignores its keys. That is
    // why setContentView and setToolbarSelection refresh the items too.
    connect(m_viewMenu, &QMenu::aboutToShow, this, &HXPreferencesController::validateMenuItems);
    m_window->menuBar()->addMenu(m_viewMenu);
}

// Runs at each show of the window and puts the View menu in front of the Window menu: File, Edit,
// Window, Help becomes File, Edit, View, Window, Help. Without a menu that holds Minimize, before
// stays null and insertAction appends the menu at the end.
void HXPreferencesController::placeViewMenu()
{
    QMenuBar *bar = m_window->menuBar();
    QAction *own = m_viewMenu->menuAction();
    bar->removeAction(own);
    // The shared Window menu is the one holding Minimize.
    QAction *before = nullptr;
    for (QAction *entry : bar->actions())
        if (QMenu *menu = entry->menu(); menu && !before)
            for (const QAction *item : menu->actions())
                if (item->objectName() == QLatin1String("performMiniaturize:"))
                    before = entry;
    bar->insertAction(before, own);
}

void HXPreferencesController::validateMenuItems()
{
    if (!m_showAllItem)
        return;
    // Show All does nothing while the icon view shows; Previous and Next need a pane to go to and a
    // current pane that is one of the folder's (or none).
    m_showAllItem->setEnabled(contentView() != m_mainView);
    // An empty identifier counts as known because Previous then goes to the last pane and Next to
    // the first.
    const bool known = m_currentPaneIdentifier.isEmpty() || bundleForIdentifier(m_currentPaneIdentifier);
    m_previousItem->setEnabled(!m_panes.isEmpty() && known);
    m_nextItem->setEnabled(!m_panes.isEmpty() && known);
}

// The identifiers come from a resource file and may name panes that are not installed;
// awakeFromNib drops those. A value that does not convert to a list of strings gives a toolbar
// without items.
QStringList HXPreferencesController::toolbarDefaultItemIdentifiers() const
{
    return HXPropertyList::readFile(HXBundle::resourcesPath() + QStringLiteral("/PreferencePaneDefaults.plist"))
        .toStringList();
}

QStringList HXPreferencesController::toolbarAllowedItemIdentifiers() const
{
    QStringList identifiers = toolbarSelectableItemIdentifiers();
    identifiers.append(QStringLiteral("NSToolbarSeparatorItem"));
    return identifiers;
}

QStringList HXPreferencesController::toolbarSelectableItemIdentifiers() const
{
    QStringList identifiers;
    for (const HXPreferencePaneBundle &bundle : m_panes)
        identifiers.append(bundle.identifier);
    return identifiers;
}

QWidget *HXPreferencesController::contentView() const
{
    return m_stack->currentWidget();
}

// A view that is new to the stack is added once and becomes a child of it. From then on
// ~HXPreferencePane sees a parent and does not delete the view.
void HXPreferencesController::setContentView(QWidget *view)
{
    if (m_stack->indexOf(view) < 0) {
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        m_stack->addWidget(view);
    }
    m_stack->setCurrentWidget(view);
    validateMenuItems();
}

// The pointer leads into m_panes and holds as long as that list is not changed; loadPaneBundles
// fills it before the first lookup.
const HXPreferencePaneBundle *HXPreferencesController::bundleForIdentifier(const QString &identifier) const
{
    for (const HXPreferencePaneBundle &bundle : m_panes)
        if (bundle.identifier == identifier)
            return &bundle;
    return nullptr;
}

void HXPreferencesController::setToolbarSelection(const QString &identifier)
{
    if (!m_toolbarGroup)
        return;
    // An empty identifier unchecks every item, since read accepts no bundle without an identifier.
    // setChecked does not emit triggered, so this does not start another switch.
    for (QAction *item : m_toolbarGroup->actions())
        item->setChecked(item->objectName() == identifier);
    m_multiView->setSelectedPane(identifier);
    m_groupView->setSelectedPane(identifier);
    validateMenuItems();
}

// Goes back to the icon view, or to the default pane, before the window comes forward. If the
// current pane does not let go, the window still comes forward with that pane in it.
void HXPreferencesController::showPreferences()
{
    showAll();
    // Has to be read before show(), after which the window counts as visible.
    const bool wasHidden = !m_window->isVisible();
    m_window->show();
    if (wasHidden) {
        // The shared menus come into the window as it shows: size it again with their row.
        _resizeWindowForContentView(contentView());
        if (!m_placed) {
            m_placed = true;
            if (QScreen *screen = m_window->screen()) {
                const QRect area = screen->availableGeometry();
                // Centred across the free area and a sixth of the way down: on a free area of 1920
                // by 1080 at the origin, a window 668 wide goes to x = 626, y = 180. This happens
                // once, and not at all when restoreFrame found a position.
                m_window->move(area.x() + (area.width() - m_window->width()) / 2, area.y() + area.height() / 6);
            }
        }
    }
    m_window->raise();
    m_window->activateWindow();
}

// Unselects the current pane and shows the icon view. The pane is asked first, gets willUnselect
// while the blank view is up, and didUnselect once the icons are in place.
void HXPreferencesController::showAll()
{
    if (contentView() == m_mainView)
        return;
    // While no pane is selected the identifier is empty, the lookup gives null and nobody is
    // asked.
    HXPreferencePane *current = m_loadedPanes.value(m_currentPaneIdentifier);
    if (current && current->shouldUnselect() != HXPreferencePane::UnselectNow) {
        HXSystemLog::log(QStringLiteral("can't unselect current"));
        return;
    }
    setContentView(m_blankView);
    const QString name = HXBundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    m_window->setWindowTitle(shared("%1 Preferences").arg(name));
    if (current)
        current->willUnselect();
    setContentView(m_mainView);
    if (current)
        current->didUnselect();
    // Must be empty before the default pane is selected below; otherwise the pane just left would
    // be asked to unselect a second time.
    m_currentPaneIdentifier.clear();
    setToolbarSelection(QString());
    m_mainView->setFocus(Qt::OtherFocusReason);

    // Does nothing when no installed bundle has this identifier, and the icon view then stays.
    selectPreferencePaneByIdentifier(DefaultPaneIdentifier);
}

// Steps back through m_panes and wraps round: with panes A, B, C it goes from C to B and from A,
// at index 0, to C at index 2. With no pane selected it takes the last one.
void HXPreferencesController::previous()
{
    if (m_panes.isEmpty())
        return;
    if (m_currentPaneIdentifier.isEmpty()) {
        selectPreferencePaneByIdentifier(m_panes.last().identifier);
        return;
    }
    for (qsizetype i = 0; i < m_panes.size(); ++i)
        if (m_panes.at(i).identifier == m_currentPaneIdentifier) {
            selectPreferencePaneByIdentifier(m_panes.at(i == 0 ? m_panes.size() - 1 : i - 1).identifier);
            return;
        }
}

// The mirror of previous(): with panes A, B, C it goes from C, where i + 1 equals the size 3, to
// index 0. With no pane selected it takes the first one.
void HXPreferencesController::next()
{
    if (m_panes.isEmpty())
        return;
    if (m_currentPaneIdentifier.isEmpty()) {
        selectPreferencePaneByIdentifier(m_panes.first().identifier);
        return;
    }
    for (qsizetype i = 0; i < m_panes.size(); ++i)
        if (m_panes.at(i).identifier == m_currentPaneIdentifier) {
            selectPreferencePaneByIdentifier(m_panes.at(i + 1 == m_panes.size() ? 0 : i + 1).identifier);
            return;
        }
}

// Makes the pane object through the factory its plugin exports, or returns null after logging why;
// a bundle that names no executable gives null without a log entry. The caller takes over the
// pane, while the factory belongs to the plugin.
HXPreferencePane *HXPreferencesController::makePane(const HXPreferencePaneBundle &bundle)
{
    const QString executable = bundle.executablePath();
    if (executable.isEmpty())
        return nullptr;
    QPluginLoader loader(executable);
    QObject *instance = loader.instance();
    if (!instance) {
        HXSystemLog::log(QStringLiteral("Preference pane %1: %2").arg(bundle.identifier, loader.errorString()));
        return nullptr;
    }
    // The cast works through the interface identifier declared for HXPreferencePaneFactory, so a
    // plugin that does not implement that interface ends here.
    auto *factory = qobject_cast<HXPreferencePaneFactory *>(instance);
    if (!factory) {
        HXSystemLog::log(QStringLiteral("Preference pane %1: its plugin makes no panes").arg(bundle.identifier));
        return nullptr;
    }
    return factory->makePane(bundle.infoDictionary.value(QStringLiteral("NSPrincipalClass")).toString(), bundle);
}

// Switches to the requested pane: ask the old pane, show the loading view, make or reuse the new
// pane, then swap the views. An unknown identifier or the one already selected changes nothing.
void HXPreferencesController::selectPreferencePaneByIdentifier(const QString &requested)
{
    const QString identifier = requested; // the argument may be m_pendingPane, which is cleared below
    const HXPreferencePaneBundle *found = bundleForIdentifier(identifier);
    if (!found || identifier == m_currentPaneIdentifier)
        return;
    const HXPreferencePaneBundle bundle = *found;

    HXPreferencePane *old = m_loadedPanes.value(m_currentPaneIdentifier);
    // Both UnselectCancel and UnselectLater end the switch here. The request is kept for
    // _doUnselect, and it replaces a close that was waiting, so that a later yes switches panes
    // instead of closing the window.
    if (old && old->shouldUnselect() != HXPreferencePane::UnselectNow) {
        HXSystemLog::log(QStringLiteral("can't unselect current"));
        m_closeWhenPaneIsReady = false;
        m_pendingPane = identifier;
        return;
    }
    // The request is being carried out now; left in place, it would be repeated at the next
    // do-unselect notification.
    m_pendingPane.clear();

    // The user sees "Loading..." while the pane's code and view are made.
    const QString label = _labelForPaneBundle(bundle);
    m_loadingImageView->setPixmap(QPixmap::fromImage(_imageForPaneBundle(bundle)));
    m_loadingTextFeld->setText(shared("Loading %1...").arg(label));
    m_window->setWindowTitle(label);
    setContentView(m_loadingView);
    // Making the pane blocks the event loop, so the loading view has to be painted at once; an
    // ordinary update would come too late.
    if (m_window->isVisible())
        m_window->repaint();

    // A pane made earlier is used again with its state and view. It enters the table before its
    // view is made, so when the view fails the same object is asked again next time.
    HXPreferencePane *pane = m_loadedPanes.value(identifier);
    if (!pane) {
        pane = makePane(bundle);
        if (pane) {
            pane->setParent(this);
            m_loadedPanes.insert(identifier, pane);
        }
    }
    QWidget *view = pane ? pane->loadMainView() : nullptr;
    if (!view) {
        showLoadError(label);
        return;
    }

    // The calls keep a fixed order: willSelect for the new pane, willUnselect for the old one, the
    // swap, didUnselect for the old one, didSelect for the new one. The window is resized before
    // the swap, so the view appears at its final size.
    pane->willSelect();
    _resizeWindowForContentView(view);
    if (old)
        old->willUnselect();
    setContentView(view);
    if (old)
        old->didUnselect();
    pane->didSelect();
    // While this is posted, m_currentPaneIdentifier still names the old pane.
    HXNotificationCenter::defaultCenter().post(
        PreferencesWindowNotification, this, { { QStringLiteral("window"), QVariant::fromValue<QObject *>(m_window) } });
    m_currentPaneIdentifier = identifier;
    setToolbarSelection(identifier);
    QWidget *keyView = pane->initialKeyView();
    if (!keyView)
        keyView = view;
    keyView->setFocus(Qt::OtherFocusReason);
}

void HXPreferencesController::showLoadError(const QString &label)
{
    const QString title = shared("Preferences Error");
    const QString message = shared("Could not load %1").arg(label);
    // A handler takes the place of the modal alert, which would otherwise wait for the user.
    if (loadErrorHandler()) {
        loadErrorHandler()(title, message);
        return;
    }
    HXAlert::runModal(HXAlert::Critical, title, message, QString());
}

void HXPreferencesController::_selectPreferencePane(QAction *sender)
{
    if (sender)
        selectPreferencePaneByIdentifier(sender->objectName());
    // A deferred or failed switch leaves the current pane's item chosen.
    setToolbarSelection(m_currentPaneIdentifier);
}

// Carries out what was waiting when the pane gives its late yes. Both the close and the switch ask
// shouldUnselect again, so the pane must by then answer UnselectNow.
void HXPreferencesController::_doUnselect()
{
    if (m_closeWhenPaneIsReady) {
        // Cleared before close(), because windowShouldClose sets it again if the pane still holds
        // on, and clearing it afterwards would lose that.
        m_closeWhenPaneIsReady = false;
        m_window->close();
    }
    if (!m_pendingPane.isEmpty())
        selectPreferencePaneByIdentifier(m_pendingPane);
}

// Answers the window's closeEvent. Without a selected pane, or when the pane answers UnselectNow,
// the window may close; otherwise the wish is noted for _doUnselect.
bool HXPreferencesController::windowShouldClose()
{
    HXPreferencePane *current = m_loadedPanes.value(m_currentPaneIdentifier);
    if (current && current->shouldUnselect() != HXPreferencePane::UnselectNow) {
        HXSystemLog::log(QStringLiteral("can't unselect current"));
        m_closeWhenPaneIsReady = true;
        return false;
    }
    return true;
}

void HXPreferencesController::windowWillClose()
{
    if (HXPreferencePane *current = m_loadedPanes.value(m_currentPaneIdentifier)) {
        current->willUnselect();
        current->didUnselect();
    }
    // Emptied before the default pane is selected below. If the default pane was the current one,
    // the request would otherwise count as already done.
    m_currentPaneIdentifier.clear();
    setToolbarSelection(QString());
    // Has to come before hide(), since saveFrame skips a window that is not visible.
    saveFrame();
    m_window->hide();
    selectPreferencePaneByIdentifier(DefaultPaneIdentifier);
    _resizeWindowForContentView(m_mainView);
    HXUserDefaults::standardUserDefaults().synchronize();
}

// Fits the window's height to the view, keeps its width and moves it up if it would reach too far
// down the screen.
void HXPreferencesController::_resizeWindowForContentView(QWidget *view)
{
    if (!view || !m_window)
        return;
    const QRect content = m_window->geometry();
    // The view takes the window's width; an icon view's height follows from it.
    view->resize(content.width(), view->height());
    // The height adds up the parts: a view of 120, a toolbar hinting 58 and a menu bar hinting 22
    // give 200. The menu bar is looked up as a child because menuBar() would create one where
    // there is none.
    int height = frameHeightOfView(view);
    // The toolbar's own height: before the window is first laid out its geometry says nothing yet.
    if (m_toolbar && m_toolbar->isVisibleTo(m_window))
        height += m_toolbar->sizeHint().height();
    // The menus this window carries take their row too.
    if (QMenuBar *bar = m_window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
        bar && !bar->actions().isEmpty())
        height += bar->sizeHint().height();
    QRect rect(content.left(), content.top(), content.width(), height);

    // The frame's bottom stays at least 5 pixels above the screen's bottom.
    const QRect frame = m_window->frameGeometry();
    // The height of the window border below the content.
    const int frameBelow = frame.bottom() - content.bottom();
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // On a screen 1080 high at the origin, bottom() is 1079 and the limit 1074. Content at top
        // 700 with height 500 ends at 1199, with a border of 4 at 1203, so it moves up by 129 to
        // top 571.
        const int floor = screen->geometry().bottom() - 5;
        const int bottom = rect.bottom() + frameBelow;
        if (bottom > floor)
            rect.moveTop(rect.top() - (bottom - floor));
    }
    // The old fixed size would still hold back setGeometry, so the new one is set first. It also
    // keeps the user from resizing the window.
    m_window->setFixedSize(rect.size());
    m_window->setGeometry(rect);
}

QImage HXPreferencesController::_imageForPaneBundle(const HXPreferencePaneBundle &bundle)
{
    // Creates an empty cache entry on first use. The reference stays good because nothing else is
    // inserted into m_paneInfo before the return.
    QVariantMap &info = m_paneInfo[bundle.identifier];
    if (const auto cached = info.constFind(imageKey); cached != info.constEnd())
        return cached->value<QImage>();
    QImage image;
    // The pane's own icon is tried before the bundle's general one. A name containing ".." is
    // passed over, so the path cannot step up out of Resources.
    for (const char *key : { "NSPrefPaneIconFile", "CFBundleIconFile" }) {
        const QString file = bundle.infoDictionary.value(QString::fromLatin1(key)).toString();
        if (file.isEmpty() || file.contains(QLatin1String("..")))
            continue;
        image = QImage(bundle.resourcesPath() + QLatin1Char('/') + file);
        if (!image.isNull())
            break;
    }
    // Just a loaded image is cached; a pane without one is searched again at the next call.
    if (!image.isNull())
        info.insert(imageKey, image);
    return image;
}

// The text of the toolbar item's tool tip: the icon label, else the bundle name, else the
// identifier. It is not empty, because read refuses a bundle without an identifier.
QString HXPreferencesController::_paletteLabelForPaneBundle(const HXPreferencePaneBundle &bundle)
{
    QVariantMap &info = m_paneInfo[bundle.identifier];
    if (const auto cached = info.constFind(paletteLabelKey); cached != info.constEnd())
        return cached->toString();
    QString label = bundle.localizedInfoString(QStringLiteral("NSPrefPaneIconLabel"));
    if (label.isEmpty())
        label = bundle.localizedInfoString(QStringLiteral("CFBundleName"));
    if (label.isEmpty())
        label = bundle.identifier;
    info.insert(paletteLabelKey, label);
    return label;
}

// The shorter chain for the toolbar item, the window title and the loading text: the bundle name,
// else the identifier.
QString HXPreferencesController::_labelForPaneBundle(const HXPreferencePaneBundle &bundle)
{
    QVariantMap &info = m_paneInfo[bundle.identifier];
    if (const auto cached = info.constFind(labelKey); cached != info.constEnd())
        return cached->toString();
    QString label = bundle.localizedInfoString(QStringLiteral("CFBundleName"));
    if (label.isEmpty())
        label = bundle.identifier;
    info.insert(labelKey, label);
    return label;
}

void HXPreferencesController::saveFrame()
{
    if (!m_window || !m_window->isVisible())
        return;
    // Joins the frame's top left corner, which move() expects back, with the content's size. A
    // window at 100, 80 with a content of 668 by 300 is stored as "100 80 668 300".
    const QRect frame(m_window->frameGeometry().topLeft(), m_window->size());
    HXUserDefaults::standardUserDefaults().setString(
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()), frameKey);
}

void HXPreferencesController::restoreFrame()
{
    const QStringList parts = HXUserDefaults::standardUserDefaults().stringForKey(frameKey).split(QLatin1Char(' '));
    // An empty string splits into one part, so without a saved frame m_placed stays unset and
    // showPreferences picks the position.
    if (parts.size() != 4)
        return;
    // Width and height are left out, as the size follows from the view on show.
    m_window->move(parts.at(0).toInt(), parts.at(1).toInt());
    m_placed = true;
}
