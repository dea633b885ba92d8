#pragma once

#include "HXPreferencePane.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

class QActionGroup;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolBar;
class HXPreferencesGroupedIconView;
class HXPreferencesMultipleIconView;

/// The preferences window: hosts the pane bundles of Contents/PreferencePanes, shows them as
/// toolbar items and as an icon view, makes a pane the first time it is selected and drives its
/// select and unselect hooks, deferred unselects included.
class HXPreferencesController : public QObject
{
    Q_OBJECT

public:
    static inline const QString PreferencesWindowNotification = QStringLiteral("PreferencesWindowNotification");
    static inline const QString DefaultPaneIdentifier = QStringLiteral("com.quarl.QuarlDesk.Freshbox");

    /// The controller, made on the first call (which loads every pane bundle).
    static HXPreferencesController &sharedInstance();
    /// Whether the controller exists yet.
    static bool hasSharedInstance();
    /// Makes Preferences open this window.
    static void install();
    /// Drops the controller and its window (tests that change the bundle tree).
    static void resetSharedInstance();

    QMainWindow *window() const { return m_window; }
    /// Show All, then the window to the front.
    void showPreferences();
    void showAll();
    void previous();
    void next();
    void selectPreferencePaneByIdentifier(const QString &identifier);

    /// Closing: asks the current pane; false keeps the window open.
    bool windowShouldClose();
    void windowWillClose();

    // Private steps, used by the icon views and the tests.
    void _selectPreferencePane(QAction *sender);
    void _doUnselect();
    QImage _imageForPaneBundle(const HXPreferencePaneBundle &bundle);
    QString _paletteLabelForPaneBundle(const HXPreferencePaneBundle &bundle);
    QString _labelForPaneBundle(const HXPreferencePaneBundle &bundle);
    void _resizeWindowForContentView(QWidget *view);

    // State.
    const QList<HXPreferencePaneBundle> &panes() const { return m_panes; }
    HXPreferencePane *loadedPane(const QString &identifier) const { return m_loadedPanes.value(identifier); }
    QString currentPaneIdentifier() const { return m_currentPaneIdentifier; }
    QString pendingPane() const { return m_pendingPane; }
    bool closeWhenPaneIsReady() const { return m_closeWhenPaneIsReady; }
    /// The show-all view: the grouped view when the groups list exists, else the flat grid.
    QWidget *mainView() const { return m_mainView; }
    HXPreferencesMultipleIconView *multiView() const { return m_multiView; }
    HXPreferencesGroupedIconView *groupView() const { return m_groupView; }
    QWidget *loadingView() const { return m_loadingView; }
    QLabel *loadingImageView() const { return m_loadingImageView; }
    QLabel *loadingTextFeld() const { return m_loadingTextFeld; }
    QToolBar *toolbar() const { return m_toolbar; }
    /// The window's own menu: Show All, Previous Pane and Next Pane.
    QMenu *viewMenu() const { return m_viewMenu; }
    QAction *showAllItem() const { return m_showAllItem; }
    QAction *previousItem() const { return m_previousItem; }
    QAction *nextItem() const { return m_nextItem; }
    /// Enables the window's menu items for what the window shows.
    void validateMenuItems();
    /// Puts the window's own menu before the shared Window menu (after the shared menus come in).
    void placeViewMenu();
    /// The view the window shows.
    QWidget *contentView() const;

    /// The default items of the toolbar (Resources/PreferencePaneDefaults.plist).
    QStringList toolbarDefaultItemIdentifiers() const;
    QStringList toolbarAllowedItemIdentifiers() const;
    QStringList toolbarSelectableItemIdentifiers() const;

    /// Tests answer the "Could not load" alert through this; without it the alert runs modally.
    static void setLoadErrorAlertHandler(std::function<void(const QString &title, const QString &message)> handler);

private:
    HXPreferencesController();
    ~HXPreferencesController() override;
    void loadPaneBundles();
    /// The steps after construction that may already select a pane.
    void setUp();
    void awakeFromNib();
    void makeViewMenu();
    void setContentView(QWidget *view);
    const HXPreferencePaneBundle *bundleForIdentifier(const QString &identifier) const;
    HXPreferencePane *makePane(const HXPreferencePaneBundle &bundle);
    void setToolbarSelection(const QString &identifier);
    void showLoadError(const QString &label);
    void saveFrame();
    void restoreFrame();

    QPointer<QMainWindow> m_window;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_blankView = nullptr;
    QLabel *m_loadingImageView = nullptr;
    QLabel *m_loadingTextFeld = nullptr;
    HXPreferencesMultipleIconView *m_multiView = nullptr;
    HXPreferencesGroupedIconView *m_groupView = nullptr;
    QWidget *m_mainView = nullptr;
    QToolBar *m_toolbar = nullptr;
    QActionGroup *m_toolbarGroup = nullptr;
    QMenu *m_viewMenu = nullptr;
    QAction *m_showAllItem = nullptr;
    QAction *m_previousItem = nullptr;
    QAction *m_nextItem = nullptr;

    QList<HXPreferencePaneBundle> m_panes;
    QHash<QString, HXPreferencePane *> m_loadedPanes;
    QHash<QString, QVariantMap> m_paneInfo;
    QString m_currentPaneIdentifier;
    QString m_pendingPane;
    bool m_closeWhenPaneIsReady = false;
    bool m_placed = false; // given a place on the screen (saved, or centred at the first show)
};
