#pragma once

class QToolBar;
class QWidget;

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

} // namespace HXToolbarCategories
