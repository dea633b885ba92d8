/*
 * Builds a window's toolbar from a list of item identifiers, keeps that arrangement in the user
 * defaults and routes clicks to commands. install() makes the bar, lets addToolbarItems() fill the
 * item list, reads the saved arrangement and passes it to layItems(), which every later change
 * goes through too. Controllers with the same identifier() share one saved arrangement, and
 * setItemIdentifiers() re-lays them all through the list of live controllers. A click runs
 * perform(), while validateToolbarItems() keeps the enabled states in step with the commands.
 */
#include "HXToolbarController.h"

#include "HXActionRouter.h"
#include "HXToolbarCustomizationDialog.h"
#include "categories/HXToolbarCategories.h"
#include "platform/HXAssert.h"
#include "platform/HXUserDefaults.h"
#include "views/HXRenderedIconEngine.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

// These texts are stored in saved arrangements; after a change of one, layItems() would no longer
// recognise the saved item.
const QString HXToolbarController::FlexibleSpaceItemIdentifier = QStringLiteral("HXToolbarFlexibleSpaceItem");
const QString HXToolbarController::SpaceItemIdentifier = QStringLiteral("HXToolbarSpaceItem");
const QString HXToolbarController::SeparatorItemIdentifier = QStringLiteral("HXToolbarSeparatorItem");
const QString HXToolbarController::CustomizeToolbarItemIdentifier = QStringLiteral("HXToolbarCustomizeToolbarItem");
const QString HXToolbarController::PrintItemIdentifier = QStringLiteral("HXToolbarPrintItem");
const QString HXToolbarController::ShowFontsItemIdentifier = QStringLiteral("HXToolbarShowFontsItem");
const QString HXToolbarController::ShowColorsItemIdentifier = QStringLiteral("HXToolbarShowColorsItem");

namespace {
// Both helpers look up a translation and fall back to the English text when there is none; they
// differ in the translation context.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

QString shared(const char *english)
{
    return QCoreApplication::translate("Shared", english);
}

// Each controller enters itself on construction and leaves on destruction, so setItemIdentifiers()
// does not meet a deleted one.
QList<HXToolbarController *> &liveControllers()
{
    static QList<HXToolbarController *> controllers;
    return controllers;
}

// Spaces and separators may occur several times in one toolbar, so they have no single shared
// action: layItems() makes a new one for each occurrence.
bool repeatable(const QString &identifier)
{
    return identifier == HXToolbarController::FlexibleSpaceItemIdentifier
        || identifier == HXToolbarController::SpaceItemIdentifier
        || identifier == HXToolbarController::SeparatorItemIdentifier;
}
} // namespace

HXToolbarController::HXToolbarController(QObject *parent)
    : QObject(parent)
{
    liveControllers().append(this);
    connect(&HXActionRouter::sharedRouter(), &HXActionRouter::commandsValidated, this,
        &HXToolbarController::validateToolbarItems);
}

HXToolbarController::~HXToolbarController()
{
    liveControllers().removeAll(this);
}

QString HXToolbarController::configurationKey(const QString &identifier)
{
    return QStringLiteral("Toolbar Configuration ") + identifier;
}

QIcon HXToolbarController::imageNamed(const QString &name)
{
    if (name.isEmpty())
        return QIcon();
    // Every window's toolbar asks for the same few images; one icon each is enough (a QIcon is shared
    // and copied on write, so no window can change another's). Its pixmaps at the toolbars' sizes were
    // rendered from the SVG when the program was built, so that showing them loads no SVG or image
    // plug-in; other sizes are drawn from the SVG.
    static QHash<QString, QIcon> loaded;
    if (const auto found = loaded.constFind(name); found != loaded.cend())
        return *found;
    QIcon icon(new HXRenderedIconEngine(QStringLiteral(":/icons/toolbar/") + name + QStringLiteral(".svg"),
        QStringLiteral(":/icons/toolbar/rendered/") + name));
    // An icon whose engine has nothing to draw is replaced by a plain empty one. That result is
    // cached as well, so a missing image is looked up once.
    if (icon.isNull())
        icon = QIcon();
    loaded.insert(name, icon);
    return icon;
}

