#include "categories/HXToolbarCategories.h"

#include <QMainWindow>
#include <QToolBar>
#include <QVariant>

namespace {

// The flag word: bit 0 always customizable by drag, bit 1 context menu suppressed, bits 2 to 7 the
// first movable item.
constexpr char flagsProperty[] = "_hxToolbarFlags";
constexpr unsigned customizableBit = 1u << 0;
constexpr unsigned menuSuppressedBit = 1u << 1;
constexpr int movableShift = 2;
constexpr unsigned movableMask = 0x3fu << movableShift;

unsigned flags(const QToolBar *toolbar)
{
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
    setBit(toolbar, menuSuppressedBit, !flag);
    toolbar->setContextMenuPolicy(flag ? Qt::DefaultContextMenu : Qt::PreventContextMenu);
}

int indexOfFirstMovableItem(const QToolBar *toolbar)
{
    return int((flags(toolbar) & movableMask) >> movableShift);
}

void setIndexOfFirstMovableItem(QToolBar *toolbar, int index)
{
    setFlags(toolbar, (flags(toolbar) & ~movableMask) | ((unsigned(index) & 0x3fu) << movableShift));
}

float toolbarHeightForWindow(const QWidget *window)
{
    if (!window)
        return 0.0f;
    const auto *mainWindow = qobject_cast<const QMainWindow *>(window);
    QRect taken;
    for (QToolBar *toolbar : window->findChildren<QToolBar *>()) {
        if (toolbar->window() != window || toolbar->isHidden() || toolbar->orientation() != Qt::Horizontal)
            continue;
        if (mainWindow && mainWindow->toolBarArea(toolbar) != Qt::TopToolBarArea)
            continue;
        taken |= toolbar->geometry();
    }
    return float(taken.height());
}

} // namespace HXToolbarCategories
