#pragma once

class QAccessibleInterface;
class QObject;
class QString;

/// What a screen reader reads of tables and lists (`QTableView`, `QListView` and the classes built on
/// them): the view, its header cells and its item cells, laid out as Qt's own widgets number them in
/// their accessibility events. Unlike Qt's own, a cell of a view that is not on the screen (a hidden
/// pane's table, a closed pop-up's list) is not showing, and a cell is focused only while its view has
/// the keyboard.
namespace HXAccessibleItemView {

/// The interface of `object` when it is a table or a list view; null otherwise.
QAccessibleInterface *factory(const QString &className, QObject *object);

/// Puts `factory` before Qt's own: called once, after the application object is made.
void install();

} // namespace HXAccessibleItemView