// The order matters: the toolbar must be set before items are laid, and addToolbarItems() must
// have run before the loop that connects the items to perform(). An item added to the list later
// would not react to clicks through that loop.
void HXToolbarController::install(QMainWindow *window)
{
    m_toolbarItems.clear();
    m_window = window;
    auto *toolbar = new QToolBar(window);
    // QMainWindow tells toolbars apart by object name when it saves and restores its state.
    toolbar->setObjectName(identifier());
    toolbar->setWindowTitle(identifier());
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // Replaces the main window's own context menu, which would offer to hide toolbars without
    // saveConfiguration() hearing of it.
    toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(toolbar, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(m_toolbar);
        menu.addAction(shared("Customize Toolbar..."), this, &HXToolbarController::customizeToolbar);
        menu.exec(m_toolbar->mapToGlobal(at));
    });
    setToolbar(toolbar);
    addToolbarItems();
    for (QAction *item : std::as_const(m_toolbarItems))
        connect(item, &QAction::triggered, this, [this, item] { perform(item); });

    QStringList identifiers = toolbarDefaultItemIdentifiers();
    bool shown = true;
    const QVariant stored = HXUserDefaults::standardUserDefaults().objectForKey(configurationKey(identifier()));
    // Each part of the stored value is checked by type, and a part that does not fit leaves its
    // default in place: a map with only IsShown = false gives the default items in a hidden
    // toolbar. A stored empty list does count and gives an empty toolbar.
    if (stored.typeId() == QMetaType::QVariantMap) {
        const QVariantMap configuration = stored.toMap();
        const QVariant items = configuration.value(QStringLiteral("ItemIdentifiers"));
        if (items.typeId() == QMetaType::QVariantList) {
            identifiers.clear();
            for (const QVariant &item : items.toList())
                if (item.typeId() == QMetaType::QString)
                    identifiers.append(item.toString());
        }
        const QVariant isShown = configuration.value(QStringLiteral("IsShown"));
        if (isShown.typeId() == QMetaType::Bool)
            shown = isShown.toBool();
    }
    if (window)
        window->addToolBar(Qt::TopToolBarArea, toolbar);
    layItems(identifiers);
    toolbar->setVisible(shown);
    setNeedsValidation();
}

void HXToolbarController::setToolbar(QToolBar *toolbar)
{
    if (m_toolbar == toolbar)
        return;
    QToolBar *old = m_toolbar;
    m_toolbar = toolbar;
    // A toolbar with a parent is left to that parent. The deletion is deferred because a signal of
    // the old toolbar may still be running.
    if (old && old->parent() == nullptr)
        old->deleteLater();
}

void HXToolbarController::addToolbarItems()
{
    using namespace HXToolbarCategories;
    addToolbarItem(m_toolbarItems, this, shared("Check for Updates..."), text("Check for Updates"),
        text("Check for Updates"), text("Check for software updates"), QStringLiteral("ToolbarPrefsUpdates"), true,
        nullptr, QStringLiteral("checkForUpdates:"));
    addToolbarItem(m_toolbarItems, this, shared("Preferences..."), text("Preferences"), text("Preferences"),
        text("Show the Preferences window"), QStringLiteral("ToolbarPrefsGeneral"), true, nullptr,
        QStringLiteral("showPreferences:"));
    addToolbarItem(m_toolbarItems, this, shared("Feedback"), text("Feedback"), text("Provide Feedback"),
        text("Send feedback on the application"), QStringLiteral("ToolbarFeedback"), true, nullptr,
        QStringLiteral("helpFeedback:"));
    addToolbarItem(m_toolbarItems, this, shared("User Guide"), text("User Guide"), text("View User Guide"),
        text("View the User Guide in your browser"), QStringLiteral("ToolbarGuide"), true, nullptr,
        QStringLiteral("guideButtonHit:"));
}

QStringList HXToolbarController::toolbarDefaultItemIdentifiers() const
{
    // The last two must be the same translated texts that addToolbarItems() uses as identifiers,
    // otherwise layItems() skips them as unknown.
    return { PrintItemIdentifier, SeparatorItemIdentifier, ShowFontsItemIdentifier, ShowColorsItemIdentifier,
        FlexibleSpaceItemIdentifier, shared("Feedback"), shared("User Guide") };
}

// layItems() calls this before the action is placed, and only for an item that was not in the
// previous arrangement.
void HXToolbarController::toolbarWillAddItem(QAction *) { }

// Called from layItems() while the old arrangement is still on the toolbar, and only for this
// controller's own items, not for standard ones.
void HXToolbarController::toolbarDidRemoveItem(QAction *) { }

bool HXToolbarController::toolbarIsVisible() const
{
    // Asks whether the toolbar would show once its window does. A plain isVisible() would be false
    // in a hidden window, and saveConfiguration() would then store the toolbar as hidden.
    return m_toolbar && m_toolbar->isVisibleTo(m_toolbar->parentWidget());
}

QAction *HXToolbarController::itemForItemIdentifier(const QString &identifier, bool) const
{
    return HXToolbarCategories::toolbarItemForIdentifier(m_toolbarItems, identifier);
}

