#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QToolBar;

/// Builds a window's toolbar from an ordered list of items and keeps what the user makes of it.
///
/// Qt's toolbar has no item identifiers, no customisation and no saved item sets, so the controller
/// keeps its own model: the list of items (QActions, see HXToolbarCategories), the identifiers shown,
/// in order, and whether the toolbar is shown. It lays that model into the window's QToolBar, saves
/// it in the user default "Toolbar Configuration <identifier>" ("ItemIdentifiers", "IsShown") whenever
/// the user changes it, and reads it back when a toolbar of that identifier is installed. Every item
/// sends its command through the action router, along the chain of its own window, and is enabled by
/// the same decision as the menus.
class HXToolbarController : public QObject
{
    Q_OBJECT

public:
    static const QString FlexibleSpaceItemIdentifier;
    static const QString SpaceItemIdentifier;
    static const QString SeparatorItemIdentifier;
    static const QString CustomizeToolbarItemIdentifier;
    static const QString PrintItemIdentifier;
    static const QString ShowFontsItemIdentifier;
    static const QString ShowColorsItemIdentifier;

    explicit HXToolbarController(QObject *parent = nullptr);
    ~HXToolbarController() override;

    /// The build steps: a new item list, a toolbar named `identifier()`, customisation and saving on,
    /// `addToolbarItems()`, then the toolbar goes into `window` with the saved or the default set.
    void install(QMainWindow *window);

    /// Fills the item list; the base adds its four items.
    virtual void addToolbarItems();
    /// The toolbar's name, also the name its configuration is saved under.
    virtual QString identifier() const = 0;
    virtual QStringList toolbarDefaultItemIdentifiers() const;
    virtual void toolbarWillAddItem(QAction *item);
    virtual void toolbarDidRemoveItem(QAction *item);

    bool toolbarIsVisible() const;
    /// The listed item with that identifier, the stored one itself; none for an unknown identifier.
    QAction *itemForItemIdentifier(const QString &identifier, bool willBeInsertedIntoToolbar = true) const;
    /// Every listed item's identifier in list order, then customise, flexible space, space, separator.
    QStringList toolbarAllowedItemIdentifiers() const;

    /// Shows the toolbar when hidden, hides it when shown; the user's choice is saved.
    void showHideToolbar();
    /// Opens the customisation dialog on the window.
    void customizeToolbar();
    /// The dialog while it is open; none otherwise.
    QDialog *customizationDialog() const { return m_customizationDialog; }

    QToolBar *toolbar() const { return m_toolbar; }
    void setToolbar(QToolBar *toolbar);
    const QList<QAction *> &toolbarItems() const { return m_toolbarItems; }
    QList<QAction *> &toolbarItems() { return m_toolbarItems; }
    void setToolbarItems(const QList<QAction *> &items) { m_toolbarItems = items; }
    QObject *editorWindowController() const { return m_editorWindowController; }
    void setEditorWindowController(QObject *controller) { m_editorWindowController = controller; }
    QMainWindow *window() const { return m_window; }

    /// The identifiers the toolbar shows, in order.
    QStringList itemIdentifiers() const { return m_itemIdentifiers; }
    /// Shows these items in this order (unknown ones are skipped) and saves the configuration; every
    /// toolbar of the same identifier follows.
    void setItemIdentifiers(const QStringList &identifiers);
    /// The action a shown standard item (print, fonts, colours, customise) or a listed item stands for.
    QAction *shownItem(const QString &identifier) const;

    /// Enables each item by the router's decision for its window.
    void validateToolbarItems();
    /// Validates the items once the current event is done; many requests give one validation.
    void setNeedsValidation();

    static QString configurationKey(const QString &identifier);
    /// A toolbar image of the program's resources; an empty icon when there is none.
    static QIcon imageNamed(const QString &name);
    /// The palette label of any allowed identifier, standard ones included.
    QString paletteLabelForIdentifier(const QString &identifier) const;
    QIcon imageForIdentifier(const QString &identifier) const;

private:
    void layItems(const QStringList &identifiers);
    void saveConfiguration() const;
    void perform(QAction *item);
    QAction *standardItem(const QString &identifier) const;

    QToolBar *m_toolbar = nullptr;
    QList<QAction *> m_toolbarItems;
    QPointer<QObject> m_editorWindowController;
    QPointer<QMainWindow> m_window;
    QStringList m_itemIdentifiers;
    // Spacers and separators made for one layout; dropped at the next.
    QList<QAction *> m_placed;
    mutable QList<QAction *> m_standardItems;
    QPointer<QDialog> m_customizationDialog;
    bool m_validationQueued = false;
};
