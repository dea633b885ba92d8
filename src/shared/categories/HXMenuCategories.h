#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QVariant>
#include <functional>

/// Utilities on menus: items with a target, an action, a key equivalent, an icon and a represented
/// object (the action's data()).
namespace HXMenuCategories {

/// What a menu item sends when chosen: the item itself is the sender.
using Action = std::function<void(QAction *sender)>;

/// Makes an item and appends it to @p menu. The key equivalent is a key name ("1", "n"; empty: no
/// shortcut) used with @p modifierMask, or with Ctrl when the mask is empty; a single upper-case
/// letter also implies Shift. The action runs while @p target lives (none: while the menu lives).
QAction *addItemWithTitle(QMenu *menu, const QString &title, QObject *target, Action action,
    const QString &keyEquivalent, Qt::KeyboardModifiers modifierMask, const QIcon &icon,
    const QVariant &representedObject);
QAction *addItemWithTitle(QMenu *menu, const QString &title, QObject *target, Action action,
    const QString &keyEquivalent, const QIcon &icon, const QVariant &representedObject);
QAction *addItemWithTitle(
    QMenu *menu, const QString &title, QObject *target, Action action, const QString &keyEquivalent, const QIcon &icon);
QAction *addItemWithTitle(
    QMenu *menu, const QString &title, QObject *target, Action action, const QString &keyEquivalent);

/// The same with a member function of the target taking the sending item.
template <class Target>
QAction *addItemWithTitle(QMenu *menu, const QString &title, Target *target, void (Target::*action)(QAction *),
    const QString &keyEquivalent, const QIcon &icon = QIcon(), const QVariant &representedObject = QVariant())
{
    Action call;
    if (action)
        call = [target, action](QAction *sender) { (target->*action)(sender); };
    return addItemWithTitle(
        menu, title, target, std::move(call), keyEquivalent, Qt::NoModifier, icon, representedObject);
}

/// Removes the first item until the menu is empty; items the menu owns are deleted.
void removeAllItems(QMenu *menu);

} // namespace HXMenuCategories