QStringList HXToolbarController::toolbarAllowedItemIdentifiers() const
{
    return HXToolbarCategories::toolbarItemIdentifiersIncludingStandardItems(m_toolbarItems, true);
}

void HXToolbarController::showHideToolbar()
{
    if (!m_toolbar)
        return;
    m_toolbar->setVisible(!toolbarIsVisible());
    saveConfiguration();
}

void HXToolbarController::customizeToolbar()
{
    if (!m_toolbar)
        return;
    // One dialog per controller: a second request brings the open one forward.
    if (m_customizationDialog) {
        m_customizationDialog->raise();
        m_customizationDialog->activateWindow();
        return;
    }
    auto *dialog = new HXToolbarCustomizationDialog(this, m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_customizationDialog = dialog;
    dialog->open();
}

// Finds or makes the action of a standard item. It is created on the first request, connected once
// and kept in m_standardItems, so the toolbar and the palette get the same action; an identifier
// that is none of the four gives null.
QAction *HXToolbarController::standardItem(const QString &identifier) const
{
    for (QAction *item : m_standardItems)
        if (HXToolbarCategories::itemIdentifier(item) == identifier)
            return item;
    auto *self = const_cast<HXToolbarController *>(this);
    QList<QAction *> made;
    using namespace HXToolbarCategories;
    if (identifier == PrintItemIdentifier)
        addToolbarItem(made, self, identifier, shared("Print"), shared("Print"), shared("Print this document"),
            QStringLiteral("NSToolbarPrintItemIdentifier"), true, nullptr, QStringLiteral("printDocument:"));
    else if (identifier == ShowFontsItemIdentifier)
        addToolbarItem(made, self, identifier, shared("Fonts"), shared("Fonts"), shared("Show the Fonts panel"),
            identifier, true, nullptr, QStringLiteral("orderFrontFontPanel:"));
    else if (identifier == ShowColorsItemIdentifier)
        addToolbarItem(made, self, identifier, shared("Colors"), shared("Colors"), shared("Show the Colors panel"),
            identifier, true, nullptr, QStringLiteral("orderFrontColorPanel:"));
    else if (identifier == CustomizeToolbarItemIdentifier)
        addToolbarItem(made, self, identifier, shared("Customize"), shared("Customize"),
            shared("Customize this toolbar"), identifier, true, nullptr, QString());
    if (made.isEmpty())
        return nullptr;
    QAction *item = made.first();
    // Customize is made with an empty command name, so its click goes directly to the dialog
    // instead of through perform().
    if (identifier == CustomizeToolbarItemIdentifier)
        connect(item, &QAction::triggered, self, &HXToolbarController::customizeToolbar);
    else
        connect(item, &QAction::triggered, self, [self, item] { self->perform(item); });
    m_standardItems.append(item);
    return item;
}

// The controller's own items come first, so one registered under a standard identifier replaces
// the standard item. Null means a space, a separator or an unknown identifier.
QAction *HXToolbarController::shownItem(const QString &identifier) const
{
    if (QAction *item = itemForItemIdentifier(identifier))
        return item;
    return repeatable(identifier) ? nullptr : standardItem(identifier);
}

QString HXToolbarController::paletteLabelForIdentifier(const QString &identifier) const
{
    if (identifier == FlexibleSpaceItemIdentifier)
        return shared("Flexible Space");
    if (identifier == SpaceItemIdentifier)
        return shared("Space");
    if (identifier == SeparatorItemIdentifier)
        return shared("Separator");
    return HXToolbarCategories::itemPaletteLabel(shownItem(identifier));
}

QIcon HXToolbarController::imageForIdentifier(const QString &identifier) const
{
    // The image files of spaces and separators are named after their identifiers.
    if (repeatable(identifier))
        return imageNamed(identifier);
    QAction *item = shownItem(identifier);
    return item ? item->icon() : QIcon();
}

// Replaces the whole arrangement and reports the differences to the hooks. Going from own items A,
// B to B, C reports A as removed and C as added, while B is placed again silently. It neither
// saves nor validates; callers do that.
void HXToolbarController::layItems(const QStringList &identifiers)
{
    if (!m_toolbar)
        return;
    // A copy, because m_itemIdentifiers is emptied and refilled below while the old list is still
    // needed for comparison.
    const QStringList before = m_itemIdentifiers;
    for (const QString &identifier : before)
        if (!identifiers.contains(identifier))
            if (QAction *item = itemForItemIdentifier(identifier))
                toolbarDidRemoveItem(item);
    // clear() only takes the actions off the toolbar, so the items survive for reuse. The
    // separators and spacers in m_placed were made for the last arrangement alone and are deleted.
    m_toolbar->clear();
    qDeleteAll(m_placed);
    m_placed.clear();
    m_itemIdentifiers.clear();
    for (const QString &identifier : identifiers) {
        if (identifier == SeparatorItemIdentifier) {
            m_placed.append(m_toolbar->addSeparator());
        } else if (identifier == FlexibleSpaceItemIdentifier || identifier == SpaceItemIdentifier) {
            auto *spacer = new QWidget;
            spacer->setAccessibleName(paletteLabelForIdentifier(identifier));
            if (identifier == FlexibleSpaceItemIdentifier)
                spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            else
                spacer->setFixedWidth(m_toolbar->iconSize().width());
            auto *action = new QWidgetAction(m_toolbar);
            action->setObjectName(identifier);
            // The action takes ownership of the spacer, so deleting the action through m_placed
            // deletes the widget too.
            action->setDefaultWidget(spacer);
            m_toolbar->addAction(action);
            m_placed.append(action);
        } else {
            QAction *item = shownItem(identifier);
            // Unknown identifiers are skipped, and each item shows once.
            if (!item || m_itemIdentifiers.contains(identifier))
                continue;
            if (!before.contains(identifier))
                toolbarWillAddItem(item);
            m_toolbar->addAction(item);
            // A plain action gets a tool button, named after the item's text; a custom view keeps
            // an accessible name it already has.
            if (auto *button = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(item)))
                button->setAccessibleName(item->text());
            else if (QWidget *view = m_toolbar->widgetForAction(item); view && view->accessibleName().isEmpty())
                view->setAccessibleName(item->text());
        }
        // Records what was really placed. Print, Print, Space, Space is kept as Print, Space,
        // Space, and skipped identifiers drop out at the next save.
        m_itemIdentifiers.append(identifier);
    }
}

