/*
 * Stacks rows, each the container view of a handler object, and resizes its surroundings to fit
 * them. Adding, removing and replacing handlers all go through replaceHandlerCore(), which updates
 * the array and lets privateReplaceView() pick one of three layouts: scroll view, split view or
 * whole window. Afterwards closingSteps() links the Tab order, posts the change notification and
 * repaints. Between beginBatch() and the matching endBatch() those steps, and the restacking in a
 * scroll view, wait until the outermost batch ends.
 */
#include "views/HXViewsListView.h"

#include "categories/HXWindowCategories.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXSystemLog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>

#include <cmath>

HXViewsListView::HXViewsListView(QWidget *parent)
    : QWidget(parent)
{
    // The attribute promises Qt that paintEvent() covers every pixel, which holds only while the
    // background is drawn, so the two must change together.
    setAttribute(Qt::WA_OpaquePaintEvent, m_drawsBackground);
    // The height is the rows'; the window around the list grows and shrinks with it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

HXViewsListView::~HXViewsListView()
{
    // The handlers are children; their containers too, deleted with the list.
    m_viewHandlersArray.clear();
}

HXViewsListHandler *HXViewsListView::asHandler(QObject *object)
{
    // Null for an object that isn't a row handler. badHandler() tests this before a handler can
    // enter the array, so the loops over the array use the result unchecked.
    return dynamic_cast<HXViewsListHandler *>(object);
}

QString HXViewsListView::describe(const QObject *handler)
{
    if (!handler)
        return QStringLiteral("(none)");
    QString text = QString::fromLatin1(handler->metaObject()->className());
    if (!handler->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(handler->objectName());
    return text + QStringLiteral(" (0x%1)").arg(quintptr(handler), 0, 16);
}

bool HXViewsListView::badHandler(QObject *handler) const
{
    if (!handler)
        return false; // none stands for no row
    HXViewsListHandler *row = asHandler(handler);
    if (!row) {
        HXSystemLog::log(
            QStringLiteral("HXViewsListView: %1 doesn't conform to HXViewsListHandlerProtocol").arg(describe(handler)));
        return true;
    }
    if (!row->containerView()) {
        HXSystemLog::log(QStringLiteral("HXViewsListView: %1's container view failed to load").arg(describe(handler)));
        return true;
    }
    return false;
}

void HXViewsListView::addHandlersWithClass(const HandlerFactory &factory, const QVariantList &settingsArray,
    const QVariant &defaultSettings, const QVariant &userInfo)
{
    // One batch around removal and additions gives a single notification for the whole new set.
    beginBatch();
    removeAllHandlers();
    QVariantList all = settingsArray;
    if (all.isEmpty() && defaultSettings.isValid())
        all.append(defaultSettings);
    for (const QVariant &settings : std::as_const(all))
        if (QObject *handler = factory ? factory(this, settings, userInfo) : nullptr) {
            // addHandler() reports no result, so an unchanged count is the sign of a refusal.
            const int before = count();
            addHandler(handler);
            if (count() == before && handler->parent() != this)
                delete handler; // refused: nobody else holds it
        }
    endBatch();
}

QVariantList HXViewsListView::handlerSettings() const
{
    QVariantList result;
    for (QObject *handler : m_viewHandlersArray) {
        const QVariant settings = asHandler(handler)->settings();
        // Rows without valid settings are skipped, so an index in the result need not be the row's
        // index.
        if (settings.isValid())
            result.append(settings);
    }
    return result;
}

void HXViewsListView::addHandler(QObject *handler)
{
    replaceHandlerCore(nullptr, handler, nullptr, true);
}

void HXViewsListView::insertHandlerBefore(QObject *handler, QObject *beforeHandler)
{
    replaceHandlerCore(nullptr, handler, beforeHandler, false);
}

void HXViewsListView::insertHandlerAfter(QObject *handler, QObject *afterHandler)
{
    replaceHandlerCore(nullptr, handler, afterHandler, true);
}

void HXViewsListView::replaceHandler(QObject *oldHandler, QObject *newHandler)
{
    replaceHandlerCore(oldHandler, newHandler, nullptr, true);
}

void HXViewsListView::removeHandler(QObject *handler)
{
    replaceHandlerCore(handler, nullptr, nullptr, true);
}

void HXViewsListView::removeAllHandlers()
{
    beginBatch();
    // With no rows the loop below does nothing, yet the list may still have height to give up. In
    // the window layout this call takes it away: a 20 pixel list in a 300 pixel window leaves the
    // window at 280 and the list at 0.
    if (m_viewHandlersArray.isEmpty())
        privateReplaceView(nullptr, nullptr, true);
    while (!m_viewHandlersArray.isEmpty())
        removeHandler(m_viewHandlersArray.last());
    endBatch();
}

QObject *HXViewsListView::firstHandler() const
{
    return m_viewHandlersArray.isEmpty() ? nullptr : m_viewHandlersArray.first();
}

QObject *HXViewsListView::lastHandler() const
{
    return m_viewHandlersArray.isEmpty() ? nullptr : m_viewHandlersArray.last();
}

QList<QObject *> HXViewsListView::handlers() const
{
    return m_viewHandlersArray;
}

void HXViewsListView::beginBatch()
{
    m_batchCount = m_batchCount <= 0 ? 1 : m_batchCount + 1;
}

int HXViewsListView::endBatch()
{
    // Nested batches only count down: from 2 to 1 nothing runs, from 1 to 0 everything does. An
    // unmatched call stays at 0 and runs the steps as well. The cleanup goes first so that the
    // notification is posted after a scroll view's rows have their places.
    m_batchCount = qMax(0, m_batchCount - 1);
    if (m_batchCount == 0) {
        postBatchCleanup();
        closingSteps();
    }
    return m_batchCount;
}

void HXViewsListView::closingSteps()
{
    adjustNextKeyViews();
    HXNotificationCenter::defaultCenter().post(HandlersDidChangeNotification, this);
    repaint();
}

void HXViewsListView::takeHandler(QObject *handler)
{
    m_viewHandlersArray.removeOne(handler);
    // A row's own button may be what removed it: let its click finish first.
    if (handler->parent() == this)
        handler->deleteLater();
}

// The null arguments choose the operation: no old handler adds, no new one removes, and both
// together replace in place. Refusals come first and return before anything has changed, including
// a handler already listed or an old one that isn't.
void HXViewsListView::replaceHandlerCore(QObject *oldHandler, QObject *newHandler, QObject *otherHandler, bool after)
{
    if (badHandler(oldHandler) || badHandler(newHandler))
        return;
    if (oldHandler && !m_viewHandlersArray.contains(oldHandler))
        return;
    if (oldHandler && oldHandler == newHandler)
        return;
    if (newHandler && m_viewHandlersArray.contains(newHandler))
        return;
    QWidget *oldView = oldHandler ? asHandler(oldHandler)->containerView() : nullptr;
    QWidget *newView = newHandler ? asHandler(newHandler)->containerView() : nullptr;
    // Taken before the array changes, since the window and split layouts size the first row
    // differently from later ones.
    const bool wasEmpty = m_viewHandlersArray.isEmpty();
    if (oldView && oldView != newView && oldView->isAncestorOf(QApplication::focusWidget()))
        HXWindowCategories::forceEndEditingForView(window(), nullptr);

    // The list takes ownership only past all refusals; addHandlersWithClass() relies on this when
    // it deletes a refused handler that has another parent or none.
    if (newHandler)
        newHandler->setParent(this);
    if (oldHandler && newHandler) {
        m_viewHandlersArray[m_viewHandlersArray.indexOf(oldHandler)] = newHandler;
    } else if (newHandler) {
        // Only the scroll layout accepts a row in the middle, because it restacks all rows in
        // array order. The window layout puts a new row below the others, so the array appends it.
        // A neighbour that isn't listed means the end for after and the start for before.
        if (m_scrollView && otherHandler) {
            const qsizetype at = m_viewHandlersArray.indexOf(otherHandler);
            if (at < 0)
                m_viewHandlersArray.insert(after ? m_viewHandlersArray.size() : 0, newHandler);
            else
                m_viewHandlersArray.insert(after ? at + 1 : at, newHandler);
        } else {
            m_viewHandlersArray.append(newHandler);
        }
    } else if (oldHandler && m_scrollView) {
        // Here the handler leaves the array before the layout, or repositionContainers() would
        // still give the removed row a place. The other layouts need it listed until afterwards,
        // because their count() > 1 test includes the row being removed.
        takeHandler(oldHandler);
    }

    privateReplaceView(oldView, newView, wasEmpty);

    if (oldHandler && !newHandler && !m_scrollView)
        takeHandler(oldHandler);
    if (oldHandler && newHandler && oldHandler->parent() == this)
        oldHandler->deleteLater();

    if (m_batchCount == 0)
        closingSteps();
}

// Swaps a view on the same spot without moving other rows or changing the list's height. The
// handler must already answer with newView from containerView(), since adjustNextKeyViews()
// collects the Tab order from there.
void HXViewsListView::replaceView(QWidget *oldView, QWidget *newView)
{
    if (!oldView || !newView || oldView == newView)
        return;
    newView->setParent(this);
    newView->setGeometry(oldView->x(), oldView->y(), width(), newView->height());
    newView->show();
    oldView->hide();
    oldView->setParent(nullptr);
    adjustNextKeyViews();
    repaint();
}

void HXViewsListView::privateReplaceView(QWidget *oldView, QWidget *newView, bool isEmpty)
{
    if (oldView && oldView->isAncestorOf(QApplication::focusWidget()))
        HXWindowCategories::forceEndEditingForView(window(), nullptr);
    // A scroll view takes precedence over a split view; with neither set, the window itself is
    // resized.
    if (m_scrollView)
        scrollResizingReplaceView(oldView, newView, isEmpty);
    else if (m_splitView)
        splitResizingReplaceView(oldView, newView, isEmpty);
    else
        windowResizingReplaceView(oldView, newView, isEmpty);
}

void HXViewsListView::exchangeViews(QWidget *oldView, QWidget *newView)
{
    if (newView) {
        newView->setParent(this);
        // Changing the parent hides a widget, so it has to be shown again.
        newView->show();
    }
    if (oldView) {
        oldView->hide();
        oldView->setParent(nullptr);
    }
}

// The height is the whole window's, and the list absorbs the entire difference: going from 400 to
// 430 with a list of 100 makes the list 130.
void HXViewsListView::setWindowContentHeight(int height)
{
    QWidget *top = window();
    if (top == this) {
        resize(width(), height);
        return;
    }
    const int delta = height - top->height();
    const int listHeight = qMax(0, this->height() + delta);
    // Qt clamps a resize to the window's limits: relax them just enough for the new height (a
    // window that pins its height pins it again after the change).
    top->setMinimumHeight(qMin(top->minimumHeight(), height));
    top->setMaximumHeight(qMax(top->maximumHeight(), height));
    // A parent layout would undo a plain resize at its next pass; the fixed height is what it
    // respects.
    if (parentWidget() && parentWidget()->layout())
        setFixedHeight(listHeight);
    resize(width(), listHeight);
    top->resize(top->width(), height);
}

void HXViewsListView::windowResizingReplaceView(QWidget *oldView, QWidget *newView, bool isEmpty)
{
    const int H = height();
    const int K = window()->height();
    if (newView) {
        if (oldView)
            newView->move(oldView->pos());
        else if (!isEmpty)
            newView->move(newView->x(), newView->y() + H);
        newView->resize(width(), newView->height());
    }

    // The pivot is the bottom edge of the row being added, replaced or removed, and the target is
    // the window's new height.
    double pivot = 0;
    double target = K - H;
    if (newView && !oldView) {
        pivot = newView->y() + newView->height();
        exchangeViews(nullptr, newView);
        // The first row takes the place of the empty list's height: 40 pixels into a list of 20 in
        // a 300 pixel window give 300 - 20 + 40 - 1 = 319 and a list of 39. A second row of 30
        // gives 349 and 69.
        target = isEmpty ? K - H + newView->height() - 1 : K + newView->height();
    } else if (newView && oldView) {
        pivot = oldView->y() + oldView->height();
        target = isEmpty ? K - H + newView->height() - 1 : K + newView->height() - oldView->height();
    } else if (oldView) {
        pivot = oldView->y() + oldView->height();
        exchangeViews(oldView, nullptr);
        // Each add of a later row grows by its full height, so only the last row gives back the one
        // pixel the first add kept; otherwise every add and remove would leave the window a pixel taller.
        const bool rowsRemain = count() > 1;
        target = K - oldView->height() + (rowsRemain ? 0 : 1);
    }
    const int newHeight = int(std::trunc(target));
    const int delta = newHeight - K;
    // Rows after the pivot keep their distance to the list's far edge; rows before it stay put.
    for (QObject *handler : std::as_const(m_viewHandlersArray)) {
        QWidget *row = asHandler(handler)->containerView();
        if (!row || row == newView || row == oldView || row->parentWidget() != this)
            continue;
        // Replacing a 40 pixel row at the top by one of 60 gives pivot 40 and delta 20: a 30 pixel
        // row at 39 ends at 69, below the pivot, and moves to 59.
        if (!(pivot >= row->y() + row->height()))
            row->move(row->x(), row->y() + delta);
    }
    setWindowContentHeight(newHeight);
    // A replaced view stays visible until the window has its new height.
    if (newView && oldView)
        exchangeViews(oldView, newView);
}

void HXViewsListView::splitResizingReplaceView(QWidget *oldView, QWidget *newView, bool isEmpty)
{
    QSplitter *split = m_splitView;
    // Without a second pane there is no neighbour to trade height with, so the window is resized
    // instead.
    if (split->count() < 2) {
        windowResizingReplaceView(oldView, newView, isEmpty);
        return;
    }
    // The list sits in the first or the last pane, and the pane at the opposite end gives or takes
    // the height. Sizes are read as heights, so the splitter has to be vertical.
    const int mine = m_isWithinTopSubview ? 0 : split->count() - 1;
    const int other = m_isWithinTopSubview ? split->count() - 1 : 0;
    QList<int> sizes = split->sizes();
    const int M = sizes.at(mine);
    const int H = height();
    double wanted = M - H;
    if (newView && !oldView)
        wanted = isEmpty ? M - H + newView->height() - 1 : M + newView->height();
    else if (newView && oldView)
        wanted = isEmpty ? M - H + newView->height() - 1 : M + newView->height() - oldView->height();
    else if (oldView)
        wanted = M - oldView->height() + (count() > 1 ? 0 : 1);
    const int mineHeight = int(std::trunc(wanted));
    const int total = split->height() - split->handleWidth();
    int otherHeight = total - mineHeight;
    const int minimum = 50;
    // The neighbour keeps at least 50 pixels. If only 36 would remain, the window grows by 14
    // first, with its maximum raised so that Qt doesn't clamp the resize.
    if (otherHeight < minimum) {
        QWidget *top = split->window();
        const int grow = minimum - otherHeight;
        top->setMaximumHeight(qMax(top->maximumHeight(), top->height() + grow));
        top->resize(top->width(), top->height() + grow);
        otherHeight = minimum;
    }
    sizes[mine] = mineHeight;
    sizes[other] = otherHeight;
    split->setSizes(sizes);
    if (newView) {
        if (oldView)
            newView->move(oldView->pos());
        newView->resize(width(), newView->height());
    }
    exchangeViews(oldView, newView);
    // The list changes by as much as its pane was asked to: a pane going from 150 to 180 takes a
    // list of 90 to 120.
    resize(width(), qMax(0, H + mineHeight - M));
}

void HXViewsListView::scrollResizingReplaceView(QWidget *oldView, QWidget *newView, bool)
{
    exchangeViews(oldView, newView);
    // Inside a batch the restacking is left to endBatch(), so many changes cost one pass.
    if (m_batchCount == 0)
        postBatchCleanup();
    // Shift held: half a second to watch the change.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
        QThread::msleep(500);
}

void HXViewsListView::postBatchCleanup()
{
    if (!m_scrollView)
        return;
    // The restacking sets the list's height, which the scroll bar decision below compares with the
    // scroll view's.
    repositionContainers();
    m_scrollView->setVerticalScrollBarPolicy(
        height() > m_scrollView->height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scrollView->update();
}

void HXViewsListView::repositionContainers()
{
    const int W = m_scrollView->viewport()->width();
    int room = m_scrollView->height();
    int y = 0;
    double own = 0;
    for (QObject *handler : std::as_const(m_viewHandlersArray)) {
        QWidget *row = asHandler(handler)->containerView();
        int h = row->height();
        own += h;
        // Both Expanding and MinimumExpanding carry this flag; Preferred doesn't. In a 300 pixel
        // view a 40 pixel row leaves 260, which a stretchable row then fills; a later one finds no
        // room left and keeps its own height.
        if (row->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)
            h = qMax(room, h); // the first stretchable row fills the visible room
        row->setGeometry(0, y, W, h);
        y += h;
        room -= h;
    }
    resize(W, y);
    m_minimumHeight = own;
}

void HXViewsListView::adjustNextKeyViews()
{
    // The rows' own focus orders, one after the other, then the view after the list.
    QList<QWidget *> chain;
    for (QObject *handler : std::as_const(m_viewHandlersArray)) {
        QWidget *row = asHandler(handler)->containerView();
        if (!row)
            break;
        QList<QWidget *> own;
        const QList<QWidget *> descendants = row->findChildren<QWidget *>();
        QWidget *w = row->nextInFocusChain();
        // The focus chain is a ring that also runs through widgets outside the row, so the walk
        // normally ends on returning to the row. The guard bounds it in case it doesn't: with 5
        // descendants it stops after 29 steps.
        for (qsizetype guard = 0; w && w != row && guard <= descendants.size() * 4 + 8; ++guard) {
            // A widget with a focus proxy is left out because it passes the focus on to another
            // widget.
            if (row->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !own.contains(w) && !w->focusProxy())
                own.append(w);
            w = w->nextInFocusChain();
        }
        chain += own;
    }
    if (m_oldNextKeyView && !chain.isEmpty())
        chain.append(m_oldNextKeyView);
    // Each call places one widget right after its predecessor, so the pairs must be linked from
    // front to back.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void HXViewsListView::setResizesViaSplitView(QSplitter *splitView, bool isWithinTopSubview)
{
    // Nothing is laid out here; the setting takes effect with the next row change.
    m_splitView = splitView;
    m_isWithinTopSubview = isWithinTopSubview;
}

void HXViewsListView::setResizesViaScrollView(QScrollArea *scrollView)
{
    m_scrollView = scrollView;
}

void HXViewsListView::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    setAttribute(Qt::WA_OpaquePaintEvent, draws);
    update();
}

void HXViewsListView::setDrawsBorder(bool draws)
{
    m_drawsBorder = draws;
    update();
}

QList<QColor> HXViewsListView::rowColors() const
{
    const QColor base = palette().color(QPalette::Base);
    const QColor alternate = palette().color(QPalette::AlternateBase);
    // The stripes need two different colors, so a palette with equal ones is replaced by a fixed
    // pair.
    if (base != alternate)
        return { base, alternate };
    return { QColor(Qt::white), QColor::fromRgbF(0.93f, 0.95f, 0.99f, 1.0f) };
}

void HXViewsListView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_drawsBackground) {
        // Covers the space that no row occupies, as the opaque attribute demands.
        painter.fillRect(rect(), palette().color(QPalette::Base));
        const QList<QColor> colors = rowColors();
        int i = 0;
        for (QObject *handler : std::as_const(m_viewHandlersArray)) {
            QWidget *row = asHandler(handler)->containerView();
            if (!row)
                break;
            // Colors go by position, so the third row has the first row's color again. The stripe
            // lies behind the container and shows only where that doesn't paint over it.
            painter.fillRect(row->geometry(), colors.at(i++ % colors.size()));
        }
    }
    if (m_drawsBorder) {
        painter.setPen(QColor(Qt::gray));
        // A one pixel pen draws the right and bottom edges one pixel past the rectangle's size;
        // without the adjustment they would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void HXViewsListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // In a scroll view repositionContainers() sets the widths from the viewport. In the other
    // layouts rows follow the list's width here and keep their heights.
    if (m_scrollView)
        return;
    for (QObject *handler : std::as_const(m_viewHandlersArray))
        if (QWidget *row = asHandler(handler)->containerView())
            row->resize(width(), row->height());
}
