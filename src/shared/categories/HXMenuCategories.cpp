/*
 * Builds menu items with an optional shortcut, icon, data and callback, and empties menus again.
 * The shorter overloads fill in defaults and end in the first one, which does the work. New items
 * are made children of their menu, and clearing uses that parent link to tell which items to
 * delete and which only to detach.
 */
#include "categories/HXMenuCategories.h"

namespace HXMenuCategories {

QAction *addItemWithTitle(QMenu *menu, const QString &title, QObject *target, Action action,
    const QString &keyEquivalent, Qt::KeyboardModifiers modifierMask, const QIcon &icon,
    const QVariant &representedObject)
{
    auto *item = new QAction(title, menu);
    if (!keyEquivalent.isEmpty()) {
        Qt::KeyboardModifiers modifiers = modifierMask == Qt::NoModifier ? Qt::ControlModifier : modifierMask;
        // QKeySequence reads "n" and "N" as the same key, so Shift is added by hand: "N" without a
        // mask gives Ctrl+Shift+N.
        if (keyEquivalent.size() == 1 && keyEquivalent.at(0).isUpper())
            modifiers |= Qt::ShiftModifier;
        const QKeySequence key(keyEquivalent);
        // Only the key itself is taken from the sequence; modifiers written in the text are
        // dropped in favour of the mask.
        if (!key.isEmpty())
            item->setShortcut(QKeySequence(QKeyCombination(modifiers, key[0].key())));
    }
    item->setIcon(icon);
    item->setData(representedObject);
    // The target, or else the menu, is the connection's context object: Qt drops the connection
    // when it is destroyed, so the callback cannot run after that. An empty action is not
    // connected, since calling it would throw.
    if (action)
        QObject::connect(item, &QAction::triggered, target ? target : menu, [item, action] { action(item); });
    menu->addAction(item);
    return item;
}

QAction *addItemWithTitle(QMenu *menu, const QString &title, QObject *target, Action action,
    const QString &keyEquivalent, const QIcon &icon, const QVariant &representedObject)
{
    return addItemWithTitle(
        menu, title, target, std::move(action), keyEquivalent, Qt::NoModifier, icon, representedObject);
}

QAction *addItemWithTitle(
    QMenu *menu, const QString &title, QObject *target, Action action, const QString &keyEquivalent, const QIcon &icon)
{
    return addItemWithTitle(menu, title, target, std::move(action), keyEquivalent, Qt::NoModifier, icon, QVariant());
}

QAction *addItemWithTitle(
    QMenu *menu, const QString &title, QObject *target, Action action, const QString &keyEquivalent)
{
    return addItemWithTitle(menu, title, target, std::move(action), keyEquivalent, Qt::NoModifier, QIcon(), QVariant());
}

void removeAllItems(QMenu *menu)
{
    // The list is fetched anew on each pass because the removal changes it.
    while (!menu->actions().isEmpty()) {
        QAction *item = menu->actions().first();
        menu->removeAction(item);
        if (item->parent() == menu)
            delete item;
    }
}

} // namespace HXMenuCategories
