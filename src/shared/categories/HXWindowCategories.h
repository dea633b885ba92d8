#pragma once

#include <QString>

#include <QSizeF>
#include <functional>

class QWidget;

/// Utilities on windows: ending an edit in progress, fading, resizing for a view's size.
namespace HXWindowCategories {

/// Moves the focus to @p view (none: the window itself), which ends the edit in progress and commits
/// a field's or a cell editor's value. Where Qt sends no focus change (the window is not active),
/// the edit is ended by force: an open cell editor is committed and closed, a line edit reports
/// editingFinished().
void forceEndEditingForView(QWidget *window, QWidget *view);

/// Sets the window's opacity to @p percent / 100, held within 0 and 1, and repaints it at once.
void fadeTo(QWidget *window, float percent);
/// Fades the window in or out over @p interval seconds, blocking the caller meanwhile; @p step
/// (when given) runs after every change of opacity.
void fadeIn(QWidget *window, bool in, double interval, const std::function<void()> &step = {});

/// Resizes @p view's window so that the view gets @p size, keeping the window's top edge and, with
/// @p centerHorizontalPostion, its horizontal centre. Nothing for a null view.
void setFrameSoView(QWidget *view, const QSizeF &size, bool centerHorizontalPostion);

/// Gives `window` the frame stored under `key` in the user defaults as "x y w h", never smaller than
/// its minimum size; false (nothing changes) when there is none or it is malformed.
bool restoreFrameUsingName(QWidget *window, const QString &key);
/// Stores `window`'s frame under `key` in the user defaults as "x y w h".
void saveFrameUsingName(const QWidget *window, const QString &key);

} // namespace HXWindowCategories
