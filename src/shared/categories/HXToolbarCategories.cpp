/*
 * Keeps extra state for toolbars and their items in dynamic properties of the Qt objects
 * themselves, so the state lives and dies with the object it describes. The toolbar settings share
 * one unsigned word, which each setter reads, changes and writes back whole. Both item builders
 * hand the common part to one helper that writes the properties the item getters later read, and
 * append the finished item to the caller's list as their last step.
 */
#include "categories/HXToolbarCategories.h"

#include "controllers/HXToolbarController.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QVariant>
#include <QWidgetAction>

namespace {

// The flag word: bit 0 always customizable by drag, bit 1 context menu suppressed, bits 2 to 7 the
// first movable item.
constexpr char flagsProperty[] = "_hxToolbarFlags";
constexpr unsigned customizableBit = 1u << 0;
constexpr unsigned menuSuppressedBit = 1u << 1;
constexpr int movableShift = 2;
// 0x3f shifted by 2 is 0xfc, which leaves the two flag bits below it alone.
constexpr unsigned movableMask = 0x3fu << movableShift;

unsigned flags(const QToolBar *toolbar)
{
    // A toolbar that never had the property gives an invalid variant, which converts to 0: not
    // customizable by drag, context menu shown, first movable item 0.
    return toolbar->property(flagsProperty).toUInt();
}

void setFlags(QToolBar *toolbar, unsigned value)
{
    toolbar->setProperty(flagsProperty, value);
}

void setBit(QToolBar *toolbar, unsigned bit, bool on)
{
    setFlags(toolbar, on ? flags(toolbar) | bit : flags(toolbar) & ~bit);
}

} // namespace