// Applies a new arrangement to every installed toolbar with this identifier, so that two windows
// of one kind stay alike, and saves it once. A controller without a toolbar is passed over and
// reads the saved arrangement in install().
void HXToolbarController::setItemIdentifiers(const QStringList &identifiers)
{
    for (HXToolbarController *controller : liveControllers())
        if (controller != this && controller->m_toolbar && controller->identifier() == identifier())
            controller->layItems(identifiers);
    layItems(identifiers);
    saveConfiguration();
    setNeedsValidation();
}

void HXToolbarController::saveConfiguration() const
{
    // Must be a QVariantList: install() compares the stored type exactly and would ignore a
    // QStringList.
    QVariantList items;
    for (const QString &identifier : m_itemIdentifiers)
        items.append(identifier);
    const QVariantMap configuration { { QStringLiteral("ItemIdentifiers"), items },
        { QStringLiteral("IsShown"), toolbarIsVisible() } };
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(configuration, configurationKey(identifier()));
    // The user's arrangement is written at once, as the platform's toolbars do.
    defaults.synchronize();
}

// Runs an item's command on its fixed target when it has one, otherwise through the router for
// this window. The target is asked again at the click, since the item's enabled state may be out
// of date; if it refuses, the router is not tried instead.
void HXToolbarController::perform(QAction *item)
{
    QAction *command = HXToolbarCategories::itemCommand(item);
    if (!command)
        return;
    if (HXResponder *target = HXToolbarCategories::itemTarget(item)) {
        if (target->validateUserInterfaceItem(command))
            target->performAction(command);
        return;
    }
    HXActionRouter::sharedRouter().performInWindow(command, m_window);
}

void HXToolbarController::validateToolbarItems()
{
    // Cleared first, so that a validation started by the router's signal also cancels the queued
    // one.
    m_validationQueued = false;
    if (!m_toolbar)
        return;
    HXActionRouter &router = HXActionRouter::sharedRouter();
    for (QAction *item : m_toolbar->actions()) {
        QAction *command = HXToolbarCategories::itemCommand(item);
        // Items without a command, such as spacers, keep the enabled state they have.
        if (!command)
            continue;
        if (HXResponder *target = HXToolbarCategories::itemTarget(item))
            item->setEnabled(target->validateUserInterfaceItem(command));
        else
            item->setEnabled(router.validateInWindow(command, m_window));
    }
}

// Gathers requests: three calls before control returns to the event loop lead to one validation.
void HXToolbarController::setNeedsValidation()
{
    if (m_validationQueued)
        return;
    m_validationQueued = true;
    // With `this` as its context the timer does not fire once the controller is destroyed.
    QTimer::singleShot(0, this, [this] {
        if (m_validationQueued)
            validateToolbarItems();
    });
}
