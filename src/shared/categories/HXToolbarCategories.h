#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class HXResponder;
class QAction;
class QMenu;
class QObject;
class QToolBar;
class QWidget;
class QWidgetAction;

/// Settings of a toolbar that Qt's toolbar has no place for, kept in one flag word on the toolbar,
/// and the height a window's toolbar takes.
namespace HXToolbarCategories {

bool alwaysCustomizableByDrag(const QToolBar *toolbar);
void setAlwaysCustomizableByDrag(QToolBar *toolbar, bool flag);
/// False also stops the toolbar's right click from reaching the window's toolbar menu.
bool showsContextMenu(const QToolBar *toolbar);
void setShowsContextMenu(QToolBar *toolbar, bool flag);
/// 0 to 63; the setter keeps the low six bits.
int indexOfFirstMovableItem(const QToolBar *toolbar);
void setIndexOfFirstMovableItem(QToolBar *toolbar, int index);

/// The height the window's visible top toolbars take; 0 when it shows none.
float toolbarHeightForWindow(const QWidget *window);

// Toolbar items kept in a plain list. An item is a QAction: its object name and identifier are the
// item identifier, its text the label, its tool tip the tool tip, its data the tag; the palette label,
// image name and action name are properties. An item with an action carries a command: a child action
// named after the action (as the router names commands) with the item's tag, sent when the item is hit.

/// The item's identifier.
QString itemIdentifier(const QAction *item);
QString itemPaletteLabel(const QAction *item);
QString itemImageName(const QAction *item);
/// The action name ("goToNextRecord:"); "" for an item without one.
QString itemAction(const QAction *item);
/// The command the item sends; none for an item without an action.
QAction *itemCommand(const QAction *item);
/// The responder the item's command goes to; none: the window's responder chain.
HXResponder *itemTarget(const QAction *item);
/// The menu form of a view item; none for other items.
QAction *itemMenuFormRepresentation(const QAction *item);

/// The first item with that identifier; none when there is none.
QAction *toolbarItemForIdentifier(const QList<QAction *> &items, const QString &identifier);
/// The items' identifiers in order; with the flag, followed by the customise-toolbar, flexible-space,
/// space and separator identifiers.
QStringList toolbarItemIdentifiersIncludingStandardItems(const QList<QAction *> &items, bool includeStandard);

/// Makes an item showing the image of that name and appends it; `owner` owns it.
QAction *addToolbarItem(QList<QAction *> &items, QObject *owner, const QString &identifier, const QString &label,
    const QString &paletteLabel, const QString &toolTip, const QString &imageName, bool enabled, HXResponder *target,
    const QString &action, int tag = 0);
/// Makes an item showing `view` and appends it. A size limit of 0 takes the view's current width or
/// height; a submenu without a menu representation gets one titled with the label.
QWidgetAction *addToolbarItem(QList<QAction *> &items, QObject *owner, const QString &identifier, const QString &label,
    const QString &paletteLabel, const QString &toolTip, QWidget *view, int minWidth, int maxWidth, int minHeight,
    int maxHeight, QAction *menuRepresentation, QMenu *submenu, bool enabled, HXResponder *target,
    const QString &action, int tag = 0);

} // namespace HXToolbarCategories