namespace HXToolbarCategories {

bool alwaysCustomizableByDrag(const QToolBar *toolbar)
{
    return flags(toolbar) & customizableBit;
}

void setAlwaysCustomizableByDrag(QToolBar *toolbar, bool flag)
{
    setBit(toolbar, customizableBit, flag);
}

bool showsContextMenu(const QToolBar *toolbar)
{
    return !(flags(toolbar) & menuSuppressedBit);
}

void setShowsContextMenu(QToolBar *toolbar, bool flag)
{
    // The bit is stored inverted, so that the word 0 of an untouched toolbar means the menu is
    // shown.
    setBit(toolbar, menuSuppressedBit, !flag);
    // Passing true puts back the default policy, whatever policy the toolbar had before.
    toolbar->setContextMenuPolicy(flag ? Qt::DefaultContextMenu : Qt::PreventContextMenu);
}

int indexOfFirstMovableItem(const QToolBar *toolbar)
{
    return int((flags(toolbar) & movableMask) >> movableShift);
}

void setIndexOfFirstMovableItem(QToolBar *toolbar, int index)
{
    // The old index is cleared first, or its bits would mix with the new ones. Index 5 on the word
    // 0x03 gives 0x03 | 0x14 = 0x17. Values out of range wrap: 64 is stored as 0 and -1 as 63.
    setFlags(toolbar, (flags(toolbar) & ~movableMask) | ((unsigned(index) & 0x3fu) << movableShift));
}

float toolbarHeightForWindow(const QWidget *window)
{
    if (!window)
        return 0.0f;
    const auto *mainWindow = qobject_cast<const QMainWindow *>(window);
    // The heights are united, not summed: two 30 pixel toolbars side by side in one row give 30,
    // in two adjoining rows 60.
    QRect taken;
    for (QToolBar *toolbar : window->findChildren<QToolBar *>()) {
        // The child search is recursive, so it also finds floating toolbars, which are windows of
        // their own, and toolbars inside child dialogs; comparing window() leaves them out. For
        // the same reason a widget that is not itself a window gets 0.
        if (toolbar->window() != window || toolbar->isHidden() || toolbar->orientation() != Qt::Horizontal)
            continue;
        // A window that is not a QMainWindow has no toolbar areas, so there each visible
        // horizontal toolbar counts.
        if (mainWindow && mainWindow->toolBarArea(toolbar) != Qt::TopToolBarArea)
            continue;
        taken |= toolbar->geometry();
    }
    return float(taken.height());
}

namespace {
constexpr char identifierProperty[] = "HXToolbarItemIdentifier";
constexpr char paletteLabelProperty[] = "HXToolbarItemPaletteLabel";
constexpr char imageNameProperty[] = "imageName";
constexpr char actionProperty[] = "HXToolbarAction";
constexpr char commandProperty[] = "HXToolbarItemCommand";
constexpr char targetProperty[] = "HXToolbarItemTarget";
constexpr char representationProperty[] = "HXToolbarItemMenuForm";

void describeItem(QAction *item, const QString &identifier, const QString &label, const QString &paletteLabel,
    const QString &toolTip, bool enabled, HXResponder *target, const QString &action, int tag)
{
    item->setObjectName(identifier);
    item->setProperty(identifierProperty, identifier);
    item->setText(label);
    item->setIconText(label);
    item->setProperty(paletteLabelProperty, paletteLabel);
    item->setToolTip(toolTip);
    item->setEnabled(enabled);
    item->setData(tag);
    item->setProperty(actionProperty, action);
    // The pointer goes in and comes out as exactly HXResponder *, which the trip through void *
    // requires. The property does not follow the responder's lifetime, so the responder must
    // outlive its use through the item.
    if (target)
        item->setProperty(targetProperty, QVariant::fromValue(static_cast<void *>(target)));
    if (!action.isEmpty()) {
        // The command is a child of the item and is deleted with it. It is named after the action,
        // while the item itself is named after its identifier.
        auto *command = new QAction(item);
        command->setObjectName(action);
        command->setData(tag);
        item->setProperty(commandProperty, QVariant::fromValue(command));
    }
}
} // namespace

QString itemIdentifier(const QAction *item)
{
    return item ? item->property(identifierProperty).toString() : QString();
}

QString itemPaletteLabel(const QAction *item)
{
    return item ? item->property(paletteLabelProperty).toString() : QString();
}

QString itemImageName(const QAction *item)
{
    return item ? item->property(imageNameProperty).toString() : QString();
}

QString itemAction(const QAction *item)
{
    return item ? item->property(actionProperty).toString() : QString();
}

QAction *itemCommand(const QAction *item)
{
    return item ? item->property(commandProperty).value<QAction *>() : nullptr;
}

HXResponder *itemTarget(const QAction *item)
{
    return item ? static_cast<HXResponder *>(item->property(targetProperty).value<void *>()) : nullptr;
}

QAction *itemMenuFormRepresentation(const QAction *item)
{
    return item ? item->property(representationProperty).value<QAction *>() : nullptr;
}

QAction *toolbarItemForIdentifier(const QList<QAction *> &items, const QString &identifier)
{
    // A null entry counts as having an empty identifier, so a search for an empty one can return
    // null from the middle of the list.
    for (QAction *item : items)
        if (itemIdentifier(item) == identifier)
            return item;
    return nullptr;
}

QStringList toolbarItemIdentifiersIncludingStandardItems(const QList<QAction *> &items, bool includeStandard)
{
    QStringList identifiers;
    identifiers.reserve(items.size() + 4);
    for (const QAction *item : items)
        identifiers.append(itemIdentifier(item));
    if (includeStandard)
        identifiers << HXToolbarController::CustomizeToolbarItemIdentifier
                    << HXToolbarController::FlexibleSpaceItemIdentifier << HXToolbarController::SpaceItemIdentifier
                    << HXToolbarController::SeparatorItemIdentifier;
    return identifiers;
}

QAction *addToolbarItem(QList<QAction *> &items, QObject *owner, const QString &identifier, const QString &label,
    const QString &paletteLabel, const QString &toolTip, const QString &imageName, bool enabled, HXResponder *target,
    const QString &action, int tag)
{
    auto *item = new QAction(owner);
    describeItem(item, identifier, label, paletteLabel, toolTip, enabled, target, action, tag);
    item->setProperty(imageNameProperty, imageName);
    item->setIcon(HXToolbarController::imageNamed(imageName));
    items.append(item);
    return item;
}

QWidgetAction *addToolbarItem(QList<QAction *> &items, QObject *owner, const QString &identifier, const QString &label,
    const QString &paletteLabel, const QString &toolTip, QWidget *view, int minWidth, int maxWidth, int minHeight,
    int maxHeight, QAction *menuRepresentation, QMenu *submenu, bool enabled, HXResponder *target,
    const QString &action, int tag)
{
    auto *item = new QWidgetAction(owner);
    // The item starts disabled and takes the caller's state at the end, when its view and menu
    // form are in place.
    describeItem(item, identifier, label, paletteLabel, toolTip, false, target, action, tag);
    if (view) {
        // Taken before the limits change, since setting a minimum can resize the view. A view of
        // 120 by 24 with minWidth 80 and the other limits 0 gets a minimum of 80 by 24 and a
        // maximum of 120 by 24.
        const QSize size = view->size();
        view->setMinimumSize(minWidth == 0 ? size.width() : minWidth, minHeight == 0 ? size.height() : minHeight);
        view->setMaximumSize(maxWidth == 0 ? size.width() : maxWidth, maxHeight == 0 ? size.height() : maxHeight);
        view->setToolTip(toolTip);
        // From here the item owns the view.
        item->setDefaultWidget(view);
    }
    if (submenu && !menuRepresentation) {
        // This menu form belongs to the item; one passed in by the caller keeps the owner it has.
        menuRepresentation = new QAction(label, item);
    }
    if (menuRepresentation) {
        if (submenu)
            menuRepresentation->setMenu(submenu);
        item->setProperty(representationProperty, QVariant::fromValue(menuRepresentation));
    }
    item->setEnabled(enabled);
    items.append(item);
    return item;
}

} // namespace HXToolbarCategories
