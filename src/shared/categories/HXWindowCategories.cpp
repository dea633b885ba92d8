/*
 * Ends edits in progress, fades windows, resizes them around a view and keeps their frames in the
 * user defaults. The functions hold no state between calls; saving and restoring a frame meet in
 * one string of four numbers. Ending an edit depends on order: what is being edited must be found
 * before the focus moves.
 */
#include "categories/HXWindowCategories.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "platform/HXUserDefaults.h"

namespace {

// The item view whose cell editor holds @p widget, and that editor.
QAbstractItemView *itemViewOfEditor(QWidget *widget, QWidget **editor)
{
    // The focus may sit on a child of the editor, so the climb goes on until a widget's parent is
    // the viewport of an item view: focus widget, editor, viewport, view.
    for (QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        if (auto *view = qobject_cast<QAbstractItemView *>(parent->parentWidget());
            view && view->viewport() == parent) {
            *editor = w;
            return view;
        }
    }
    return nullptr;
}

} // namespace

namespace HXWindowCategories {

void forceEndEditingForView(QWidget *window, QWidget *view)
{
    if (!window)
        return;
    window = window->window();
    QWidget *target = view ? view : window;
    // Read before setFocus() changes it, and guarded because ending an edit can delete the widgets
    // involved.
    QPointer<QWidget> editing = window->focusWidget();
    QWidget *editorWidget = nullptr;
    QPointer<QAbstractItemView> itemView = editing ? itemViewOfEditor(editing, &editorWidget) : nullptr;
    QPointer<QWidget> editor = editorWidget;
    // In an active window the focus change itself ends the edit; forcing it as well would commit
    // twice.
    const bool focusEventsDelivered = window->isActiveWindow();

    target->setFocus(Qt::OtherFocusReason);
    if (!editing || editing == target || focusEventsDelivered)
        return;
    // An editor the view has closed already (hidden, its deletion pending) may still be the focus
    // widget; the view no longer knows it.
    if (itemView && editor && !editor->isHidden()) {
        // Called by name because commitData and closeEditor are protected slots of the view.
        QMetaObject::invokeMethod(itemView, "commitData", Q_ARG(QWidget *, editor));
        // Committing runs model and delegate code that may delete the view or the editor, so both
        // are checked again.
        if (itemView && editor)
            QMetaObject::invokeMethod(itemView, "closeEditor", Q_ARG(QWidget *, editor),
                Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    } else if (auto *lineEdit = qobject_cast<QLineEdit *>(editing.data())) {
        emit lineEdit->editingFinished();
    }
}

void fadeTo(QWidget *window, float percent)
{
    qreal alpha = percent / 100.0;
    if (percent > 100)
        alpha = 1.0;
    else if (percent < 0)
        alpha = 0.0;
    window->setWindowOpacity(alpha);
    // Paints without waiting for the event loop, which the blocking fade loop does not return to.
    window->repaint();
}

void fadeIn(QWidget *window, bool in, double interval, const std::function<void()> &step)
{
    QElapsedTimer clock;
    clock.start();
    double elapsed = 0;
    do {
        elapsed = clock.nsecsElapsed() / 1e9;
        // With an interval of 0.5 seconds, 0.125 seconds in gives 25 percent when fading in and 75
        // when fading out. The last pass can overshoot 100 or fall below 0; fadeTo() holds it in
        // range.
        float percent = interval > 0 ? float(elapsed * 100 / interval) : 100.0f;
        if (!in)
            percent = 100 - percent;
        fadeTo(window, percent);
        if (step)
            step();
    } while (elapsed < interval);
    fadeTo(window, in ? 100 : 0);
}

void setFrameSoView(QWidget *view, const QSizeF &size, bool centerHorizontalPostion)
{
    if (!view)
        return;
    QWidget *window = view->window();
    // The window grows by what the view lacks, which relies on the layout passing the change on to
    // the view. From 200 by 100 to 300 by 150, the window gains 100 and 50, and centring moves it
    // 50 to the left.
    const int widthChange = qRound(size.width() - view->width());
    const int heightChange = qRound(size.height() - view->height());
    QRect content = window->geometry();
    // Qt's y grows downwards, so keeping the top edge keeps y.
    int x = content.x();
    if (centerHorizontalPostion)
        x -= widthChange / 2;
    window->setGeometry(x, content.y(), content.width() + widthChange, content.height() + heightChange);
}

bool restoreFrameUsingName(QWidget *window, const QString &key)
{
    const QStringList frame
        = HXUserDefaults::standardUserDefaults().stringForKey(key).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (frame.size() != 4)
        return false;
    bool ok[4] = {};
    const int x = frame[0].toInt(&ok[0]), y = frame[1].toInt(&ok[1]);
    const int w = frame[2].toInt(&ok[2]), h = frame[3].toInt(&ok[3]);
    // The window is touched after all four numbers have passed. Negative x and y are accepted, as
    // a screen may lie left of or above the primary one.
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || w <= 0 || h <= 0)
        return false;
    window->resize(QSize(w, h).expandedTo(window->minimumSizeHint()));
    window->move(x, y);
    return true;
}

void saveFrameUsingName(const QWidget *window, const QString &key)
{
    // For a window, x() and y() include the window frame while width() and height() do not, which
    // matches move() and resize() on restoring.
    HXUserDefaults::standardUserDefaults().setString(
        QStringLiteral("%1 %2 %3 %4").arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height()), key);
}

} // namespace HXWindowCategories
